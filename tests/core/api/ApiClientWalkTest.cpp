// The walk of one request over a list of roads, in virtual time over scripted roads: the time-out
// each road gets from its place, which replies and failures end the walk, the relay race, the stall
// injection and the re-ordering after a base time-out, the excuses (no internet, a pin refusal, a
// tunnel switch, local paths), and what the walk leaves in the client's memories.

#include "core/api/ApiClient.h"
#include "core/api/ApiEdgeState.h"
#include "core/keys/RequestProof.h"
#include "core/roads/RoadFailure.h"
#include "core/telemetry/RoadRecorder.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/crypto/P256SigningKey.h"
#include "platform/async/Within.h"

#include "support/core/ApiClientRig.h"
#include "support/core/ScriptedRoads.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace wren {
namespace apiClientWalkTest {
namespace {

using namespace std::chrono_literals;
using Road = ApiClient::Road;
using Kind = ApiClient::WalkResult::Kind;
using Key = Keychain::Key;
using test::RoadOutcome;
using K = RoadFailure::Kind;

// A and B are one host on two ports, so a stall seen on A also bears on B. The relays and edges
// here are not in any test configuration, which lets a test tell listed roads from those a plan
// put in.
const Road A = Road::base("https://api.wren.test/v1/x");
const Road B = Road::base("https://api.wren.test:2053/v1/x");
const Road C = Road::relay("198.51.100.3", 2095);
const Road D = Road::edge("d.apps-a.test");
const Road R1 = Road::relay("198.51.100.1", 2095);
const Road R2 = Road::relay("198.51.100.2", 2095);
const Road R3 = Road::relay("198.51.100.4", 2082);
const Road E1 = Road::edge("e1.apps-a.test");
// What planning adds for the configuration with a relay seed and an edge host (`sideConfig`).
const std::string seedRelay1 = "relay:203.0.113.10:2095";
// The single relay seed becomes two roads, one per port, with 2095 before 2082. The expected lists
// below rely on that order.
const std::string seedRelay2 = "relay:203.0.113.10:2082";
const std::string seedEdge = "edge:wren-edge.apps-a.test";


// Base only on its own port, no relay seeds, no edge hosts: planning adds nothing to a walk.
ApiClient::Config plainConfig() {
  auto c = test::ApiClientRig::testConfig();
  c.fallbackPorts = {};
  return c;
}

// Built on plainConfig, so a fresh plan can add exactly the three seed roads named above and no
// extra base port.
ApiClient::Config sideConfig() {
  auto c = plainConfig();
  c.relaySeeds = {"203.0.113.10"};
  c.edgeHosts = {"wren-edge.apps-a.test"};
  return c;
}

// Joins the scripted roads, a tunnel flag and the client rig. A test scripts outcomes on roads,
// sets up the client's memories, calls walk and then reads what was sent and what was remembered.
struct WalkRig {
  explicit WalkRig(ApiClient::Config config = plainConfig())
      : roads(std::make_shared<test::ScriptedRoads>()), rig(std::move(config), false, roads->seams()) {
    // The roads need the rig's clock for their virtual delays, but the rig is built from the
    // roads' seams. The clock can therefore be attached only once both exist.
    roads->attach(rig.clock);
    rig.environment.env.tunnelFlag = &flag;
  }

  ApiClient& client() { return *rig.client; }
  Clock::WallTime now() const { return rig.clock.wallNow(); }

  // Runs one POST walk to its end in virtual time. Pass as tried the roads an earlier walk of the
  // same request used. An error the walk throws, rather than reports as stopped, comes out of this
  // call.
  ApiClient::WalkResult walk(std::vector<Road> list, std::string path = "/v1/x", bool authenticated = false,
                             std::optional<ApiClient::SignedAs> signedAs = {}, std::optional<Bytes> body = {},
                             std::vector<Road> tried = {}) {
    return rig.run(client().walk(std::move(list), "POST", std::move(path), std::move(body), authenticated,
                                 std::nullopt, std::move(signedAs), std::move(tried)));
  }

  // Road outcomes counted in the ledger, one text per count: "api_cf ok", "api_relay timeout", sorted.
  std::vector<std::string> ledger() const {
    std::vector<std::string> out;
    for (const auto& e : rig.client->roadLog()->ledger().entries) {
      // An entry stands for n equal outcomes, so it is written out n times; comparing the list
      // then checks the counts too.
      for (std::int64_t i = 0; i < e.n; ++i) out.push_back(e.road + " " + (e.ok ? std::string("ok") : e.err));
    }
    // Sorted so that tests do not depend on the ledger's own order. It also puts "api_cf" before
    // "api_edge" and "api_relay".
    std::sort(out.begin(), out.end());
    return out;
  }
  // The limit handed to each road in the order sent, which is what the walk chose and not how long
  // the road really took.
  std::vector<Clock::Duration> timeouts() const {
    std::vector<Clock::Duration> out;
    for (const auto& s : roads->sent()) out.push_back(s.request.limits.timeout);
    return out;
  }

