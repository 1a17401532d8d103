// The client as the product builds it (its own pinned URL session, the local deployment's names and
// anchors) against the service simulator on loopback: the base-port probe over every port at once,
// and a signed-in start sync that makes one request where the separate GETs would make five.

#include "core/records/JSONValue.h"
#include "core/roads/PinSet.h"
#include "platform/async/SystemClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/settings/SettingsStore.h"

#include "support/ServiceSimulator.h"
#include "support/core/ApiClientRig.h"
#include "support/RealTime.h"

#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>

namespace wren {
namespace apiClientServiceTest {
namespace {

using Key = Keychain::Key;
using Mode = test::ServiceSimulator::Mode;
using namespace std::chrono_literals;

// The simulator where the deployment's resolve table sends the API host (each test process has a
// network namespace of its own, so that fixed address is free).
test::ServiceSimulator::Options atDeploymentAddress() {
  test::ServiceSimulator::Options o;
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  return o;
}

// One client over the real clock, owning its session, as the app builds it.
class LiveClient {
 public:
  explicit LiveClient(Clock::Duration probeTimeout = 3s) : keychain(test::fileKeychain(dir, "test.wren.live")), defaults(dir.path() / "defaults.json") {
    auto config = test::ApiClientRig::testConfig();
    config.baseURL = Deployment::compiled().apiBaseUrl;
    ApiClient::Seams seams;
    seams.timing.probeTimeout = probeTimeout;
    seams.netKey = [] { return std::string("wired"); };
    client = std::make_unique<ApiClient>(environment.env, ctx.get_executor(), defaults, config, keychain, nullptr,
                                         std::move(seams));
  }
  ~LiveClient() { run(client->stop()); }

  template <class T>
  std::shared_ptr<test::Outcome<T>> spawn(boost::asio::awaitable<T> op) {
    return test::spawnOn(client->executor(), std::move(op));
  }
  // Runs until everything spawned has ended (bounded).
  void drain() {
    ctx.restart();
    ctx.run_for(30s);
  }
  void run(boost::asio::awaitable<void> op) {
    auto out = spawn(std::move(op));
    drain();
    ASSERT_TRUE(out->done);
    if (out->error) std::rethrow_exception(out->error);
  }

