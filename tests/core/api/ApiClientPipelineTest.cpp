// The client's own request pipeline in virtual time over scripted roads: when a warm race runs before
// planning, the walks of the first plan, of a second plan and of fresh endpoint lists, which errors
// end the request, the network error when nothing answered, and how long that takes.

#include "core/api/ApiClient.h"
#include "core/api/ApiError.h"
#include "core/roads/ApiRelay.h"
#include "core/roads/RoadFailure.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/deploy/Deployment.h"

#include "support/core/ApiClientRig.h"
#include "support/core/EndpointFixtures.h"
#include "support/core/ScriptedInbox.h"
#include "support/core/ScriptedRoads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <thread>

namespace wren {
namespace apiClientPipelineTest {
namespace {

using namespace std::chrono_literals;
using Road = ApiClient::Road;
using Key = Keychain::Key;
using List = BackupEndpoints::EndpointList;
using test::RoadOutcome;
using Keys = std::vector<std::string>;

const std::string unreachable = "Can’t reach Wren right now. Check your connection and try again.";
const std::string probePath = "/v1/probe/big?down=8000";
const std::string base443 = "base:api.wren.test:443";
const std::string relay2095 = "relay:203.0.113.10:2095";
const std::string relay2082 = "relay:203.0.113.10:2082";
const std::string seedEdge = "edge:wren-edge.apps-a.test";

RoadOutcome refusedFor(const std::string&) { return RoadOutcome::fail(RoadFailure::Kind::connect, "refused"); }

// The base on its own port, one relay seed (two relay roads) and one edge host.
ApiClient::Config sideConfig() {
  auto c = test::ApiClientRig::testConfig();
  c.fallbackPorts = {};
  c.relaySeeds = {"203.0.113.10"};
  c.edgeHosts = {"wren-edge.apps-a.test"};
  return c;
}

// A fresh endpoint list as the fetch hands it over (verified already).
List listOf(std::vector<std::string> bases, std::vector<std::string> edges = {}) {
  List l;
  l.version = 9;
  l.apiBases = std::move(bases);
  l.edges = std::move(edges);
  return l;
}

// What the scripted endpoint-list fetch was asked and answers.
struct Fetches {
  std::optional<List> answer;
  /// When set, makes the answer at the time of the fetch.
  std::function<std::optional<List>()> make;
  int asked = 0;
};

boost::asio::awaitable<std::optional<List>> scriptedFetch(std::shared_ptr<Fetches> f, BackupFetchRequest) {
  ++f->asked;
  co_return f->make ? f->make() : f->answer;
}

struct PipelineRig {
  explicit PipelineRig(ApiClient::Config config = sideConfig())
      : roads(std::make_shared<test::ScriptedRoads>()),
        fetches(std::make_shared<Fetches>()),
        inbox(std::make_shared<test::ScriptedInbox>()),
        rig(std::move(config), false, roads->seams(baseSeams(fetches, inbox))) {
    roads->attach(rig.clock);
    inbox->clock = &rig.clock;
    rig.environment.env.tunnelFlag = &flag;
    rig.client->setPipeline(nullptr);
  }
  static ApiClient::Seams baseSeams(std::shared_ptr<Fetches> f, std::shared_ptr<test::ScriptedInbox> inbox) {
    ApiClient::Seams s;
    s.backupKeys = test::endpointFixtureKeys();
    // A board among the mirrors: the inbox is tried for the calls it carries.
    s.backupMirrors = std::vector<std::string>{"https://mirror.test/endpoints.json", "nostr:board1.relays.test"};
    s.backupFetch = [f](BackupFetchRequest request) { return scriptedFetch(f, std::move(request)); };
    s.inboxRelays = std::move(inbox);
    s.timing.inboxWait = 10s;
    NostrExchange::Options options;
    options.seal.powBits = 4;  // the stamp's strength is the exchange's business
    s.inboxOptions = options;
    return s;
  }

  ApiClient& client() { return *rig.client; }
  Clock::WallTime now() const { return rig.clock.wallNow(); }

