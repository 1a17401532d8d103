// The warm race in virtual time over scripted probes: who wins, when the race ends, what is
// remembered (and what a tunnel change spoils), stragglers left to finish, and what is reported.

#include "core/api/ApiClient.h"
#include "core/telemetry/RoadRecorder.h"
#include "core/telemetry/RoadStore.h"
#include "core/tunnel/TunnelFlag.h"

#include "support/SeededRandom.h"
#include "support/core/ApiClientRig.h"
#include "support/core/FakeRoad.h"

#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace wren {
namespace apiClientWarmRaceTest {
namespace {

using namespace std::chrono_literals;
using Road = ApiClient::Road;

// One road's scripted probe: after `after`, an answer with `status`, or the error `fail` names.
struct Probe {
  // An untouched Probe answers 200 after 100 ms of virtual time.
  Clock::Duration after = 100ms;
  int status = 200;
  // A recognised value here wins over `status`, so in entries such as {2s, 0, "refused"} the 0 is
  // only a filler to reach this field.
  std::string fail;  // "", "refused", "cancelled"
};

// Shared by the test and the openRoad closure. Entries are looked up when a probe goes out, so a
// test may fill `byKey` after the client is built, as long as it does so before the race starts.
struct Script {
  std::map<std::string, Probe> byKey;
  std::vector<std::string> sent;  // road keys, in the order the probes went out
  std::vector<RoadRequest> requests;
};

// The step of one probe as a road hands it up: the road keeps the probe's time-out.
test::FakeRoad::Step scriptedProbe(Script& s, const Road& road, const RoadRequest& request) {
  s.sent.push_back(road.key());
  s.requests.push_back(request);
  auto it = s.byKey.find(road.key());
  // A road the script does not name waits 24 h, far beyond any race here. A misspelt key therefore
  // shows up as silence, not as an error.
  Probe p = it == s.byKey.end() ? Probe{24h} : it->second;
  if (p.fail == "refused") return test::FakeRoad::fail(RoadFailure(RoadFailure::Kind::connect, "scripted"), p.after);
  if (p.fail == "cancelled") return test::FakeRoad::fail(RoadFailure::Kind::cancelled, p.after);
  RoadReply reply;
  reply.status = p.status;
  return {p.after, std::move(reply)};
}

// A client with the base on 443 only, one relay seed and one edge: picks base, edge, relay.
struct RaceRig {
  // The seams are built before the rig's clock exists, so they get the address of `clockRef`,
  // which is still null until the body sets it. No road may be opened while the rig is being
  // constructed.
  explicit RaceRig(bool edges = true, std::shared_ptr<RoadRecorder> log = nullptr, bool roadsEnabled = true)
      : script(std::make_shared<Script>()), rig(config(edges, roadsEnabled), false, seams(script, &clockRef, log)) {
    clockRef = &rig.clock;
    // The client sees the tunnel state through this pointer, which lets a test switch the tunnel
    // in the middle of a race.
    rig.environment.env.tunnelFlag = &flag;
  }
  static ApiClient::Config config(bool edges, bool roadsEnabled = true) {
    auto c = test::ApiClientRig::testConfig();
    c.roadsEnabled = roadsEnabled;
    // Without fallback ports the base contributes a single road, the one on 443, which keeps the
    // picks at three.
    c.fallbackPorts = {};
    c.relaySeeds = {"203.0.113.10"};
    c.edgeHosts = {"wren-edge.apps-a.test"};
    c.edgesEnabled = edges;
    return c;
  }
  static ApiClient::Seams seams(std::shared_ptr<Script> s, Clock** clock, std::shared_ptr<RoadRecorder> log = nullptr) {
    ApiClient::Seams seams;
    seams.roadLog = std::move(log);
    // `s` is captured by value to keep the script alive as long as the client can open roads.
    // `clock` is a pointer to a pointer, read only when a road opens, so a test can repoint it
    // after construction.
    seams.openRoad = [s, clock](const Road& road) -> std::shared_ptr<wren::Road> {
      return std::make_shared<test::FakeRoad>(road.key(), **clock, [s, road](const RoadRequest& request) {
        return scriptedProbe(*s, road, request);
      });
    };
    return seams;
  }
  ApiClient& client() { return *rig.client; }

