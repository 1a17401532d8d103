// The client's own pipeline over real roads on loopback, in real time with short waits: the service
// simulator behind the base road, a socat relay, a websockify edge and the roads of a signed endpoint
// list served by a mirror (LoopbackRoads). Blackholed roads are simulator ports that accept TCP and
// then say nothing. What each request reached is read from the simulator's per-port counts and from
// the client's road ledger.

#include "core/api/ApiClient.h"
#include "core/api/ApiError.h"
#include "core/telemetry/RoadRecorder.h"

#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/core/LoopbackRoads.h"
#include "support/RealTime.h"

#include <gtest/gtest.h>

#include <chrono>

namespace wren {
namespace apiClientRoadWalkLoopbackTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::LiveApiClient;
using test::LoopbackRoads;
using Mode = test::ServiceSimulator::Mode;

constexpr const char* path = "/v1/locations";

RoadReply get(LiveApiClient& c, const std::string& target = path) {
  return c.run(c.client->perform("GET", target, std::nullopt, false, std::nullopt), 60s);
}

std::vector<ApiClient::Road> plan(LiveApiClient& c, const std::string& target = path) {
  return c.run(c.client->roads(target, c.clock.wallNow()));
}

// Short waits for roads that never answer; `answering` for the kind of road that must answer in
// time even on a loaded machine (an answer ends the wait at once, so a long one costs nothing).
ApiClient::Timing timing(Clock::Duration sideAnswering = 500ms, Clock::Duration baseLast = 2s) {
  auto t = LoopbackRoads::quickTiming();
  t.sideTimeout = sideAnswering;
  t.sideLastTimeout = std::max<Clock::Duration>(sideAnswering, 800ms);
  t.baseLastTimeout = baseLast;
  return t;
}

std::int64_t failedAs(const LiveApiClient& c, const std::string& road, const std::string& err) {
  std::int64_t n = 0;
  for (const auto& e : c.client->roadLog()->ledger().entries) {
    if (e.road == road && !e.ok && e.err == err) n += e.n;
  }
  return n;
}

TEST(ApiClientRoadWalkLoopback, DirectRoadUpCarriesTheRequestOnTheBaseRoad) {
  LoopbackRoads roads;
  // The base road answers: its wait must hold on a loaded machine, and ends at the answer.
  auto t = timing();
  t.baseTimeout = 3 * test::loadSlack;
  auto c = roads.client(t);
  auto reply = get(*c);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::basePort, path), 1);
  for (int port : {LoopbackRoads::relayTarget, LoopbackRoads::edgeTarget, LoopbackRoads::listPort}) {
    EXPECT_EQ(roads.sim.hits(port, path), 0) << "port " << port;
  }
  // Besides the request, only the port probe reached the service.
  for (const auto& r : roads.sim.requests()) {
    const std::string target = r["target"];
    EXPECT_TRUE(target == path || target == "/v1/status?platform=linux") << target;
  }
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", true), 1);
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", false), 0);
  EXPECT_FALSE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
}

TEST(ApiClientRoadWalkLoopback, BlackholedDirectRoadIsLeftAtItsShortTimeOutForTheRelayAndMarkedStalled) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  roads.sim.behave(LoopbackRoads::basePort, Mode::silent);
  // The base road is not the last road, so its wait is the short one; were the last road's taken,
  // the request would take 30 s.
  auto t = timing(3s, 30s);
  auto c = roads.client(t);

  auto started = std::chrono::steady_clock::now();
  auto reply = get(*c);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 1) << "the relay carried it";
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::basePort, path), 0);
  EXPECT_GE(took, t.baseTimeout);
  EXPECT_LT(took, t.baseTimeout + test::loadSlack) << "the base road was left at its short time-out";
  EXPECT_EQ(failedAs(*c, "api_cf", "timeout"), 1) << "a time-out, counted once";
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_relay", true), 1);

  // Stalled for this network, in memory and in the defaults that outlive the client.
  EXPECT_TRUE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
  EXPECT_TRUE(c->defaults->contains("wren.cloudflareStalledAt.wifi"));

  // The next request plans the relay first and goes out on it.
  auto next = plan(*c);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front().key(), roads.relayKey());
  EXPECT_EQ(get(*c).status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 2);
}

// The base road's time-out is a limit on a wait without progress: a reply that keeps coming past it
// is waited for. The road is not left, not counted as timed out, not marked stalled, and the relays do
// not move ahead of it. The port probe and who-am-I wait for a trickle in the same way.
TEST(ApiClientRoadWalkLoopback, ABaseRoadStillSendingItsReplyIsWaitedForPastItsTimeOut) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  // A byte every 100 ms: each body takes well over the road's 1 s, no wait between two bytes does.
  const std::string body = R"({"locations":[]})";
  for (const char* p : {path, "/v1/status"}) roads.sim.script({.path = p, .status = 200, .body = body});
  roads.sim.script({.path = "/v1/whoami", .status = 200, .body = R"({"ip":"192.0.2.7","country":"DE","country_name":"D"})"});
  roads.sim.behave(LoopbackRoads::basePort, Mode::trickle, 100ms);
  auto t = timing(3s, 8s);
  t.probeTimeout = 1s;
  t.baseTimeout = 1s;
  auto c = roads.client(t);

  auto started = std::chrono::steady_clock::now();
  auto reply = get(*c);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(asString(reply.body), body);
  EXPECT_GT(took, t.baseTimeout) << "the reply took longer than the road's time-out";
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::basePort, path), 1);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 0) << "the base road was left";
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", true), 1);
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", false), 0);
  EXPECT_FALSE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
  // The probe's trickling answer named the port.
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::basePort, "/v1/status?platform=linux"), 1);
  auto next = plan(*c);
  ASSERT_FALSE(next.empty());
  EXPECT_EQ(next.front().kind, ApiClient::Road::Kind::base) << "the relays did not move to the front";

  // Who-am-I's race on the base road waits for its trickle too, and does not mark the road stalled.
  auto who = c->run(c->client->whoami(false), 60s);
  EXPECT_EQ(who.ip, "192.0.2.7");
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::basePort, "/v1/whoami"), 1);
  EXPECT_FALSE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
}