  // The order of these members matters. The constructor builds rig from roads, so roads must come
  // first, and rig holds a pointer to flag, so flag must be destroyed after it.
  std::shared_ptr<test::ScriptedRoads> roads;
  TunnelFlag flag;
  test::ApiClientRig rig;
};

using Keys = std::vector<std::string>;
Keys keys(std::initializer_list<Road> roads) {
  Keys out;
  for (const auto& r : roads) out.push_back(r.key());
  return out;
}
Keys keysOf(const std::vector<Road>& roads) {
  Keys out;
  for (const auto& r : roads) out.push_back(r.key());
  return out;
}
std::string relayId(const Road& r) { return r.host + ":" + std::to_string(r.port); }

// True when the walk stopped with an error of type E or a type derived from it. The null check
// comes first because rethrowing an empty exception_ptr is undefined; any other error type gives
// false.
template <class E>
bool stoppedWith(const ApiClient::WalkResult& result) {
  if (result.kind != Kind::stopped || !result.error) return false;
  try {
    std::rethrow_exception(result.error);
  } catch (const E&) {
    return true;
  } catch (...) {
  }
  return false;
}

TEST(ApiClientWalk, EmptyListIsExhaustedWithoutARequest) {
  WalkRig w;
  auto result = w.walk({});
  EXPECT_EQ(result.kind, Kind::exhausted);
  EXPECT_TRUE(w.roads->sent().empty());
}

// A road's time-out depends on its kind and on whether another road follows. A base road gets 3 s
// when others follow and 20 s when it is last, so that a slow but working road still has its
// chance at the end.
TEST(ApiClientWalk, EachRoadGetsTheTimeOutOfItsPlaceAndSilenceEndsThere) {
  struct Case {
    const char* name;
    std::vector<Road> roads;
    std::vector<Clock::Duration> timeouts;
  };
  const Case cases[] = {
      {"one base road", {A}, {20s}},
      {"two base roads", {A, B}, {3s, 20s}},
      {"a relay that is last", {A, R1}, {3s, 12s}},
      {"an edge that is not last", {E1, A}, {4s, 20s}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig w;
    auto start = w.rig.clock.monoNow();
    // No outcome is scripted, so every road stays silent and only its own time-out can end it.
    auto result = w.walk(c.roads);
    EXPECT_EQ(result.kind, Kind::exhausted);
    EXPECT_EQ(w.timeouts(), c.timeouts);
    // Each silent road was left exactly when its time-out passed.
    Clock::Duration total{};
    for (std::size_t i = 0; i < c.timeouts.size(); ++i) {
      // Guards the index below if fewer roads were sent than expected.
      ASSERT_LT(i, w.roads->sent().size());
      EXPECT_EQ(w.roads->sent()[i].at - start, total) << "road " << i;
      // For the two base roads, the second must be sent at 3 s and the walk must end at 23 s, with
      // no pause in between.
      total += c.timeouts[i];
    }
    EXPECT_EQ(w.rig.clock.monoNow() - start, total);
  }
}

TEST(ApiClientWalk, AnyHttpReplyEndsTheWalkUnjudged) {
  for (int status : {500, 401, 429}) {
    SCOPED_TRACE(status);
    WalkRig w;
    // B would answer 200, so a walk that went on after an error status would show in both the
    // reply and the walked list.
    w.roads->on(A.key(), RoadOutcome::reply(status, R"({"error":"x"})")).on(B.key(), RoadOutcome::reply(200));
    auto result = w.walk({A, B});
    ASSERT_EQ(result.kind, Kind::answered);
    EXPECT_EQ(result.reply.status, status);
    EXPECT_EQ(asString(result.reply.body), R"({"error":"x"})");
    EXPECT_EQ(w.roads->walked(), keys({A}));
    // Even a 500 counts as a success of the road: the ledger records whether the road carried a
    // reply, not what the service said.
    EXPECT_EQ(w.ledger(), Keys{"api_cf ok"});
  }
}

// At the first relay road the relays in the list race to connect, and the winner is moved to the
// front of them. Each row sets who would win, how the roads then behave, and what is remembered
// for the network "wifi".
TEST(ApiClientWalk, RelayRaceAtTheFirstRelayRoad) {
  struct Case {
    const char* name;
    std::vector<Road> roads;
    std::optional<std::string> workedBefore;  // relayWorked of "wifi"
    // The network the earlier relay is stored under. The rig is on "wifi", so a relay stored under
    // "cell" must not count.
    std::string workedOn = "wifi";
    std::optional<Road> winner;
    std::map<std::string, RoadOutcome> outcomes;
    // The candidates of each race that is expected, in list order. Empty means that no race was
    // held.
    std::vector<Keys> races;
    Keys walked;
    std::optional<std::string> workedAfter;
  };
  // A connect failure moves the walk on without making it forget a relay. A relay remembered for
  // winning thus stays remembered though its request then fails.
  const auto connect = RoadOutcome::fail(K::connect);
  // Unlike a connect failure, a time-out makes the client forget the relay.
  const auto timedOut = RoadOutcome::fail(K::timedOut);
  const auto replied = RoadOutcome::reply(200);
  // In the "made once" row R1 is remembered, so there is no race at R1. Its time-out then wipes
  // that memory, and R2 and R3 would be free to race if the walk looked again. They are walked in
  // list order, so it does not.
  const Case cases[] = {
      {"two relays, the second wins: moved first and remembered at once", {R1, R2}, {}, "wifi", R2,
       {{R1.key(), connect}, {R2.key(), connect}}, {keys({R1, R2})}, keys({R2, R1}), relayId(R2)},
      {"the first wins: nothing moves, and it is remembered only when it answers", {R1, R2}, {}, "wifi", R1,
       {{R1.key(), connect}, {R2.key(), replied}}, {keys({R1, R2})}, keys({R1, R2}), relayId(R2)},
      {"a winner that answers is remembered", {R1, R2}, {}, "wifi", R2, {{R2.key(), replied}}, {keys({R1, R2})},
       keys({R2}), relayId(R2)},
      {"one relay: no race", {R1, A}, {}, "wifi", R1, {{R1.key(), connect}, {A.key(), RoadOutcome::fail(K::connect, "refused")}},
       {}, keys({R1, A}), std::nullopt},
      {"a backup relay is no candidate", {R1, Road::relay("198.51.100.2", 2095, true)}, {}, "wifi", R1,
       {{R1.key(), connect}, {R2.key(), connect}}, {}, keys({R1, R2}), std::nullopt},
      {"a relay that worked on this network: no race", {R1, R2}, "198.51.100.9:2095", "wifi", R2,
       {{R1.key(), connect}, {R2.key(), connect}}, {}, keys({R1, R2}), "198.51.100.9:2095"},
      {"a relay that worked on another network does not stop the race", {R1, R2}, "198.51.100.9:2095", "cell", R2,
       {{R1.key(), connect}, {R2.key(), connect}}, {keys({R1, R2})}, keys({R2, R1}), relayId(R2)},
      {"the check is made once: a later relay never races", {R1, R2, R3}, relayId(R1), "wifi", R3,
       {{R1.key(), timedOut}, {R2.key(), connect}, {R3.key(), connect}}, {}, keys({R1, R2, R3}), std::nullopt},
      {"a relay after a base races from its own place", {A, R1, R2}, {}, "wifi", R2,
       {{A.key(), RoadOutcome::fail(K::connect, "refused")}, {R1.key(), connect}, {R2.key(), connect}},
       {keys({R1, R2})}, keys({A, R2, R1}), relayId(R2)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig w;
    // Set even in rows that expect no race, so that a race held by mistake would have a winner and
    // could reorder the roads.
    if (c.winner) w.roads->raceWinner = relayId(*c.winner);
    for (const auto& [key, outcome] : c.outcomes) w.roads->on(key, outcome);
    if (c.workedBefore) w.client().roadMemory().relayWorked[c.workedOn] = *c.workedBefore;
    w.walk(c.roads);

    std::vector<Keys> races;
    for (const auto& race : w.roads->races()) {
      Keys k;
      // The race records host and port pairs; they are turned into road keys to compare with the
      // expected lists.
      for (const auto& [host, port] : race) k.push_back("relay:" + host + ":" + std::to_string(port));
      races.push_back(k);
    }
    EXPECT_EQ(races, c.races);
    EXPECT_EQ(w.roads->walked(), c.walked);
    auto& worked = w.client().roadMemory().relayWorked;
    auto it = worked.find("wifi");
    EXPECT_EQ(it == worked.end() ? std::nullopt : std::optional<std::string>(it->second), c.workedAfter);
  }
}

// When the API host counts as stalled, a base road that is not first in the walk gets the planned
// relays and edges put in front of it. This happens once in a walk and leaves out roads already
// listed or tried.
TEST(ApiClientWalk, StalledHostInsertsPlannedRelaysAndEdgesBeforeALaterBaseOnce) {
  struct Case {
    const char* name;
    bool stalledBefore;
    std::vector<Road> roads;
    std::map<std::string, RoadOutcome> outcomes;
    Keys walked;
    // These go in as already used, so the stall step must not insert them although the plan offers
    // them.
    std::vector<Road> tried = {};  // by the request before this walk
  };
  const auto refused = RoadOutcome::fail(K::connect, "refused");
  // In the second row E1 goes first, then A is reached as a later base of a stalled host, so the
  // three seed roads come before it. B follows with nothing more added. In the last row A's own
  // time-out marks the stall, and the insertion comes before B instead.
  const Case cases[] = {
      {"a base at the front never injects", true, {A}, {{A.key(), refused}}, keys({A})},
      {"a base further on injects the planned side roads not yet listed, once", true, {E1, A, B},
       {{A.key(), refused}, {B.key(), refused}},
       {E1.key(), seedRelay1, seedRelay2, seedEdge, A.key(), B.key()}},
      {"a listed side road is not inserted again", true, {Road::relay("203.0.113.10", 2082), A},
       {{A.key(), refused}}, {seedRelay2, seedRelay1, seedEdge, A.key()}},
      {"a road the request tried before is not inserted either", true, {E1, A},
       {{A.key(), refused}}, {E1.key(), seedRelay2, A.key()}, {Road::relay("203.0.113.10", 2095), Road::edge("wren-edge.apps-a.test")}},
      {"not stalled: the check waits for the next base, which the time-out made stalled", false, {E1, A, B},
       {{A.key(), RoadOutcome::silent()}, {B.key(), refused}},
       {E1.key(), A.key(), seedRelay1, seedRelay2, seedEdge, B.key()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig w(sideConfig());
    // Inserted roads must fail too, otherwise the first of them would answer and the rest of the
    // order could not be seen.
    w.roads->otherwise(RoadOutcome::fail(K::connect));
    w.roads->on(E1.key(), RoadOutcome::fail(K::connect)).on(seedEdge, RoadOutcome::fail(K::connect));
    for (const auto& [key, outcome] : c.outcomes) w.roads->on(key, outcome);
    // A stall noted a minute ago still counts as recent.
    if (c.stalledBefore) w.client().markCloudflareStalled(w.now() - 60s);
    auto result = w.walk(c.roads, "/v1/x", false, {}, {}, c.tried);
    EXPECT_EQ(result.kind, Kind::exhausted);
    EXPECT_EQ(w.roads->walked(), c.walked);
    // What the walk reports as tried names the inserted roads too.
    EXPECT_EQ(keysOf(result.walked), c.walked);
  }
}

TEST(ApiClientWalk, StallInjectionRunsOncePerWalkEvenWhenAFreshPlanWouldBringMore) {
  // Three edge hosts, two per plan: the two inserted before A fail and are skipped, so a plan made
  // at B would bring the third.
  auto config = plainConfig();
  config.edgeHosts = {"wren-edge.apps-a.test", "e2.apps-a.test", "e3.apps-b.test"};
  WalkRig w(config);
  w.roads->otherwise(RoadOutcome::fail(K::connect));
  w.roads->on(A.key(), RoadOutcome::fail(K::connect, "refused")).on(B.key(), RoadOutcome::fail(K::connect, "refused"));
  w.client().markCloudflareStalled(w.now() - 60s);
  w.walk({E1, A, B});
  auto walked = w.roads->walked();
  // E1, two inserted edges, A and B. A sixth entry would mean that a second insertion took place
  // at B.
  ASSERT_EQ(walked.size(), 5u);
  EXPECT_EQ(walked[0], E1.key());
  // Which two of the three hosts a plan picks is left open; they need only be edges and differ
  // from each other.
  EXPECT_TRUE(walked[1].starts_with("edge:") && walked[2].starts_with("edge:") && walked[1] != walked[2]);
  EXPECT_EQ(walked[3], A.key());
  EXPECT_EQ(walked[4], B.key());
}

// After a base road times out, the roads still ahead are put in a new order, with side roads
// before the other base roads. The list A, B, D, C becomes A, C, D, B without an order from the
// service, and A, D, C, B with edge, relay, cf, where cf stands for the base roads.
TEST(ApiClientWalk, BaseTimeOutMarksTheStallAndReordersTheRest) {
  struct Case {
    const char* name;
    std::optional<std::string> order;
    Keys walked;
  };
  const Case cases[] = {
      {"no order from the service: relays, edges, bases", {}, keys({A, C, D, B})},
      {"an order from the service: bases last", "edge,relay,cf", keys({A, D, C, B})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A time-out may come from the walk's own limit or as an error from the road. Both must have
    // the same effect and differ only in when it happens.
    for (bool silent : {true, false}) {
      SCOPED_TRACE(silent ? "silent" : "timed-out error");
      WalkRig w;
      if (c.order) w.client().rememberApiOrder(std::vector<std::string>{"edge", "relay", "cf"});
      w.client().setWarmRoad(A.key(), w.now() - 10s);
      // Covers B, whose refusal is a plain connect failure, so A's is the only time-out in the
      // ledger.
      w.roads->otherwise(RoadOutcome::fail(K::connect, "refused"));
      w.roads->on(A.key(), silent ? RoadOutcome::silent() : RoadOutcome::fail(K::timedOut))
          .on(C.key(), RoadOutcome::fail(K::connect))
          .on(D.key(), RoadOutcome::fail(K::connect));
      auto start = w.now();
      w.walk({A, B, D, C});
      EXPECT_EQ(w.roads->walked(), c.walked);
      auto stalledAt = w.client().roadMemory().stalledAt;
      ASSERT_TRUE(stalledAt);
      // The stall is stamped when the road fails, not when the walk starts: after the 3 s limit
      // for a silent road, or after the 100 ms that a scripted failure takes.
      EXPECT_EQ(*stalledAt, start + (silent ? 3s : 100ms));
      EXPECT_TRUE(w.client().cloudflareStalledRecently(w.now()));
      EXPECT_EQ(w.client().warmRoadKey(w.now()), std::nullopt) << "the failed road was warm";
      // A probe made before the failure no longer tells anything useful, so its time is put back
      // to distantPast.
      EXPECT_EQ(w.client().notes().lastProbe, ApiClient::distantPast);
      auto ledger = w.ledger();
      EXPECT_EQ(std::count(ledger.begin(), ledger.end(), "api_cf timeout"), 1);
    }
  }
}

// Sorts the failures of a base road into those that let the walk try the next one and those that
// end it. Whether a failure is counted is a separate matter: having no internet moves on
// uncounted, while a malformed reply stops and is counted.
TEST(ApiClientWalk, BaseFailuresThatMoveOnAndThoseThatStop) {
  struct Case {
    const char* name;
    RoadOutcome first;
    std::function<void(WalkRig&)> setUp;
    bool movesOn;
    Keys ledger;
  };
  // The same failure appears in several rows. What changes its meaning is whether the client
  // recently noted a pin refusal for this host.
  const auto cancelled = RoadOutcome::fail(K::untrusted, "pinned");
  // The host and age are captured by value, because the returned function runs later, once the
  // row's rig exists.
  auto refusedAgo = [](std::string host, Clock::Duration ago) {
    return [host, ago](WalkRig& w) { w.rig.environment.pinRefusals.noteRefused(host, w.now() - ago); };
  };
  // The refusal rows check three limits. The host is matched without regard to capitals, a refusal
  // of another host does not count, and one from 30 s ago counts while one from 61 s ago is too
  // old.
  const Case cases[] = {
      {"no internet: on, uncounted", RoadOutcome::fail(K::connect, "offline"), {}, true, {"api_cf ok"}},
      {"cannot connect: on, counted", RoadOutcome::fail(K::connect, "refused"), {}, true,
       {"api_cf ok", "api_cf refused"}},
      {"an untrusted certificate: on, counted", RoadOutcome::fail(K::untrusted, "tls"), {}, true,
       {"api_cf ok", "api_cf tls"}},
      {"cancelled after a pin refusal 30 s ago: a network failure", cancelled, refusedAgo("API.wren.test", 30s), true,
       {"api_cf ok", "api_cf other"}},
      {"cancelled without a refusal: stops, uncounted", cancelled, {}, false, {}},
      {"cancelled after a refusal of another host: stops", cancelled, refusedAgo("api2.wren.test", 30s), false, {}},
      {"cancelled after a refusal 61 s ago: stops", cancelled, refusedAgo("api.wren.test", 61s), false, {}},
      {"a bad server response: stops, counted", RoadOutcome::fail(K::malformed), {}, false, {"api_cf other"}},
      {"a request the road cannot write: stops, counted", RoadOutcome::fail(K::badRequest), {}, false,
       {"api_cf other"}},
      {"a reply over the body limit: stops, counted", RoadOutcome::fail(K::tooLarge), {}, false, {"api_cf other"}},
      {"a caller's cancellation the road saw before the walk did: stops, uncounted", RoadOutcome::fail(K::cancelled),
       {}, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig w;
    if (c.setUp) c.setUp(w);
    // B always answers, so a walk that moves on ends as answered and one that stops never reaches
    // B.
    w.roads->on(A.key(), c.first).on(B.key(), RoadOutcome::reply(204));
    auto result = w.walk({A, B});
    if (c.movesOn) {
      EXPECT_EQ(result.kind, Kind::answered);
      EXPECT_EQ(w.roads->walked(), keys({A, B}));
      EXPECT_EQ(w.client().notes().lastProbe, ApiClient::distantPast);
    } else {
      EXPECT_EQ(result.kind, Kind::stopped);
      EXPECT_TRUE(result.error);
      EXPECT_EQ(w.roads->walked(), keys({A}));
      // A walk that stops still notes the use of the client.
      EXPECT_NE(w.client().notes().lastUse, ApiClient::distantPast);
    }
    auto ledger = w.ledger();
    // The error words are the ledger's; only which roads were counted, and how often, is this
    // test's business.
    Keys roadsCounted, want;
    // Cuts "api_cf refused" down to "api_cf fail" and keeps "api_cf ok". Both lists go through the
    // same cut, so the exact error words in the rows do not matter here.
    for (const auto& e : ledger) roadsCounted.push_back(e.substr(0, e.find(' ')) + (e.ends_with(" ok") ? " ok" : " fail"));
    for (const auto& e : c.ledger) want.push_back(e.substr(0, e.find(' ')) + (e.ends_with(" ok") ? " ok" : " fail"));
    std::sort(roadsCounted.begin(), roadsCounted.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(roadsCounted, want);
  }
}

// The stopped result must carry the road's own error with its kind and detail intact, as callers
// judge the failure by them.
TEST(ApiClientWalk, StoppedErrorIsTheOneCaught) {
  WalkRig w;
  w.roads->on(A.key(), RoadOutcome::fail(K::untrusted, "pinned"));
  auto result = w.walk({A, B});
  ASSERT_TRUE(stoppedWith<RoadFailure>(result));
  try {
    std::rethrow_exception(result.error);
  } catch (const RoadFailure& e) {
    EXPECT_EQ(e.kind(), K::untrusted);
    EXPECT_EQ(e.detail(), "pinned");
  }
}

// Failures just after the tunnel switches say little about the roads, so the list is walked a
// second time and nothing is held against a road. The retry starts after the whole list has
// failed, not road by road.
TEST(ApiClientWalk, FailuresRightAfterATunnelSwitchAreRetriedOnceAndHeldAgainstNoRoad) {
  WalkRig w;
  // Six failures of 100 ms each end 2.6 s after the switch, so both rounds fall within the five
  // seconds.
  w.flag.set(true, w.now() - 2s);
  w.client().setWarmRoad(R1.key(), w.now() - 10s);
  // Put in place so that the checks below can show it survives a time-out, which would otherwise
  // wipe it.
  w.client().roadMemory().relayWorked["wifi"] = relayId(R1);
  w.roads->on(A.key(), RoadOutcome::fail(K::timedOut))
      .on(R1.key(), RoadOutcome::fail(K::timedOut))
      .on(E1.key(), RoadOutcome::fail(K::timedOut));
  auto result = w.walk({A, R1, E1});
  EXPECT_EQ(result.kind, Kind::exhausted);
  EXPECT_EQ(w.roads->walked(), keys({A, R1, E1, A, R1, E1}));
  // The retry does not repeat names in the report, although six requests were sent.
  EXPECT_EQ(keysOf(result.walked), keys({A, R1, E1})) << "each road once";
  EXPECT_TRUE(w.ledger().empty());
  EXPECT_FALSE(w.client().roadMemory().stalledAt);
  EXPECT_TRUE(w.client().roadMemory().relaySkips.empty());
  EXPECT_EQ(w.client().roadMemory().relayWorked["wifi"], relayId(R1));
  EXPECT_TRUE(w.client().notes().pendingEdgeReports.empty());
  EXPECT_TRUE(w.client().roadMemory().edgeSkips.empty());
  EXPECT_EQ(w.client().warmRoadKey(w.now()), std::nullopt) << "the warm road still goes";
}

TEST(ApiClientWalk, TheSwitchWindowIsFiveSeconds) {
  WalkRig w;
  // The switch is 5 s old when the walk starts and older when A fails, so the failure gets no
  // retry and is counted as usual.
  w.flag.set(true, w.now() - 5s);
  w.roads->on(A.key(), RoadOutcome::fail(K::connect, "refused"));
  w.walk({A});
  EXPECT_EQ(w.roads->walked(), keys({A}));
  EXPECT_EQ(w.ledger(), Keys{"api_cf refused"});
}

// A planned relay that times out is left out of plans for ten minutes and is no longer remembered
// as working. Connect and trust errors have neither effect, and a backup relay's time-out does not
// touch these memories.
TEST(ApiClientWalk, RelayTimeOutIsSkippedTenMinutesAndForgottenOtherErrorsAreNot) {
  struct Case {
    const char* name;
    RoadOutcome outcome;
    bool backup;
    bool skipped;
  };
  const Case cases[] = {
      {"timed out", RoadOutcome::fail(K::timedOut), false, true},
      {"silent until its time-out", RoadOutcome::silent(), false, true},
      {"connect error", RoadOutcome::fail(K::connect), false, false},
      {"untrusted", RoadOutcome::fail(K::untrusted, "tls"), false, false},
      {"a backup relay that timed out", RoadOutcome::fail(K::timedOut), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig w;
    // Same host and port in every row, so a backup relay shares its memory keys with the planned
    // one. That makes a wrong write visible.
    const Road relay = Road::relay(R1.host, R1.port, c.backup);
    w.client().roadMemory().relayWorked["wifi"] = relayId(R1);
    w.roads->on(relay.key(), c.outcome).on(A.key(), RoadOutcome::reply(200));
    auto result = w.walk({relay, A});
    EXPECT_EQ(result.kind, Kind::answered) << "a relay never stops the walk";
    EXPECT_EQ(w.roads->walked(), keys({relay, A}));
    auto& skips = w.client().roadMemory().relaySkips;
    auto& worked = w.client().roadMemory().relayWorked;
    if (c.skipped) {
      // Read from the time the next road was sent, since the walk has no pause between the two.
      auto failedAt = w.roads->sent()[1].at;  // the walk moved on the moment the relay failed
      auto it = skips.find("wifi|" + relayId(R1));
      ASSERT_NE(it, skips.end());
      // The skip is kept in wall time but the roads note monotonic time. Taking the time passed
      // since the failure from the present wall time gives the wall time of the failure, and the
      // skip must end 600 s after that.
      EXPECT_EQ(it->second - (w.now() - (w.rig.clock.monoNow() - failedAt)), 600s);
      EXPECT_FALSE(worked.contains("wifi"));
    } else {
      EXPECT_TRUE(skips.empty());
      // The entry was set before the walk, so reading it this way does not create one.
      EXPECT_EQ(worked["wifi"], relayId(R1));
    }
    EXPECT_EQ(w.ledger().size(), 2u) << (c.backup ? "api_list" : "api_relay") << " failure and the base success";
  }
}

// The relay is tried although its skip has 100 s left, because a skip affects planning and not a
// list that is already made. Its reply then lifts the skip, but a backup relay's reply changes
// neither memory.
TEST(ApiClientWalk, RelayReplyRemembersTheRelayAndLiftsItsSkip) {
  for (bool backup : {false, true}) {
    SCOPED_TRACE(backup ? "backup" : "planned");
    WalkRig w;
    const Road relay = Road::relay(R1.host, R1.port, backup);
    w.client().roadMemory().relaySkips["wifi|" + relayId(R1)] = w.now() + 100s;
    // The 800 ms delay puts the success in the ledger's "lt1s" group, which is checked below.
    w.roads->on(relay.key(), RoadOutcome::reply(200, "{}", 800ms));
    auto result = w.walk({relay});
    ASSERT_EQ(result.kind, Kind::answered);
    EXPECT_EQ(w.roads->sent()[0].request.headers.at("Accept"), "application/json");
    EXPECT_EQ(w.roads->sent()[0].request.path, "/v1/x");
    EXPECT_EQ(w.client().roadMemory().relaySkips.contains("wifi|" + relayId(R1)), backup);
    EXPECT_EQ(w.client().roadMemory().relayWorked.contains("wifi"), !backup);
    EXPECT_EQ(w.client().notes().lastUse, w.now());
    auto entries = w.client().roadLog()->ledger().entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].road, backup ? "api_list" : "api_relay");
    EXPECT_TRUE(entries[0].ok);
    EXPECT_EQ(entries[0].t, "lt1s");
  }
}

// An edge failure never ends the walk and is reported in each of these rows. Being busy is milder
// than the others: the edge answered, so the warm road stays, the ledger does not count it and the
// edge is not skipped.
TEST(ApiClientWalk, EdgeOutcomes) {
  struct Case {
    const char* name;
    RoadOutcome outcome;
    bool warmKept;
    Keys ledger;
    std::optional<ApiClient::EdgeReport> report;
    bool skipped;
  };
  const Case cases[] = {
      {"busy: warm road kept, not counted, reported", RoadOutcome::fail(K::busy), true, {"api_cf ok"},
       ApiClient::EdgeReport{E1.host, false, "http_429"}, false},
      {"timed out: warm road dropped, counted, reported, skipped", RoadOutcome::fail(K::timedOut), false,
       {"api_cf ok", "api_edge timeout"}, ApiClient::EdgeReport{E1.host, false, "timeout"}, true},
      {"refused upgrade", RoadOutcome::fail(RoadFailure(K::refused, "scripted", 403)), false,
       {"api_cf ok", "api_edge other"}, ApiClient::EdgeReport{E1.host, false, "http_other"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig w;
    w.client().setWarmRoad(E1.key(), w.now() - 10s);
    // A answers after the edge has failed, which ends each row as answered and adds the one
    // "api_cf ok" to the ledger.
    w.roads->on(E1.key(), c.outcome).on(A.key(), RoadOutcome::reply(200));
    auto result = w.walk({E1, A});
    EXPECT_EQ(result.kind, Kind::answered);
    EXPECT_EQ(w.client().warmRoadKey(w.now()).has_value(), c.warmKept);
    auto ledger = w.ledger();
    EXPECT_EQ(ledger.size(), c.ledger.size());
    // The ledger is sorted, so the base success comes first and a counted edge failure makes the
    // second entry.
    EXPECT_EQ(ledger.front(), "api_cf ok");
    auto& reports = w.client().notes().pendingEdgeReports;
    // The report is still pending after the walk, as the reply came over a base road and not over
    // an edge.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], *c.report);
    EXPECT_EQ(w.client().roadMemory().edgeSkips.contains("wifi|" + E1.host), c.skipped);
  }
}

TEST(ApiClientWalk, EdgeReplyIsRememberedAndStartsTheEdgeReports) {
  WalkRig w;
  // The report is a request of its own and goes through the pipeline, not over the scripted roads,
  // so it needs an answer there.
  w.rig.pipeline->on("/v1/edges/report", test::FakePipeline::Answer::reply(204, ""));
  w.roads->on(E1.key(), RoadOutcome::reply(200, "{}"));
  auto result = w.walk({E1, A});
  ASSERT_EQ(result.kind, Kind::answered);
  EXPECT_EQ(w.roads->sent()[0].request.headers.at("Accept"), "application/json");
  // E1 is not last in the list, so it gets the shorter edge limit.
  EXPECT_EQ(w.roads->sent()[0].request.limits.timeout, 4s);
  EXPECT_EQ(w.ledger(), Keys{"api_edge ok"});
  auto state = w.rig.run(w.client().edgeState());
  EXPECT_EQ(state.worked["wifi"], E1.host);
  // The report goes from a task of its own; the walk did not wait for it.
  w.rig.settle();
  EXPECT_EQ(w.rig.pipeline->count("/v1/edges/report"), 1);
}

// A failure on a local path says nothing certain about the road, so the ledger, the skips, the
// stall mark and the warm road stay as they were. Which failures move on and which stop is the
// same as on other paths.
TEST(ApiClientWalk, LocalPathsHoldNoFailureAgainstARoad) {
  const std::string local = "/v1/local/routes?cc=DE";
  {
    SCOPED_TRACE("base network failures move on: probe reset, nothing else, no retry after a switch");
    WalkRig w;
    // On an ordinary path a switch 2 s ago would bring a second round. Here the two roads must be
    // walked just once.
    w.flag.set(true, w.now() - 2s);
    w.client().setWarmRoad(A.key(), w.now() - 10s);
    w.roads->on(A.key(), RoadOutcome::fail(K::timedOut)).on(B.key(), RoadOutcome::fail(K::connect, "refused"));
    auto result = w.walk({A, B}, local);
    EXPECT_EQ(result.kind, Kind::exhausted);
    EXPECT_EQ(w.roads->walked(), keys({A, B}));
    EXPECT_EQ(w.client().warmRoadKey(w.now()), A.key());
    EXPECT_FALSE(w.client().roadMemory().stalledAt);
    // The probe time is the one thing that is still put back, as after any base failure that moves
    // the walk on.
    EXPECT_EQ(w.client().notes().lastProbe, ApiClient::distantPast);
    EXPECT_EQ(w.client().notes().lastUse, w.now());
    EXPECT_TRUE(w.ledger().empty());
  }
  {
    SCOPED_TRACE("a base failure outside the network class stops, uncounted");
    WalkRig w;
    // A malformed reply stops the walk here too; the difference from an ordinary path is that it
    // is not counted.
    w.roads->on(A.key(), RoadOutcome::fail(K::malformed));
    auto result = w.walk({A, B}, local);
    EXPECT_TRUE(stoppedWith<RoadFailure>(result));
    EXPECT_TRUE(w.ledger().empty());
  }
  {
    SCOPED_TRACE("relay time-out: no skip, no count, warm road kept");
    WalkRig w;
    w.client().setWarmRoad(R1.key(), w.now() - 10s);
    w.client().roadMemory().relayWorked["wifi"] = relayId(R1);
    w.roads->on(R1.key(), RoadOutcome::fail(K::timedOut)).on(A.key(), RoadOutcome::reply(200));
    // The relay's time-out would bring a skip, a ledger entry and the loss of both memories on an
    // ordinary path.
    w.walk({R1, A}, local);
    EXPECT_TRUE(w.client().roadMemory().relaySkips.empty());
    EXPECT_EQ(w.client().roadMemory().relayWorked["wifi"], relayId(R1));
    EXPECT_EQ(w.client().warmRoadKey(w.now()), R1.key());
    EXPECT_EQ(w.ledger(), Keys{"api_cf ok"});
  }
  {
    SCOPED_TRACE("edge failure: reported, not counted, warm road kept");
    WalkRig w;
    w.client().setWarmRoad(E1.key(), w.now() - 10s);
    w.roads->on(E1.key(), RoadOutcome::fail(K::timedOut)).on(A.key(), RoadOutcome::reply(200));
    w.walk({E1, A}, local);
    EXPECT_EQ(w.client().warmRoadKey(w.now()), E1.key());
    EXPECT_EQ(w.ledger(), Keys{"api_cf ok"});
    // Reports are kept apart from the client's own judgement of the road, so the edge failure is
    // still reported.
    auto& reports = w.client().notes().pendingEdgeReports;
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], (ApiClient::EdgeReport{E1.host, false, "timeout"}));
  }
}

// Headers are made anew before each road, so a token lost during the walk is noticed at the next
// one. The error is thrown out of the walk as an ApiError and is not returned as a stopped result.
TEST(ApiClientWalk, HeaderFailureAtTheThirdRoadThrowsWithoutSendingIt) {
  WalkRig w;
  w.rig.put(Key::accessToken, "tok");
  w.roads->on(A.key(), RoadOutcome::fail(K::connect, "refused"));
  // The token goes while the second road is tried (a sign-out elsewhere).
  w.roads->on(B.key(), RoadOutcome::fail(K::connect, "refused").then([&] { w.rig.put(Key::accessToken, std::nullopt); }));
  std::optional<ApiError> error;
  try {
    // Four roads, so that one would still be left after the third if the walk wrongly carried on
    // without a token.
    w.walk({A, B, Road::base("https://api.wren.test:2087/v1/x"), Road::base("https://api.wren.test:8443/v1/x")},
           "/v1/x", true);
  } catch (const ApiError& e) {
    error = e;
  }
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, ApiError(401, "unauthorized", "Please sign in."));
  EXPECT_EQ(w.roads->walked(), keys({A, B}));
  EXPECT_EQ(w.roads->sent()[0].request.headers.at("Authorization"), "Bearer tok");
}

// The port of the last base road that answered is kept for later. The default port is kept as no
// entry at all, so its reply removes the old one. A backup base is another host, and its port must
// not replace the remembered one.
TEST(ApiClientWalk, BaseReplyRemembersItsPort) {
  struct Case {
    const char* name;
    Road road;
    std::optional<std::string> before;
    std::optional<std::string> after;
  };
  const Case cases[] = {
      {"a fallback port is remembered", Road::base("https://api.wren.test:8443/v1/x"), {}, "8443"},
      {"the default port forgets the remembered one", A, "2053", std::nullopt},
      {"a backup base leaves it alone", Road::base("https://api2.wren.test:2087/v1/x", true), "2053", "2053"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WalkRig w;
    w.rig.put(Key::apiPort, c.before);
    w.roads->on(c.road.key(), RoadOutcome::reply(200));
    auto result = w.walk({c.road});
    ASSERT_EQ(result.kind, Kind::answered);
    EXPECT_EQ(w.rig.item(Key::apiPort), c.after);
    EXPECT_EQ(w.client().notes().lastUse, w.now());
  }
}

// The proof may be signed for another path and body than those that are sent. Each road gets its
// own proof, so that a second try does not repeat the nonce of the first.
TEST(ApiClientWalk, EveryRoadCarriesFreshHeadersSignedOverTheSigningPair) {
  WalkRig w;
  w.rig.put(Key::accessToken, "tok");
  w.roads->on(A.key(), RoadOutcome::fail(K::connect, "refused")).on(R1.key(), RoadOutcome::reply(200));
  const Bytes body = toBytes(R"({"piece":1})");
  // Path and body both differ from what is sent, so a proof made over the real request would fail
  // the check below.
  const ApiClient::SignedAs signing{"/v1/pieces/u1/send", toBytes(R"({"sha256":"ab"})")};
  auto result = w.walk({A, R1}, "/v1/target", true, signing, body);
  ASSERT_EQ(result.kind, Kind::answered);
  ASSERT_EQ(w.roads->sent().size(), 2u);
  std::set<std::string> nonces;
  for (const auto& s : w.roads->sent()) {
    const auto& h = s.request.headers;
    // The request travels as it is; its proof names the signing pair.
    EXPECT_EQ(s.request.path, "/v1/target");
    ASSERT_TRUE(s.request.body);
    EXPECT_EQ(*s.request.body, body);
    nonces.insert(h.at("X-Wren-Proof-Nonce"));
    // Rebuilds the signed text from the signing pair and the time and nonce found in the headers,
    // then checks the signature with the public key held in the keychain.
    auto message = RequestProof::canonical("POST", signing.path, *signing.body, h.at("X-Wren-Proof-Time"),
                                           h.at("X-Wren-Proof-Nonce"));
    auto der = base64::decodeUrl(h.at("X-Wren-Proof-Signature"));
    ASSERT_TRUE(der);
    EXPECT_TRUE(P256SigningKey::verify(RequestProof::publicKeyDER(w.rig.keychain), message, *der));
  }
  // A set drops duplicates, so one nonce used for both roads would leave a single element.
  EXPECT_EQ(nonces.size(), 2u);
}

TEST(ApiClientWalk, RoadsOffCountsNothing) {
  auto config = plainConfig();
  // With roads on, this walk would leave two entries, a refused base road and a relay success.
  config.roadsEnabled = false;
  WalkRig w(config);
  w.roads->on(A.key(), RoadOutcome::fail(K::connect, "refused")).on(R1.key(), RoadOutcome::reply(200));
  w.walk({A, R1});
  EXPECT_TRUE(w.ledger().empty());
}

// A caller that gives up while a relay or an edge is being tried ends the walk there: the road did
// not fail, so it is neither counted, skipped nor reported, and no later road is sent.
TEST(ApiClientWalk, ACallerThatGivesUpEndsTheWalkWithoutHoldingItAgainstTheRoad) {
  for (const Road& first : {E1, R1}) {
    SCOPED_TRACE(first.key());
    WalkRig w(sideConfig());
    w.roads->on(first.key(), RoadOutcome::silent()).on(A.key(), RoadOutcome::reply(200));
    auto walking = w.client().walk({first, A}, "POST", "/v1/x", std::nullopt, false, std::nullopt);
    // One second is less than the 4 s an edge gets here, so the caller gives up while the attempt
    // is still running. The clock is the virtual one, so no real time passes.
    auto bounded = within(w.rig.clock, 1s, std::move(walking));
    EXPECT_THROW(w.rig.run(std::move(bounded)), TimeoutError);
    // Lets the cancelled walk finish; a later road sent or a memory changed by mistake would
    // otherwise come too late for the checks.
    w.rig.settle();
    EXPECT_EQ(w.roads->walked(), Keys{first.key()});
    EXPECT_TRUE(w.ledger().empty());
    EXPECT_TRUE(w.client().notes().pendingEdgeReports.empty());
    EXPECT_TRUE(w.client().roadMemory().edgeSkips.empty());
    EXPECT_TRUE(w.client().roadMemory().relaySkips.empty());
  }
}

// A caller that gives up while a relay or an edge attempt runs learns nothing about that road: the warm
// road stays, nothing is counted or skipped, and the walk goes no further.
TEST(ApiClientWalk, ACallerThatGivesUpDuringARelayOrEdgeAttemptChangesNoMemory) {
  // Here the walk is cancelled directly through its cancellation slot instead of by a time limit,
  // with the road already warm, so that a lost warm road would show.
  for (const Road& road : {C, D}) {
    SCOPED_TRACE(road.key());
    WalkRig w;
    w.roads->on(road.key(), RoadOutcome::silent());
    w.client().setWarmRoad(road.key(), w.now() - 10s);
    // Declared before the walk is started and kept until it is done, because the handler's slot
    // refers to it.
    boost::asio::cancellation_signal signal;
    bool done = false;
    std::optional<ApiClient::WalkResult> result;
    boost::asio::co_spawn(
        w.client().executor(),
        w.client().walk({road, B}, "POST", "/v1/x", std::nullopt, false, std::nullopt, std::nullopt, {}),
        boost::asio::bind_cancellation_slot(signal.slot(), [&](std::exception_ptr e, ApiClient::WalkResult r) {
          // Either ending is accepted: an exception, which leaves result empty, or a result, which
          // must then be a stopped one.
          done = true;
          if (!e) result = std::move(r);
        }));
    w.rig.advance(1s);
    // Makes sure the attempt is still under way; otherwise the signal below would test nothing.
    ASSERT_FALSE(done);
    signal.emit(boost::asio::cancellation_type::terminal);
    ASSERT_TRUE(w.rig.driveUntil([&] { return done; }));
    if (result) {
      EXPECT_EQ(result->kind, Kind::stopped);
    }
    EXPECT_EQ(w.roads->walked(), keys({road})) << "the walk went no further";
    EXPECT_EQ(w.client().warmRoadKey(w.now()), road.key());
    EXPECT_TRUE(w.ledger().empty());
    EXPECT_TRUE(w.client().roadMemory().relaySkips.empty());
    EXPECT_TRUE(w.client().roadMemory().edgeSkips.empty());
    // Nothing was remembered beforehand, so an entry here would mean that an unfinished attempt
    // had been taken for a success.
    EXPECT_TRUE(w.client().roadMemory().relayWorked.empty());
  }
}

}  // namespace
}  // namespace apiClientWalkTest
}  // namespace wren