  // Must be declared before `rig`: its initialiser has to run before the rig's seams take its
  // address.
  Clock* clockRef = nullptr;
  std::shared_ptr<Script> script;
  TunnelFlag flag;
  // Declared last so that it is destroyed first, while the flag and `clockRef` it points to still
  // exist.
  test::ApiClientRig rig;
};

// These must equal what Road::key() returns, because the script is looked up by that string.
const std::string base = "base:api.wren.test:443";
const std::string relay = "relay:203.0.113.10:2095";
const std::string edge = "edge:wren-edge.apps-a.test";

TEST(ApiClientWarmRaceTest, FirstAnswerEndsTheRaceAtTheFirstRoadThatAnswers) {
  RaceRig r;
  // The relay's answer at 800 ms comes before the edge's refusal at 2 s, so the race is over
  // before any failure is seen.
  r.script->byKey = {{base, {24h}}, {relay, {800ms}}, {edge, {2s, 0, "refused"}}};
  auto start = r.rig.clock.monoNow();
  r.rig.run(r.client().warmRoad(true));
  EXPECT_EQ(r.rig.clock.monoNow() - start, 800ms);
  EXPECT_EQ(r.script->sent, (std::vector<std::string>{base, edge, relay}));
  EXPECT_EQ(r.client().warmRoadKey(r.rig.clock.wallNow()), relay);
  // One padded POST of the probe path, with the client's headers.
  const auto& q = r.script->requests.front();
  EXPECT_EQ(q.method, "POST");
  EXPECT_EQ(q.path, "/v1/probe/big?down=8000");
  ASSERT_TRUE(q.body);
  // 8010 fits the 8 characters that open the JSON, 8000 of padding and 2 to close it.
  EXPECT_EQ(q.body->size(), 8010u);
  EXPECT_EQ(asString(*q.body).substr(0, 9), "{\"pad\":\"x");
  EXPECT_EQ(q.headers.at("X-Wren-Platform"), "linux");
  EXPECT_EQ(q.limits.timeout, 4s);
}

TEST(ApiClientWarmRaceTest, AllAnswersWaitsForEveryRoadAndKeepsTheFirstToAnswer) {
  RaceRig r;
  // The edge finishes first, at 1 s, but a refusal is no answer. The base answers at 1.5 s and
  // wins, and the race still runs until the relay's reply at 2 s.
  r.script->byKey = {{base, {1500ms, 503}}, {relay, {2s}}, {edge, {1s, 0, "refused"}}};
  auto start = r.rig.clock.monoNow();
  r.rig.run(r.client().warmRoad(false));
  EXPECT_EQ(r.rig.clock.monoNow() - start, 2s);
  EXPECT_EQ(r.client().warmRoadKey(r.rig.clock.wallNow()), base) << "a 503 is an answer";

  // The edge's failure went into the edge memory: skipped on this network, and reported.
  auto& reports = r.client().notes().pendingEdgeReports;
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0], (ApiClient::EdgeReport{"wren-edge.apps-a.test", false, "refused"}));
  // The skip is keyed by network and host, so it holds for this network only.
  EXPECT_TRUE(r.client().roadMemory().edgeSkips.contains("wifi|wren-edge.apps-a.test"));
}

TEST(ApiClientWarmRaceTest, NoAnswerByTheDeadlineRemembersAnEmptyRaceFor30Seconds) {
  RaceRig r;
  // The edge fails at 1 s and the relay would need 5 s, so the race is cut off at 4 s with no
  // winner.
  r.script->byKey = {{base, {24h}}, {relay, {5s}}, {edge, {1s, 0, "refused"}}};
  auto start = r.rig.clock.monoNow();
  r.rig.run(r.client().warmRoad(false));
  EXPECT_EQ(r.rig.clock.monoNow() - start, 4s);
  auto now = r.rig.clock.wallNow();
  EXPECT_EQ(r.client().warmRoadKey(now), std::nullopt);
  EXPECT_TRUE(r.client().raceRecentlyEmpty(now + 29s));
  // The window is half open: 29 s is inside, 30 s is already outside. A time before the recorded
  // one does not count as recent either.
  EXPECT_FALSE(r.client().raceRecentlyEmpty(now + 30s));
  EXPECT_FALSE(r.client().raceRecentlyEmpty(now - 1s));
  // The relay answering after the deadline is a straggler: it ends in the task set, changing nothing.
  r.rig.advance(2s);
  EXPECT_EQ(r.client().warmRoadKey(r.rig.clock.wallNow()), std::nullopt);

  // Right after a tunnel switch the window is 4 s.
  r.flag.set(true, now - 10s);
  r.flag.set(false, now - 10s);
  EXPECT_TRUE(r.client().raceRecentlyEmpty(now + 3s));
  EXPECT_FALSE(r.client().raceRecentlyEmpty(now + 4s));
}