// Who-am-I's race takes only a 2xx reply that reads as the record: a portal's page or a refusal sends
// the request over the roads instead, and marks the API host stalled here.
TEST(ApiClientRoadWalkLoopback, WhoAmIsRaceTakesOnlyARecord) {
  struct Case {
    const char* name;
    int status;
    const char* body;
  } cases[] = {
      {"a 2xx page that is not a who-am-I", 200, "<html><body>Sign in to the hotel network</body></html>"},
      {"a refusal", 403, R"({"error":"forbidden"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
    roads.sim.script({.path = "/v1/whoami", .status = c.status, .body = c.body, .times = 1});
    auto client = roads.client(timing());
    auto who = client->run(client->client->whoami(false), 60s);
    EXPECT_EQ(who.ip, "192.0.2.44") << "the service's own answer, over the roads";
    EXPECT_EQ(roads.sim.hits("/v1/whoami"), 2);
    EXPECT_TRUE(client->client->cloudflareStalledRecently(client->clock.wallNow()));
  }
}

// No edge here: an edge that takes the connection and then says nothing is given the edge
// transport's cold-start allowance (15 s) on top of the road's time-out.
TEST(ApiClientRoadWalkLoopback, WithEveryPlannedRoadBlackholedAFreshEndpointListsRoadAnswers) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  for (int port : {LoopbackRoads::basePort, LoopbackRoads::relayTarget}) {
    roads.sim.behave(port, Mode::silent);
  }
  roads.publishList(LoopbackRoads::listPayload({LoopbackRoads::listBase()}));
  auto c = roads.client(timing(500ms, 3s));

  auto reply = get(*c);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::listPort, path), 1) << "the list's road carried it";
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::mirrorPort, "/v1/endpoints.json"), 1) << "the list was fetched";
  std::string host;
  for (const auto& r : roads.sim.requests()) {
    if (r["target"] == path) host = r["headers"]["host"];
  }
  EXPECT_EQ(host, std::string(LoopbackRoads::listHost) + ":" + std::to_string(LoopbackRoads::listPort));
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_list", true), 1);
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", false), 1);
  EXPECT_GE(LoopbackRoads::counted(*c, "api_relay", false), 1);
}

TEST(ApiClientRoadWalkLoopback, WithEverythingDownEachRoadIsWalkedOnceThenTheNetworkError) {
  LoopbackRoads roads;
  for (int port : {LoopbackRoads::basePort, LoopbackRoads::relayTarget, LoopbackRoads::listPort}) {
    roads.sim.behave(port, Mode::silent);
  }
  // The edge is up but cannot reach the service (a silent one would wait out its cold start).
  roads.sim.behave(LoopbackRoads::edgeTarget, Mode::refuse);
  // The list names the direct road again (already walked) and one road of its own.
  roads.publishList(LoopbackRoads::listPayload({"https://api.wren.test", LoopbackRoads::listBase()}));
  auto c = roads.client(timing(500ms, 800ms));
  const auto firstPlan = plan(*c);
  std::map<int, int> before;
  for (int port : roads.sim.ports()) before[port] = roads.sim.connections(port);

  try {
    get(*c);
    ADD_FAILURE() << "no road answered, yet the request succeeded";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 0);
    EXPECT_EQ(e.code, "network");
    EXPECT_EQ(e.message, "Can’t reach Wren right now. Check your connection and try again.");
  }

  EXPECT_EQ(roads.sim.hits(LoopbackRoads::mirrorPort, "/v1/endpoints.json"), 1) << "the fresh lists were asked";
  // One failure counted per road walked: each planned road once, the list's own road once, and the
  // list's copy of the direct road not at all.
  std::int64_t relays = 0;
  for (const auto& road : firstPlan) relays += road.kind == ApiClient::Road::Kind::relay ? 1 : 0;
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", false), 1);
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_relay", false), relays);
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_edge", false), 1);
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_list", false), 1);
  EXPECT_EQ(roads.sim.connections(LoopbackRoads::listPort) - before[LoopbackRoads::listPort], 1);
  EXPECT_EQ(roads.sim.connections(LoopbackRoads::basePort) - before[LoopbackRoads::basePort], 2)
      << "the port probe and one walk of the direct road";
}

// A base road whose server presents a chain of the tests' own CA: the pinning delegate refuses it and
// the session cancels the exchange, which the refusal memory tells from a caller's cancellation.
TEST(ApiClientRoadWalkLoopback, PinRefusalOnTheBaseRoadMovesOnToTheRelay) {
  test::NginxHost unpinned(test::testChain(test::KeyKind::p256, "api.wren.test"));
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false, .apiAddress = unpinned.address()});
  auto c = roads.client(timing(3s, 3s));

  auto reply = get(*c);
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 1);
  EXPECT_TRUE(c->environment.pinRefusals.refusedRecently(std::string("api.wren.test"), c->clock.wallNow()));
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", false), 1) << "counted as a failed road, not a stop";
  EXPECT_FALSE(c->client->cloudflareStalledRecently(c->clock.wallNow())) << "a refusal is no time-out";

  // Within the refusal's time the next request gets through too.
  EXPECT_EQ(get(*c).status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 2);
}

}  // namespace
}  // namespace apiClientRoadWalkLoopbackTest
}  // namespace wren
