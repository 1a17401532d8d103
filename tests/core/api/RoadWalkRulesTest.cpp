// The walk's rules as one table (what follows each road's failure, by road kind and situation), the
// edge memory's words, and the per-network memory the rules change, built directly.

#include "core/api/ApiRoadMemory.h"
#include "core/api/RoadWalk.h"
#include "platform/async/VirtualClock.h"

#include "support/core/FakeRoad.h"

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <map>

namespace wren {
namespace roadWalkRulesTest {
namespace {

using namespace std::chrono_literals;
using K = RoadFailure::Kind;
using V = RoadWalk::Verdict;
using S = RoadWalk::Situation;

// Roads shared by the cases. The backup relay differs in its address and in the flag set by its
// third argument, and the table treats it differently: a time-out on relay gives skipRelay, one on
// backupRelay does not.
const ApiRoad base = ApiRoad::base("https://api.wren.test/v1/x");
const ApiRoad relay = ApiRoad::relay("198.51.100.1", 2095);
const ApiRoad backupRelay = ApiRoad::relay("198.51.100.2", 2095, true);
const ApiRoad edge = ApiRoad::edge("e1.apps-a.test");

// Spells a verdict as the names of its set flags, joined by single spaces, so that a table row
// compares as one string. The order of the flag calls is part of each expected text: count,
// dropWarm and an edge word "timeout" give "count dropWarm edge=timeout", and a verdict with
// nothing set gives "".
std::string describe(const V& v) {
  std::string out;
  auto flag = [&](bool on, const char* name) {
    if (on) out += std::string(out.empty() ? "" : " ") + name;
  };
  flag(v.stop, "stop");
  flag(v.count, "count");
  flag(v.dropWarm, "dropWarm");
  flag(v.retryLater, "retryLater");
  flag(v.stalled, "stalled");
  flag(v.skipRelay, "skipRelay");
  flag(v.reprobe, "reprobe");
  // The inner parentheses make a std::string first; the separator and "edge=" are both plain
  // literals and could not be added to each other.
  if (v.edgeWord) out += (out.empty() ? "" : " ") + ("edge=" + *v.edgeWord);
  return out;
}

TEST(RoadWalkRules, WhatFollowsEachFailure) {
  struct Case {
    const char* name;
    ApiRoad road;
    RoadFailure failure;
    S situation;
    const char* verdict;
  };
  // Each situation after the first changes one field of the default, so when two rows share a road
  // and a failure but differ in verdict, that field is the cause.
  const S here{};
  const S local{.local = true};
  const S switched{.switched = true};
  const S pinned{.pinRefusedRecently = true};
  const S noHost{.hostKnown = false};
  // Rows are best read in pairs. On a local path nothing is counted and no warm connection
  // dropped; right after a switch, retryLater stands where count would. A "pinned" refusal stops
  // the walk unless it was noted recently, and an untrusted failure without detail stops it too,
  // but is counted. An edge that times out on a local path still gets its word, while one that
  // times out after a switch gets none.
  const Case cases[] = {
      {"base timed out", base, RoadFailure(K::timedOut), here, "count dropWarm stalled reprobe"},
      {"base timed out on a local path", base, RoadFailure(K::timedOut), local, "reprobe"},
      {"base timed out right after a switch", base, RoadFailure(K::timedOut), switched,
       "dropWarm retryLater reprobe"},
      {"base refused", base, RoadFailure(K::connect, "", 0, "refused"), here, "count dropWarm reprobe"},
      {"base without a network", base, RoadFailure(K::connect, "", 0, "offline"), here, "dropWarm reprobe"},
      {"base reset", base, RoadFailure(K::closed), here, "count dropWarm reprobe"},
      {"base with an untrusted certificate", base, RoadFailure(K::untrusted, "", 0, "tls"), here,
       "count dropWarm reprobe"},
      {"base pin refusal just noted", base, RoadFailure(K::untrusted, "", 0, "pinned"), pinned,
       "count dropWarm reprobe"},
      {"base pin refusal not noted", base, RoadFailure(K::untrusted, "", 0, "pinned"), here, "stop"},
      {"base redirected to plain http", base, RoadFailure(K::untrusted), here, "stop count"},
      {"base malformed", base, RoadFailure(K::malformed), here, "stop count"},
      {"base too large", base, RoadFailure(K::tooLarge), here, "stop count"},
      {"base cancelled", base, RoadFailure(K::cancelled), here, "stop"},
      {"base malformed on a local path", base, RoadFailure(K::malformed), local, "stop"},
      {"base whose URL names no host", base, RoadFailure(K::timedOut), noHost, "stop count"},
      {"relay timed out", relay, RoadFailure(K::timedOut), here, "count dropWarm skipRelay"},
      {"backup relay timed out", backupRelay, RoadFailure(K::timedOut), here, "count dropWarm"},
      {"relay refused", relay, RoadFailure(K::connect), here, "count dropWarm"},
      {"relay timed out right after a switch", relay, RoadFailure(K::timedOut), switched, "dropWarm retryLater"},
      {"relay on a local path", relay, RoadFailure(K::timedOut), local, ""},
      {"edge busy", edge, RoadFailure(K::busy, "", 429), here, "edge=http_429"},
      {"edge timed out", edge, RoadFailure(K::timedOut), here, "count dropWarm edge=timeout"},
      {"edge refused the upgrade", edge, RoadFailure(K::refused, "", 403), here, "count dropWarm edge=http_other"},
      {"edge answered no HTTP", edge, RoadFailure(K::malformed, "", 0, "tls"), here, "count dropWarm edge=tls"},
      {"edge unreachable", edge, RoadFailure(K::connect), here, "count dropWarm edge=refused"},
      {"edge right after a switch", edge, RoadFailure(K::timedOut), switched, "dropWarm retryLater"},
      {"edge on a local path", edge, RoadFailure(K::timedOut), local, "edge=timeout"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(describe(RoadWalk::judge(c.road, c.failure, c.situation)), c.verdict) << c.name;
  }
}

TEST(RoadWalkRules, RoadMemoryOfOneNetwork) {
  // 438000 hours past the WallTime epoch, so a time just before t0 is still far from zero. The
  // checks use offsets from it and read no clock.
  const auto t0 = Clock::WallTime{} + std::chrono::hours(24 * 365 * 50);
  ApiRoadMemory m;
  m.relayAnswered("wifi", relay);
  EXPECT_EQ(m.relayWorked.at("wifi"), "198.51.100.1:2095");

  // A time-out skips the relay for ten minutes on that network alone and forgets it as the one
  // that works there.
  m.relayTimedOut("wifi", relay, t0);
  EXPECT_FALSE(m.relayWorked.contains("wifi"));
  // The end is exclusive: 599 s after the time-out the relay is still skipped, at 600 s it is free
  // again.
  EXPECT_TRUE(m.relaySkipped("wifi", relay, t0 + 599s));
  EXPECT_FALSE(m.relaySkipped("wifi", relay, t0 + 600s));
  EXPECT_FALSE(m.relaySkipped("cell", relay, t0));
  EXPECT_EQ(m.relaySkipsOn("wifi").size(), 1u);
  EXPECT_TRUE(m.relaySkipsOn("cell").empty());
  // A reply lifts the skip.
  m.relayAnswered("wifi", relay);
  // Asked at t0, when the skip would still hold by time, so only the reply can have lifted it.
  EXPECT_FALSE(m.relaySkipped("wifi", relay, t0));

  // Edges: a failure skips for 30 minutes, "ok" lifts it, a busy edge changes nothing.
  m.edgeOutcome("wifi", edge.host, "timeout", t0);
  EXPECT_TRUE(m.edgeSkipped("wifi", edge.host, t0 + 1799s));
  EXPECT_FALSE(m.edgeSkipped("wifi", edge.host, t0 + 1800s));
  m.edgeOutcome("wifi", edge.host, "ok", t0);
  // Again asked at t0, inside the 30 minutes, so it is the "ok" that ended the skip and not its
  // age.
  EXPECT_FALSE(m.edgeSkipped("wifi", edge.host, t0));
  m.edgeOutcome("wifi", edge.host, "http_429", t0);
  EXPECT_FALSE(m.edgeSkipped("wifi", edge.host, t0));

  // The stall holds 30 minutes, and not for a time before it (a clock set back).
  m.stalledAt = t0;
  EXPECT_TRUE(m.stalledRecently(t0 + 1799s));
  EXPECT_FALSE(m.stalledRecently(t0 + 1800s));
  EXPECT_FALSE(m.stalledRecently(t0 - 1s));
}

// The walk on its own, over fake roads and a memory the test owns: no client, no transport.
class FakeHost final : public RoadWalk::Host {
 public:
  explicit FakeHost(VirtualClock& clock) : clock_(clock) {}
  // Keyed by ApiRoad::key(). An entry appears when the test scripts a road or the walk opens it,
  // so a missing key means neither happened.
  std::map<std::string, std::shared_ptr<test::FakeRoad>> roads;
  ApiRoadMemory mem;
  // What stalledRecently() answers. It starts false and turns true in markStalled(), so the walk
  // sees a stall only after marking one itself.
  bool stalledNow = false;
  std::vector<std::string> records;

  // Creates the fake on first use and returns the same one afterwards, which is how a script set
  // by the test reaches the road the walk opens later. The reference stays good as the map grows,
  // because the fake lives behind a shared_ptr.
  test::FakeRoad& road(const ApiRoad& r) {
    auto& slot = roads[r.key()];
    if (!slot) slot = std::make_shared<test::FakeRoad>(r.key(), clock_);
    return *slot;
  }
  std::shared_ptr<Road> open(const ApiRoad& r) override {
    // Makes sure the entry exists; without it, the lookup below would hand the walk a null road
    // when the test scripted none.
    road(r);
    return roads[r.key()];
  }
  Clock& clock() override { return clock_; }
  ApiRoadMemory& memory() override { return mem; }
  std::string netKey() override { return "wifi"; }
  bool switchedRecently() override { return false; }
  bool pinRefusedRecently(const std::string&) override { return false; }
  bool stalledRecently() override { return stalledNow; }
  // Sets both the flag the walk asks for and the time in the memory, which the test checks
  // afterwards.
  void markStalled() override {
    stalledNow = true;
    mem.stalledAt = clock_.wallNow();
  }
  bool serviceOrder() override { return false; }
  // Offers no further roads, so the walk has only the list it was given.
  boost::asio::awaitable<std::vector<ApiRoad>> replan(std::string) override { co_return std::vector<ApiRoad>{}; }
  boost::asio::awaitable<std::optional<std::string>> relayRace(std::string,
                                                              std::vector<std::pair<std::string, int>>) override {
    co_return std::nullopt;
  }
  void used() override {}
  // A null failure means the road answered: the line reads "<key> ok", otherwise the key and the
  // failure's name, as in "<key> timed_out".
  void record(const ApiRoad& r, const RoadFailure* failure, double) override {
    records.push_back(r.key() + (failure ? " " + std::string(name(failure->kind())) : " ok"));
  }
  void rememberPort(const ApiRoad&) override {}
  // Logs the word in the same list as record(), so the order between the two calls can be checked
  // too.
  void edgeOutcome(const std::string&, const std::string& host, const std::string& word) override {
    records.push_back("edge " + host + " " + word);
  }
  void dropWarm(const ApiRoad&) override {}
  void reprobe() override {}

 private:
  VirtualClock& clock_;
};

TEST(RoadWalkRules, AWalkOverFakeRoadsKeepsItsMemoryInTheValueItIsGiven) {
  boost::asio::io_context io;
  VirtualClock clock(io);
  FakeHost host(clock);
  const ApiRoad base2 = ApiRoad::base("https://api.wren.test:2053/v1/x");
  host.road(base).then(test::FakeRoad::hang());  // left at its 3 s
  host.road(relay).then(test::FakeRoad::hang());  // left at its 4 s
  host.road(edge).then(test::FakeRoad::answer(200, "{}", 100ms));
  RoadWalk walk(host, RoadWalk::Limits{});
  // The inner lambda is a coroutine called on the spot. It captures nothing, so its frame needs
  // nothing from the lambda object, which is gone before the headers are awaited.
  RoadWalk::Call call{"GET", "/v1/x", std::nullopt, [] { return []() -> boost::asio::awaitable<RoadHeaders> {
                                                          co_return RoadHeaders{};
                                                        }(); }};
  const auto start = clock.monoNow();
  // The relay is given last, so its second place in the walked list below comes from the walk's
  // own reordering.
  auto result = clock.run(walk.run({base, base2, edge, relay}, std::move(call)));
  ASSERT_EQ(result.kind, RoadWalk::Result::Kind::answered);
  EXPECT_EQ(result.reply.status, 200);
  // The base time-out marked the stall and put the relay before the edge and the other base road.
  std::vector<std::string> walked;
  for (const auto& r : result.walked) walked.push_back(r.key());
  EXPECT_EQ(walked, (std::vector<std::string>{base.key(), relay.key(), edge.key()}));
  // Two hangs left at their limits and one answer: 3 s + 4 s + 0.1 s = 7.1 s, exact because the
  // time is virtual.
  EXPECT_EQ(clock.monoNow() - start, 3s + 4s + 100ms);
  EXPECT_TRUE(host.mem.stalledAt);
  EXPECT_TRUE(host.mem.relaySkipped("wifi", relay, clock.wallNow()));
  EXPECT_FALSE(host.mem.edgeSkipped("wifi", edge.host, clock.wallNow()));
  // The edge leaves two lines, the road's own result and then the word for the edge memory; the
  // base road and the relay leave one each.
  EXPECT_EQ(host.records, (std::vector<std::string>{base.key() + " timed_out", relay.key() + " timed_out",
                                                    edge.key() + " ok", "edge " + edge.host + " ok"}));
  // base2 was never scripted, so only open() could have put its key in the map.
  EXPECT_FALSE(host.roads.contains(base2.key())) << "the other base road was never opened";
}

}  // namespace
}  // namespace roadWalkRulesTest
}  // namespace wren