TEST(ApiClientWarmRaceTest, ATunnelChangeDuringTheRaceSpoilsIt) {
  struct Case {
    const char* name;
    Probe relayProbe;
  };
  for (auto c : {Case{"winner", {1s}}, Case{"no winner", {1s, 0, "refused"}}}) {
    RaceRig r;
    // The base fails at 500 ms, the edge at 800 ms and the relay finishes at 1 s, so the switch at
    // 600 ms falls inside the race in both cases.
    r.script->byKey = {{base, {500ms, 0, "refused"}}, {relay, c.relayProbe}, {edge, {800ms, 0, "refused"}}};
    auto race = r.rig.spawn(r.client().warmRoad(false));
    r.rig.advance(600ms);
    r.flag.set(true, r.rig.clock.wallNow());
    ASSERT_TRUE(r.rig.driveUntil([&] { return race->done; }));
    auto now = r.rig.clock.wallNow();
    // With the tunnel off again, as at the start, the missing warm road cannot be put down to
    // looking it up with the tunnel on.
    r.flag.set(false, now);
    EXPECT_EQ(r.client().warmRoadKey(now), std::nullopt) << c.name;
    EXPECT_TRUE(r.client().notes().raceEmptyAt.empty()) << c.name;
  }
}

TEST(ApiClientWarmRaceTest, AnEmptyRaceJustAfterATunnelSwitchIsNotRemembered) {
  RaceRig r;
  r.script->byKey = {{base, {1s, 0, "refused"}}, {relay, {1s, 0, "refused"}}, {edge, {1s, 0, "refused"}}};
  // The switch is 3 s old when the race starts and 4 s old when the last probe fails.
  r.flag.set(true, r.rig.clock.wallNow() - 3s);
  r.rig.run(r.client().warmRoad(false));
  EXPECT_TRUE(r.client().notes().raceEmptyAt.empty());
}

TEST(ApiClientWarmRaceTest, ASecondCallerJoinsTheRunningRace) {
  RaceRig r;
  r.script->byKey = {{base, {24h}}, {relay, {800ms}}, {edge, {24h}}};
  auto first = r.rig.spawn(r.client().warmRoad(true));
  r.rig.advance(100ms);
  // The second caller asks for all answers, yet it ends with the first at 800 ms. A race of its
  // own would wait on the silent base and edge and overrun the 1 s limit below.
  auto second = r.rig.spawn(r.client().warmRoad(false));
  ASSERT_TRUE(r.rig.driveUntil([&] { return first->done && second->done; }, 1s));
  EXPECT_EQ(r.script->sent.size(), 3u) << "one race";
  EXPECT_EQ(r.client().warmRoadKey(r.rig.clock.wallNow()), relay);
  EXPECT_TRUE(r.client().warmRaceCount() == 0);
}

TEST(ApiClientWarmRaceTest, CancelledProbesAreNeitherCountedNorReported) {
  RaceRig r;
  // The relay's refusal is a real failure but not an edge's, so it must not appear in the edge
  // reports.
  r.script->byKey = {{base, {100ms, 0, "cancelled"}}, {relay, {200ms, 0, "refused"}}, {edge, {300ms, 0, "cancelled"}}};
  r.rig.run(r.client().warmRoad(false));
  EXPECT_TRUE(r.client().notes().pendingEdgeReports.empty());
  EXPECT_TRUE(r.client().roadMemory().edgeSkips.empty());
}

