// The warm race over real roads on loopback: the service simulator with its default port
// blackholed (TCP accepted, then nothing), a socat relay in front of one of its other ports. The
// relay answers first and becomes the warm road of the network; the base's probe is left running
// in the client's task set until the client stops.

#include "core/api/ApiClient.h"
#include "core/store/Keychain.h"
#include "platform/async/SystemClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/settings/SettingsStore.h"

#include "support/LocalPeers.h"
#include "support/ServiceSimulator.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"
#include "support/RealTime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace wren {
namespace apiClientWarmRoadLoopbackTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// Runs `op` on the client's strand until it ends; false when it did not end within `bound`.
bool runOn(asio::io_context& io, ApiClient& client, asio::awaitable<void> op, std::chrono::seconds bound) {
  bool done = false;
  asio::co_spawn(client.executor(), std::move(op), [&](std::exception_ptr) { done = true; });
  auto until = std::chrono::steady_clock::now() + bound;
  while (!done && std::chrono::steady_clock::now() < until) io.run_one_for(50ms);
  return done;
}

TEST(ApiClientWarmRoadLoopback, WithTheBaseBlackholedTheRelayBecomesTheWarmRoad) {
  test::ServiceSimulator::Options where;
  where.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  where.ports = {443, 8443};
  test::ServiceSimulator sim(where);
  sim.behave(443, test::ServiceSimulator::Mode::silent);
  test::SocatRelay relay(sim.address(), 8443);

  asio::io_context io;
  SystemClock clock;
  test::TestEnvironment environment(clock);
  test::TempDir dir;
  Keychain::Options k;
  k.service = "test.wren.api";
  k.directory = dir.path() / "keychain";
  k.backend = Keychain::Backend::file;
  k.report = [](std::string_view) {};
  SettingsStore defaults(dir.path() / "defaults.json");

  auto config = ApiClient::Config::app("1.2.3");
  config.fallbackPorts = {};
  config.relaySeeds = {relay.address()};
  config.edgesEnabled = false;
  ApiClient::Seams seams;
  seams.netKey = [] { return std::string("wifi"); };
  seams.timing.raceProbeTimeout = 30s;
  ApiClient client(environment.env, io.get_executor(), defaults, config, Keychain::open(k), nullptr, seams);

  auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(runOn(io, client, client.warmRoad(true), 60s));
  EXPECT_LT(std::chrono::steady_clock::now() - started, test::loadSlack) << "the race ends at the relay's answer";
  const std::string relayKey = "relay:" + relay.address() + ":2095";
  EXPECT_EQ(client.warmRoadKey(clock.wallNow()), relayKey);
  EXPECT_EQ(sim.hits(8443, "/v1/probe/big?down=8000"), 1) << "the probe went through the relay";
  EXPECT_GE(sim.connections(443), 1) << "the base was probed too";

  // The next plan of any request puts the warm relay first.
  std::vector<ApiClient::Road> plan;
  ASSERT_TRUE(runOn(io, client, [](ApiClient& c, std::vector<ApiClient::Road>& out, Clock::WallTime now)
                                    -> asio::awaitable<void> {
                                  auto planning = c.roads("/v1/account", now);
                                  out = co_await std::move(planning);
                                }(
                                        client, plan, clock.wallNow()),
                    10s));
  ASSERT_FALSE(plan.empty());
  EXPECT_EQ(plan.front().key(), relayKey);

  ASSERT_TRUE(runOn(io, client, client.stop(), 10s)) << "the base's straggling probe ends when the client stops";
}

}  // namespace
}  // namespace apiClientWarmRoadLoopbackTest
}  // namespace wren
