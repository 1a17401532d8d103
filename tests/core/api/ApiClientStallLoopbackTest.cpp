// A stalled API host on loopback: every port of the host behind the API's name accepts and then
// says nothing, with the app's fallback ports, so the plan holds four base roads. The first one's
// wait marks the host stalled, and the walk takes the relay before it tries a second base road:
// the relay the plan held, moved ahead, or one the plan could not hold yet, put in from a fresh plan.

#include "core/api/ApiClient.h"
#include "core/roads/ApiRelay.h"
#include "core/telemetry/RoadRecorder.h"

#include "support/LocalPeers.h"
#include "support/ServiceSimulator.h"
#include "support/core/LoopbackRoads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace wren {
namespace apiClientStallLoopbackTest {
namespace {

using namespace std::chrono_literals;
using test::LoopbackRoads;
using Mode = test::ServiceSimulator::Mode;

constexpr const char* path = "/v1/locations";

std::int64_t failedAs(const test::LiveApiClient& c, const std::string& road, const std::string& err) {
  std::int64_t n = 0;
  for (const auto& e : c.client->roadLog()->ledger().entries) {
    if (e.road == road && !e.ok && e.err == err) n += e.n;
  }
  return n;
}

TEST(ApiClientStallLoopback, AStalledApiHostPutsTheRelayBeforeTheSecondBaseRoad) {
  test::ServiceSimulator stalled(test::ServiceSimulator::Options{.address = test::freshLoopback()});
  for (int port : stalled.ports()) stalled.behave(port, Mode::silent);
  LoopbackRoads roads(
      LoopbackRoads::Options{.edge = false, .apiAddress = stalled.address(), .appFallbackPorts = true});

  auto t = LoopbackRoads::quickTiming();
  t.sideTimeout = 3s;
  t.sideLastTimeout = 3s;
  t.baseLastTimeout = 8s;
  auto c = roads.client(t);
  std::size_t bases = 0;
  for (const auto& r : c->run(c->client->roads(path, c->clock.wallNow())))
    bases += r.kind == ApiClient::Road::Kind::base ? 1 : 0;
  ASSERT_EQ(bases, 4u);

  auto started = std::chrono::steady_clock::now();
  auto reply = c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 60s);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 1) << "the relay carried it";
  // One base road waited out, then the relay: the three other base roads (the last with its long
  // wait) were never tried.
  EXPECT_EQ(failedAs(*c, "api_cf", "timeout"), 1);
  EXPECT_TRUE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
  EXPECT_LT(took, t.probeTimeout + t.baseTimeout + 5s);
}

// The relays were left out of the request's plan (each timed out a while ago, and its skip ends
// while the first base road waits), so the walk's list holds the four base roads alone. Once the
// first has waited out its time, the host counts as stalled: before the second base road the walk
// plans afresh, and the relays that plan holds now go first. Without that, the three other base
// roads would wait out their times before a second plan reached the relay.
TEST(ApiClientStallLoopback, AStalledApiHostPutsARelayTheListLackedBeforeTheSecondBaseRoad) {
  test::ServiceSimulator stalled(test::ServiceSimulator::Options{.address = test::freshLoopback()});
  for (int port : stalled.ports()) stalled.behave(port, Mode::silent);
  LoopbackRoads roads(
      LoopbackRoads::Options{.edge = false, .apiAddress = stalled.address(), .appFallbackPorts = true});

  auto t = LoopbackRoads::quickTiming();
  t.baseTimeout = 2s;
  t.baseLastTimeout = 2s;
  t.sideTimeout = 3s;
  t.sideLastTimeout = 3s;
  auto c = roads.client(t);

  // The relay's skips end half-way through the first base road's wait: after the plan (made once
  // the port probe's short wait is over), before the walk reaches the second base road.
  const auto skipEnds = c->clock.wallNow() + t.probeTimeout + t.baseTimeout / 2;
  for (int port : ApiRelay::ports) {
    c->client->roadMemory().relaySkips["wifi|" + roads.relay.address() + ":" + std::to_string(port)] = skipEnds;
  }
  std::size_t bases = 0;
  std::size_t relays = 0;
  for (const auto& r : c->run(c->client->roads(path, c->clock.wallNow()))) {
    bases += r.kind == ApiClient::Road::Kind::base ? 1 : 0;
    relays += r.kind == ApiClient::Road::Kind::relay ? 1 : 0;
  }
  ASSERT_EQ(bases, 4u);
  ASSERT_EQ(relays, 0u) << "the plan leaves out relays that are skipped";

  auto started = std::chrono::steady_clock::now();
  auto reply = c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 60s);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 1) << "the relay carried it";
  // One base road waited out, then the relay the fresh plan put before the second.
  EXPECT_EQ(failedAs(*c, "api_cf", "timeout"), 1);
  EXPECT_TRUE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
  EXPECT_LT(took, t.probeTimeout + t.baseTimeout + 5s);
}

}  // namespace
}  // namespace apiClientStallLoopbackTest
}  // namespace wren