  boost::asio::io_context ctx;
  SystemClock clock;
  test::TestEnvironment environment{clock};
  test::TempDir dir;
  Keychain keychain;
  SettingsStore defaults;
  std::unique_ptr<ApiClient> client;
};

TEST(ApiClientService, TheProbeAsksEveryPortAtOnceAndKeepsTheWinnerUnlessItIsTheDefault) {
  ASSERT_TRUE(PinSet::wrenApi().applies("api.wren.test", SystemClock().wallNow())) << "pinning must be on here";
  test::ServiceSimulator sim(atDeploymentAddress());
  struct Case {
    const char* name;
    std::map<int, Mode> modes;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      // The silent ports come first in the candidate order and never answer: only a race gets past them.
      {"an error status on one fallback port wins", {{443, Mode::silent}, {2053, Mode::answer}, {2087, Mode::refuse},
       {8443, Mode::nonHttp}}, "2053"},
      {"the default port wins and is not kept", {{443, Mode::answer}, {2053, Mode::silent}, {2087, Mode::silent},
       {8443, Mode::silent}}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sim.reset();
    sim.script({.path = "/v1/status", .status = 503, .body = R"({"error":"busy"})"});
    for (auto [port, mode] : c.modes) sim.behave(port, mode);
    // The probes' deadline far past the bound: the race ends at the answers, not at it.
    LiveClient live(30s);
    auto start = std::chrono::steady_clock::now();
    live.run(live.client->probeBasesIfNeeded());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(live.keychain.string(Key::apiPort), c.stored);
    EXPECT_LT(took, test::loadSlack);
    EXPECT_NE(live.client->notes().lastProbe, ApiClient::distantPast);
  }
  // What the probe sends: the version, platform, capabilities and language, no token, no proof.
  auto log = sim.requests();
  ASSERT_FALSE(log.empty());
  const auto& last = log.back();
  EXPECT_EQ(last["target"], "/v1/status?platform=linux");
  EXPECT_EQ(last["headers"]["x-wren-version"], "1.2.3");
  EXPECT_EQ(last["headers"]["x-wren-platform"], "linux");
  EXPECT_EQ(last["headers"]["x-wren-caps"], "entry_only,awg31,alt_profile,tickets");
  EXPECT_EQ(last["headers"]["accept"], "application/json");
  EXPECT_FALSE(last["headers"].contains("authorization"));
  EXPECT_FALSE(last["headers"].contains("x-wren-proof-signature"));
}

TEST(ApiClientService, NoPortAnsweringLeavesNothingAndTheNextProbeWaitsAMinute) {
  test::ServiceSimulator sim(atDeploymentAddress());
  for (int port : sim.ports()) sim.behave(port, Mode::silent);
  LiveClient live(300ms);
  auto start = std::chrono::steady_clock::now();
  live.run(live.client->probeBasesIfNeeded());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 300ms + test::loadSlack);
  EXPECT_FALSE(live.keychain.string(Key::apiPort));
  for (int port : sim.ports()) EXPECT_EQ(sim.connections(port), 1) << port;

  live.run(live.client->probeBasesIfNeeded());
  for (int port : sim.ports()) EXPECT_EQ(sim.connections(port), 1) << port;
  live.client->notes().lastProbe -= 61s;
  live.run(live.client->probeBasesIfNeeded());
  for (int port : sim.ports()) EXPECT_EQ(sim.connections(port), 2) << port;
}

TEST(ApiClientService, ASignedInStartSyncMakesOneRequestWhereTheGetsWouldMakeFive) {
  test::ServiceSimulator sim(atDeploymentAddress());
  auto session = sim.signIn();
  LiveClient live;
  live.keychain.set(std::optional<std::string>(session.accessToken), Key::accessToken);
  live.keychain.set(std::optional<std::string>(session.refreshToken), Key::refreshToken);
  // A remembered port: the requests of this test are the sync's alone, no probe among them.
  live.keychain.set(std::optional<std::string>("8443"), Key::apiPort);

  const std::vector<std::pair<std::string, bool>> sync{{"/v1/status?platform=linux", false},
                                                       {"/v1/locations", false},
                                                       {"/v1/account", true},
                                                       {"/v1/fleet", true},
                                                       {"/v1/edges", true}};
  std::vector<std::shared_ptr<test::Outcome<test::AnyJson>>> gets;
  for (const auto& [path, auth] : sync) {
    gets.push_back(live.spawn(live.client->get<test::AnyJson>(path, auth)));
  }
  live.drain();
  for (std::size_t i = 0; i < gets.size(); ++i) {
    SCOPED_TRACE(sync[i].first);
    ASSERT_TRUE(gets[i]->done);
    if (gets[i]->error) {
      try {
        std::rethrow_exception(gets[i]->error);
      } catch (const ApiError& e) {
        ADD_FAILURE() << e.code << ": " << e.message;
      }
    }
    EXPECT_TRUE(gets[i]->value);
    EXPECT_EQ(sim.hits(sync[i].first), 0);
  }
  EXPECT_EQ(sim.hits("/v1/start/me?platform=linux"), 1);
  EXPECT_EQ(sim.requests().size(), 1u);

  // The same GETs again within the bundle's minute: each goes to the service now, and they agree
  // with what the bundle gave.
  std::vector<std::shared_ptr<test::Outcome<test::AnyJson>>> again;
  for (const auto& [path, auth] : sync) {
    again.push_back(live.spawn(live.client->get<test::AnyJson>(path, auth)));
  }
  live.drain();
  for (std::size_t i = 0; i < again.size(); ++i) {
    SCOPED_TRACE(sync[i].first);
    ASSERT_TRUE(again[i]->value);
    EXPECT_EQ(sim.hits(sync[i].first), 1);
    if (sync[i].first != "/v1/status?platform=linux") {
      EXPECT_EQ(again[i]->value->value, gets[i]->value->value);
    }
  }
  EXPECT_EQ(sim.hits("/v1/start/me?platform=linux"), 1);
}

TEST(ApiClientService, TheAnsweringBaseUrlSetsTheRememberedPortAndAFailedOneReArmsTheProbe) {
  test::ServiceSimulator sim(atDeploymentAddress());
  sim.behave(2087, Mode::reset);
  LiveClient live;
  live.keychain.set(std::optional<std::string>("2087"), Key::apiPort);
  live.client->notes().lastProbe = live.clock.wallNow();
  auto reply = live.spawn(live.client->send<test::AnyJson>("GET", "/v1/locations", {}, false));
  live.drain();
  ASSERT_TRUE(reply->value);
  // 2087 first (remembered) and reset, then the base URL itself, which answered.
  EXPECT_EQ(sim.connections(2087), 1);
  EXPECT_EQ(sim.hits(443, "/v1/locations"), 1);
  EXPECT_FALSE(live.keychain.string(Key::apiPort));
  EXPECT_EQ(live.client->notes().lastProbe, ApiClient::distantPast);

  // With 443 refused too, the next request probes, and the port that answers it is kept.
  sim.behave(443, Mode::refuse);
  reply = live.spawn(live.client->send<test::AnyJson>("GET", "/v1/locations", {}, false));
  live.drain();
  ASSERT_TRUE(reply->value);
  auto kept = live.keychain.string(Key::apiPort);
  ASSERT_TRUE(kept);
  EXPECT_TRUE(*kept == "2053" || *kept == "8443") << *kept;
}

TEST(ApiClientService, ARememberedPortOrAStalledBaseMeansNoProbe) {
  test::ServiceSimulator sim(atDeploymentAddress());
  {
    LiveClient live;
    live.keychain.set(std::optional<std::string>("2087"), Key::apiPort);
    live.run(live.client->probeBasesIfNeeded());
    EXPECT_EQ(live.client->notes().lastProbe, ApiClient::distantPast);
    live.client->markCloudflareStalled(live.clock.wallNow());
    live.keychain.set(std::optional<std::string>("20x7"), Key::apiPort);  // reads as none
    live.run(live.client->probeBasesIfNeeded());
    EXPECT_EQ(live.client->notes().lastProbe, ApiClient::distantPast);
  }
  EXPECT_TRUE(sim.requests().empty());
}

TEST(ApiClientService, RememberedPortReadsDecimalTextOnly) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::int64_t> port;
  };
  const Case cases[] = {{std::nullopt, std::nullopt}, {"2087", 2087},       {"+8443", 8443},
                        {"-1", -1},                 {"", std::nullopt},    {"20 87", std::nullopt},
                        {"0x10", std::nullopt},     {"99999999999999999999", std::nullopt}};
  test::ApiClientRig rig;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("(none)"));
    rig.put(Key::apiPort, c.stored);
    EXPECT_EQ(rig.run(rig.client->rememberedPort()), c.port);
  }
  rig.run(rig.client->setRememberedPort(2053));
  EXPECT_EQ(rig.item(Key::apiPort), "2053");
  rig.run(rig.client->setRememberedPort(std::nullopt));
  EXPECT_FALSE(rig.item(Key::apiPort));
}

}  // namespace
}  // namespace apiClientServiceTest
}  // namespace wren