  // The port probe is left out: it goes over the URL session, and its own tests cover it.
  boost::asio::awaitable<RoadReply> perform(std::string path, std::string method = "GET",
                                            std::optional<Bytes> body = {}) {
    client().notes().lastProbe = now();
    return client().performOwn(ApiCall{std::move(method), std::move(path), std::move(body), false, {}});
  }
  RoadReply run(std::string path, std::string method = "GET") { return rig.run(perform(std::move(path), method)); }
  // The error the request ended with, or none when it was answered.
  std::optional<ApiError> fails(std::string path, std::string method = "GET") {
    try {
      run(std::move(path), method);
    } catch (const ApiError& e) {
      return e;
    }
    return std::nullopt;
  }

  // A call the inbox carries, to its end: virtual time, but real time while the inbox's seal works
  // on a thread of its own and nothing is scheduled.
  std::shared_ptr<test::Outcome<RoadReply>> carried(std::string path, Bytes body) {
    auto out = rig.spawn(perform(std::move(path), "POST", std::move(body)));
    for (int step = 0; step < 100000 && !out->done; ++step) {
      rig.settle();
      if (out->done) break;
      auto next = rig.clock.nextDeadline();
      if (!next) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      rig.clock.advance(*next - rig.clock.monoNow());
    }
    return out;
  }

  // Keys of the requests of `path` the walks sent (warm-race probes and background reports aside).
  Keys walked(const std::string& path = "/v1/x") const {
    Keys out;
    for (const auto& s : roads->sent()) {
      if (s.request.path == path && !(s.request.method == "POST" && path == probePath)) out.push_back(s.key);
    }
    return out;
  }
  int raceProbes() const {
    int n = 0;
    for (const auto& s : roads->sent()) n += s.request.path == probePath && s.request.method == "POST" ? 1 : 0;
    return n;
  }