TEST(ApiClientWarmRaceTest, OutcomesGoToTheRoadLedgerButCancellationsDoNot) {
  for (bool roadsEnabled : {true, false}) {
    test::SeededRandom random(3);
    auto log = std::make_shared<RoadRecorder>(RoadStore::memory(), [] { return std::string("wifi"); }, random);
    RaceRig r(true, log, roadsEnabled);
    // The base is cancelled and must leave no entry. Waiting for all answers matters here: the
    // edge fails at 300 ms, after the relay has already won at 200 ms.
    r.script->byKey = {{base, {100ms, 0, "cancelled"}}, {relay, {200ms}}, {edge, {300ms, 0, "refused"}}};
    r.rig.run(r.client().warmRoad(false));
    std::vector<std::pair<std::string, bool>> counted;
    for (const auto& e : log->ledger().entries) counted.emplace_back(e.road, e.ok);
    // Sorted so that the check does not depend on the order of the ledger's entries.
    std::sort(counted.begin(), counted.end());
    if (roadsEnabled) {
      EXPECT_EQ(counted, (std::vector<std::pair<std::string, bool>>{{"api_edge", false}, {"api_relay", true}}));
    } else {
      EXPECT_TRUE(counted.empty());
    }
    // The edge memory hears of the edge's failure either way.
    EXPECT_EQ(r.client().notes().pendingEdgeReports.size(), 1u);
  }
}

TEST(ApiClientWarmRaceTest, NoRaceWithFewerThanTwoPicksOrWithoutTheClientsOwnSession) {
  {
    auto config = RaceRig::config(false);
    config.relayEnabled = false;
    // Edges are switched on but have no hosts, and the relay is off, so the base is the only pick.
    config.edgesEnabled = true;
    config.edgeHosts = {};
    RaceRig r;
    test::ApiClientRig only(config, false, RaceRig::seams(r.script, &r.clockRef));
    // Here `r` only lends its script and `clockRef`. The pointer must move to the clock that
    // `only` drives, or an opened road would wait on a clock nobody advances.
    r.clockRef = &only.clock;
    only.run(only.client->warmRoad(true));
    EXPECT_TRUE(r.script->sent.empty()) << "bases only";
  }
  {
    RaceRig r;
    test::ApiClientRig given(RaceRig::config(true), true, RaceRig::seams(r.script, &r.clockRef));
    r.clockRef = &given.clock;
    given.run(given.client->warmRoad(true));
    EXPECT_TRUE(r.script->sent.empty()) << "given session";
  }
}

TEST(ApiClientWarmRaceTest, PrewarmRacesOnlyWhenTheBaseStalledAndNoWarmRoadIsKnown) {
  RaceRig r;
  r.script->byKey = {{base, {24h}}, {relay, {300ms}}, {edge, {24h}}};
  r.rig.run(r.client().prewarmRoads());
  EXPECT_TRUE(r.script->sent.empty()) << "no stall";
  auto now = r.rig.clock.wallNow();
  r.client().markCloudflareStalled(now);
  r.client().setWarmRoad(edge, now);
  r.rig.run(r.client().prewarmRoads());
  EXPECT_TRUE(r.script->sent.empty()) << "a warm road is known";
  // Clears only the warm road. The stall marked above still stands, so this call is the one that
  // races.
  r.client().setWarmRoad(std::nullopt, now);
  r.rig.run(r.client().prewarmRoads());
  EXPECT_EQ(r.script->sent.size(), 3u);
  // The stalled base goes last in the plan; the picks still take it first.
  EXPECT_EQ(r.script->sent.front(), base);
  EXPECT_EQ(r.client().warmRoadKey(r.rig.clock.wallNow()), relay);
}

TEST(ApiClientWarmRaceTest, StopCancelsStragglers) {
  RaceRig r;
  // The relay ends the race at 100 ms and leaves the base and edge probes waiting.
  r.script->byKey = {{base, {24h}}, {relay, {100ms}}, {edge, {24h}}};
  r.rig.run(r.client().warmRoad(true));
  auto stopped = r.rig.spawn(r.client().stop());
  // Left alone, neither probe would finish within 1 s, so stop() can only meet this limit by
  // cancelling them.
  ASSERT_TRUE(r.rig.driveUntil([&] { return stopped->done; }, 1s)) << "the two probes still waiting end at once";
}

}  // namespace
}  // namespace apiClientWarmRaceTest
}  // namespace wren