  std::shared_ptr<test::ScriptedRoads> roads;
  std::shared_ptr<Fetches> fetches;
  std::shared_ptr<test::ScriptedInbox> inbox;
  TunnelFlag flag;
  test::ApiClientRig rig;
};

bool noRepeats(const Keys& keys) {
  std::set<std::string> seen(keys.begin(), keys.end());
  return seen.size() == keys.size();
}

TEST(ApiClientPipeline, LocalAndProbePathsNeverStartAWarmRace) {
  struct Case {
    const char* name;
    std::string path;
    bool races;
  };
  const Case cases[] = {
      {"local routes", "/v1/local/routes?cc=DE", false},
      {"the probe itself", probePath, false},
      {"any other path, as a control", "/v1/x", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineRig p;
    p.roads->otherwise(RoadOutcome::reply(200));
    p.client().markCloudflareStalled(p.now() - 60s);
    p.run(c.path);
    EXPECT_EQ(p.raceProbes() > 0, c.races);
    auto warm = p.client().warmRoadKey(p.now());
    EXPECT_EQ(warm.has_value(), c.races);
    // The race's winner is walked first.
    if (warm) {
      EXPECT_EQ(p.walked(c.path).front(), *warm);
    }
  }
}

TEST(ApiClientPipeline, WarmRoadIsWalkedFirstWithoutARace) {
  PipelineRig p;
  p.roads->otherwise(RoadOutcome::reply(200));
  p.client().markCloudflareStalled(p.now() - 60s);
  p.client().setWarmRoad(seedEdge, p.now() - 299s);
  p.run("/v1/x");
  EXPECT_EQ(p.raceProbes(), 0);
  EXPECT_EQ(p.walked(), Keys{seedEdge});
}

TEST(ApiClientPipeline, RaceGate) {
  struct Case {
    const char* name;
    bool stalled;
    std::optional<std::vector<std::string>> order;
    Clock::Duration emptyAgo;         // since a race on this network came back empty (0: never)
    Clock::Duration tunnelChangedAgo;  // since the tunnel came up (0: never)
    bool races;
  };
  const Case cases[] = {
      {"stalled host, no order", true, {}, {}, {}, true},
      {"an order from the service, host not stalled", false, std::vector<std::string>{"relay", "cf"}, {}, {}, true},
      {"neither", false, {}, {}, {}, false},
      {"a race came back empty 10 s ago", true, {}, 10s, {}, false},
      {"a race came back empty 31 s ago", true, {}, 31s, {}, true},
      {"after a tunnel change: empty 3 s ago", true, {}, 3s, 30s, false},
      {"after a tunnel change: empty 5 s ago", true, {}, 5s, 30s, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineRig p;
    p.roads->otherwise(RoadOutcome::reply(200));
    if (c.stalled) p.client().markCloudflareStalled(p.now() - 60s);
    p.client().rememberApiOrder(c.order);
    if (c.tunnelChangedAgo > Clock::Duration::zero()) p.flag.set(true, p.now() - c.tunnelChangedAgo);
    if (c.emptyAgo > Clock::Duration::zero()) {
      p.client().notes().raceEmptyAt[p.client().tunnelNetKey()] = p.now() - c.emptyAgo;
    }
    p.run("/v1/x");
    EXPECT_EQ(p.raceProbes() > 0, c.races);
  }
}

TEST(ApiClientPipeline, AnyReplyIsReturnedUnchanged) {
  for (int status : {401, 500}) {
    SCOPED_TRACE(status);
    PipelineRig p;
    p.roads->on(base443, RoadOutcome::reply(status, R"({"error":"nope","message":"No."})"));
    auto reply = p.run("/v1/x");
    EXPECT_EQ(reply.status, status);
    EXPECT_EQ(asString(reply.body), R"({"error":"nope","message":"No."})");
    EXPECT_EQ(p.walked(), Keys{base443});
  }
}

TEST(ApiClientPipeline, AStoppedWalkOfThePlanOrOfAFreshListEndsTheRequest) {
  struct Case {
    const char* name;
    bool inFreshList;  // else the first plan's base stops the walk
    RoadOutcome outcome;
    ApiError thrown;
  };
  const Case cases[] = {
      {"plan: a stop becomes the network error at once", false, RoadOutcome::fail(RoadFailure::Kind::cancelled),
       ApiError(0, "network", unreachable)},
      {"plan: a malformed reply stops as well", false, RoadOutcome::fail(RoadFailure::Kind::malformed),
       ApiError(0, "network", unreachable)},
      {"fresh list: a stop leads on to the inbox, then the network error", true,
       RoadOutcome::fail(RoadFailure::Kind::malformed), ApiError(0, "network", unreachable)},
  };
  const std::string listBase = "base:api2.wren.test:443";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineRig p;
    p.fetches->answer = listOf({"https://api2.wren.test", "https://api3.wren.test"});
    p.roads->otherwise(RoadOutcome::fail(RoadFailure::Kind::connect));
    p.roads->on(relay2095, refusedFor(relay2095)).on(relay2082, refusedFor(relay2082));
    p.roads->on(base443, c.inFreshList ? refusedFor(base443) : c.outcome).on(listBase, c.outcome);
    auto error = p.fails("/v1/x");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, c.thrown);
    auto walked = p.walked();
    if (c.inFreshList) {
      EXPECT_EQ(walked, (Keys{base443, relay2095, relay2082, seedEdge, listBase})) << "no later list road";
    } else {
      EXPECT_EQ(walked, Keys{base443}) << "no other road of the plan";
      EXPECT_EQ(p.fetches->asked, 0) << "no fresh lists";
    }
  }
}

TEST(ApiClientPipeline, SecondPlanWalksOnlyNewRoadsThenFreshListsLeaveOutBothPlans) {
  // Three edge hosts, two per plan: the edges of the first plan fail and are skipped, so the second
  // plan brings the third.
  auto config = sideConfig();
  config.relaySeeds = {};
  config.edgeHosts = {"e1.apps-a.test", "e2.apps-a.test", "e3.apps-b.test"};
  PipelineRig p(config);
  p.fetches->answer = listOf({"https://api.wren.test", "https://api2.wren.test"});
  p.roads->otherwise(RoadOutcome::fail(RoadFailure::Kind::connect));
  p.roads->on(base443, refusedFor(base443)).on("base:api2.wren.test:443", refusedFor(base443));

  auto error = p.fails("/v1/x");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, ApiError(0, "network", unreachable));
  auto walked = p.walked();
  ASSERT_EQ(walked.size(), 5u);
  EXPECT_EQ(walked[0], base443);
  // First plan: the base and two edges; second plan: the third edge only.
  std::set<std::string> edges(walked.begin() + 1, walked.begin() + 4);
  EXPECT_EQ(edges, (std::set<std::string>{"edge:e1.apps-a.test", "edge:e2.apps-a.test", "edge:e3.apps-b.test"}));
  EXPECT_EQ(walked[4], "base:api2.wren.test:443") << "the list's own copy of the planned base is left out";
  EXPECT_EQ(p.fetches->asked, 1);
  EXPECT_TRUE(noRepeats(walked));
}

TEST(ApiClientPipeline, FreshListsLeaveOutTheSecondPlansRoads) {
  auto config = sideConfig();
  config.relaySeeds = {};
  config.edgeHosts = {"e1.apps-a.test", "e2.apps-a.test", "e3.apps-b.test"};
  PipelineRig p(config);
  // The fresh list names the edge that the second plan walked, and a base of its own.
  p.fetches->make = [&]() -> std::optional<List> {
    auto walked = p.walked();
    if (walked.size() != 4) return std::nullopt;
    return listOf({"https://api2.wren.test"}, {walked[3].substr(std::string("edge:").size())});
  };
  p.roads->otherwise(RoadOutcome::fail(RoadFailure::Kind::connect));
  p.roads->on(base443, refusedFor(base443)).on("base:api2.wren.test:443", refusedFor(base443));
  p.fails("/v1/x");
  auto walked = p.walked();
  ASSERT_EQ(walked.size(), 5u);
  EXPECT_EQ(walked.back(), "base:api2.wren.test:443");
  EXPECT_TRUE(noRepeats(walked));
}

TEST(ApiClientPipeline, SecondWalkStoppedIsDroppedAndTheListsAreStillTried) {
  auto config = sideConfig();
  config.relaySeeds = {};
  config.edgeHosts = {};
  PipelineRig p(config);
  // While the first plan's base is tried, a list arrives (a background refresh): the second plan
  // brings its roads, and the first of them stops the walk with an API error.
  const auto stored = test::endpointFixture("valid.json");
  p.roads->on(base443, refusedFor(base443).then([&] { p.rig.put(Key::backupEndpoints, stored); }));
  p.roads->on("base:api2.wren.test:443", RoadOutcome::fail(RoadFailure::Kind::malformed));
  auto error = p.fails("/v1/x");
  ASSERT_TRUE(error);
  EXPECT_EQ(*error, ApiError(0, "network", unreachable)) << "the second walk's error is dropped";
  EXPECT_EQ(p.walked(), (Keys{base443, "base:api2.wren.test:443"}));
  EXPECT_EQ(p.fetches->asked, 1) << "the fresh lists were tried";
}

TEST(ApiClientPipeline, FreshListReplyIsTheAnswer) {
  auto config = sideConfig();
  config.relaySeeds = {};
  config.edgeHosts = {};
  PipelineRig p(config);
  p.fetches->answer = listOf({"https://api2.wren.test"});
  p.roads->on(base443, refusedFor(base443));
  p.roads->on("base:api2.wren.test:443", RoadOutcome::reply(200, R"({"ok":true})"));
  auto reply = p.run("/v1/x");
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(asString(reply.body), R"({"ok":true})");
}

TEST(ApiClientPipeline, TheInboxIsTheLastRoad) {
  struct Case {
    const char* name;
    bool firstWalkStops;   // with an API error
    bool secondWalkStops;  // with an API error, over a list that arrived during the first walk
    bool answers;
  };
  const Case cases[] = {
      {"every walk and list failed: the inbox's answer is the reply", false, false, true},
      {"a second walk's API error is dropped and the inbox still tried", false, true, true},
      {"no answer: the network error, and the miss is remembered", false, false, false},
      {"a first walk's API error ends the request before it", true, false, true},
  };
  const std::string devices = "/v1/devices";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = sideConfig();
    config.relaySeeds = {};
    config.edgeHosts = {};
    PipelineRig p(config);
    const auto stopped = RoadOutcome::fail(RoadFailure::Kind::malformed);
    auto first = c.firstWalkStops ? stopped : refusedFor(base443);
    if (c.secondWalkStops) {
      const auto stored = test::endpointFixture("valid.json");
      first = std::move(first).then([&p, stored] { p.rig.put(Key::backupEndpoints, stored); });
    }
    p.roads->on(base443, first).on("base:api2.wren.test:443", stopped);
    if (c.answers) p.inbox->answer = NostrInbox::Answer{201, toBytes(R"({"id":7})")};

    auto out = p.carried(devices, toBytes("{}"));
    ASSERT_TRUE(out->done);
    EXPECT_EQ(p.walked(devices).size(), c.secondWalkStops ? 2u : 1u);
    if (c.firstWalkStops) {
      EXPECT_TRUE(p.inbox->posts.empty());
      ASSERT_TRUE(out->error);
      continue;
    }
    EXPECT_EQ(p.fetches->asked, 1);
    EXPECT_FALSE(p.inbox->posts.empty());
    if (c.answers) {
      ASSERT_FALSE(out->error);
      EXPECT_EQ(out->value->status, 201);
      EXPECT_EQ(asString(out->value->body), R"({"id":7})");
      EXPECT_EQ(out->value->url, Deployment::compiled().apiBaseUrl + devices);
    } else {
      ASSERT_TRUE(out->error);
      try {
        std::rethrow_exception(out->error);
      } catch (const ApiError& e) {
        EXPECT_EQ(e, ApiError(0, "network", unreachable));
      }
      EXPECT_TRUE(p.client().notes().inboxMissedAt);
    }
  }
}

TEST(ApiClientPipeline, RoadReportIsDueAfterAnAnswerOverThePlanNotOverAFreshList) {
  const std::string reportPath = "/v1/edges/report";
  for (bool overFreshList : {false, true}) {
    SCOPED_TRACE(overFreshList ? "fresh list" : "plan");
    auto config = sideConfig();
    config.relaySeeds = {};
    config.edgeHosts = {};
    PipelineRig p(config);
    p.rig.run(p.client().roadOk(Road::base("https://api.wren.test/v1/x"), p.now() - 1s));
    p.rig.advance(31min);  // past the ledger's first send time
    p.fetches->answer = listOf({"https://api2.wren.test"});
    p.roads->on(base443, overFreshList ? refusedFor(base443) : RoadOutcome::reply(200));
    p.roads->on("base:api2.wren.test:443", RoadOutcome::reply(200));
    p.run("/v1/x");
    p.rig.advance(1min);
    EXPECT_EQ(p.walked(reportPath).size(), overFreshList ? 0u : 1u);
  }
}

TEST(ApiClientPipeline, BlackholedBaseIsLeftAtItsShortTimeOutAndTheNextRequestStartsElsewhere) {
  PipelineRig p;
  p.roads->on(base443, RoadOutcome::silent());
  p.roads->on(relay2095, RoadOutcome::reply(200, "{}"));
  auto start = p.rig.clock.monoNow();
  p.run("/v1/x");
  // The base's non-last time-out, the relay race, the relay's answer.
  EXPECT_EQ(p.rig.clock.monoNow() - start, 3s + 2500ms + 100ms);
  EXPECT_EQ(p.walked(), (Keys{base443, relay2095}));
  EXPECT_TRUE(p.client().cloudflareStalledRecently(p.now()));
  EXPECT_TRUE(p.rig.defaults->getDouble("wren.cloudflareStalledAt.wifi").has_value());

  p.roads->clear();
  auto plan = p.rig.run(p.client().roads("/v1/y", p.now()));
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.front().key(), relay2095);
  p.run("/v1/y");
  EXPECT_EQ(p.walked("/v1/y"), Keys{relay2095});
}

TEST(ApiClientPipeline, NoRoadKeyIsWalkedTwiceWhenEverythingIsDown) {
  // The base on 443 times out first, so the host is marked stalled and a walk inserts planned relays
  // and edges before its next base road.
  struct Case {
    const char* name;
    ApiClient::Config config;
    std::function<void(PipelineRig&)> setUp;
  };
  auto everyKind = sideConfig();
  everyKind.fallbackPorts = {2053, 2087, 8443};
  everyKind.edgeHosts = {"wren-edge.apps-a.test", "e2.apps-a.test", "e3.apps-b.test"};
  const Case cases[] = {
      {"the first walk inserts roads before a later base; the fresh list repeats them", everyKind,
       [](PipelineRig& p) {
         // Every kind of road: the base on four ports, two relays, three edges (two per plan), a
         // stored list; the fresh list repeats a planned base and names first the edges walked last.
         p.rig.put(Key::backupEndpoints, test::endpointFixture("valid.json"));
         p.roads->on(base443, RoadOutcome::silent());
         p.fetches->make = [&p]() -> std::optional<List> {
           List fresh = test::endpointFixtureList("valid.json");
           fresh.version += 1;
           fresh.raw.clear();
           fresh.apiBases.push_back("https://api.wren.test:2053");
           auto walked = p.walked();
           std::vector<std::string> edges;
           for (auto it = walked.rbegin(); it != walked.rend(); ++it) {
             if (it->starts_with("edge:")) edges.push_back(it->substr(5));
           }
           fresh.edges.insert(fresh.edges.begin(), edges.begin(), edges.end());
           return fresh;
         };
       }},
      {"the second walk inserts roads the first walk tried before a later base", sideConfig(),
       [](PipelineRig& p) {
         // A list arrives while the first plan is walked: the second plan is its roads, two bases
         // first; the relays of the first plan failed without being skipped.
         const auto stored = test::endpointFixture("valid.json");
         p.roads->on(base443, RoadOutcome::silent().then([&p, stored] { p.rig.put(Key::backupEndpoints, stored); }));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineRig p(c.config);
    for (auto key : {"base:api.wren.test:2053", "base:api.wren.test:2087", "base:api.wren.test:8443",
                     "base:api2.wren.test:443", "base:api3.wren.test:8443"}) {
      p.roads->on(key, refusedFor("base:"));
    }
    p.roads->otherwise(RoadOutcome::fail(RoadFailure::Kind::connect));
    p.roads->on(relay2095, refusedFor(relay2095)).on(relay2082, refusedFor(relay2082));
    c.setUp(p);

    auto error = p.fails("/v1/x");
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ApiError(0, "network", unreachable));
    auto walked = p.walked();
    EXPECT_TRUE(noRepeats(walked)) << ::testing::PrintToString(walked);
    EXPECT_EQ(p.fetches->asked, 1);
  }
}

TEST(ApiClientPipeline, EverythingSilentEndsWithTheNetworkErrorWithinTheSumOfTheTimeOuts) {
  // First plan [base, relay, relay, edge]: the base's short time-out (3 s), the relay race (2.5 s),
  // two relays' short time-outs (4 s each) and the last edge's long one (12 s). The second plan
  // adds nothing (the relays and the edge are skipped, the base was tried). The fresh list's base
  // and edge: 3 s and 12 s. Then the network error.
  PipelineRig p;
  p.fetches->answer = listOf({"https://api2.wren.test"}, {"one.apps-a.test"});
  auto start = p.rig.clock.monoNow();
  auto out = p.rig.spawn(p.perform("/v1/x"));
  ASSERT_TRUE(p.rig.driveUntil([&] { return out->done; }, 10min));
  const auto took = p.rig.clock.monoNow() - start;
  ASSERT_TRUE(out->error);
  try {
    std::rethrow_exception(out->error);
  } catch (const ApiError& e) {
    EXPECT_EQ(e, ApiError(0, "network", unreachable));
    EXPECT_EQ(e.status, 0);
  }
  EXPECT_EQ(p.walked(), (Keys{base443, relay2095, relay2082, seedEdge, "base:api2.wren.test:443",
                              "edge:one.apps-a.test"}));
  EXPECT_EQ(p.roads->races().size(), 1u);
  EXPECT_EQ(took, 3s + 2500ms + 4s + 4s + 12s + 3s + 12s);
}

}  // namespace
}  // namespace apiClientPipelineTest
}  // namespace wren
