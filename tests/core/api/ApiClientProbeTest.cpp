// The base-port probe over real sockets on loopback: every candidate port at once, the first that
// answers remembered unless it is the default port, and at most one probe a minute.

#include "platform/async/SystemClock.h"
#include "platform/http/UrlSession.h"
#include "platform/settings/SettingsStore.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/core/ApiClientRig.h"

#include <boost/asio/co_spawn.hpp>
#include <gtest/gtest.h>

namespace wren {
namespace {

using Key = Keychain::Key;
using namespace std::chrono_literals;

// One client over a real clock, its base host mapped to `address`, trusting the test CA.
class ProbeRig {
 public:
  ProbeRig(const std::string& address, std::vector<std::int64_t> fallbackPorts, Clock::Duration timeout)
      : keychain(open(dir)), defaults(dir.path() / "defaults.json") {
    http::SessionConfig s;
    s.requestTimeout = 10s;
    s.resourceTimeout = 10s;
    s.additionalHeaders = {{"Accept", "application/json"}};
    s.trust = tls::TrustStore::make({test::testChain(test::KeyKind::p256).rootPem});
    s.resolve = {{"api.wren.test", address}};
    auto config = test::ApiClientRig::testConfig();
    config.fallbackPorts = std::move(fallbackPorts);
    ApiClient::Seams seams;
    seams.timing.probeTimeout = timeout;
    seams.netKey = [] { return std::string("wired"); };
    client = std::make_unique<ApiClient>(environment.env, ctx.get_executor(), defaults, config, keychain,
                                         std::make_shared<http::UrlSession>(std::move(s)), std::move(seams));
  }
  ~ProbeRig() { run(client->stop()); }

  void run(boost::asio::awaitable<void> op) {
    std::exception_ptr error;
    bool done = false;
    boost::asio::co_spawn(client->executor(), std::move(op), [&](std::exception_ptr e) {
      error = e;
      done = true;
    });
    ctx.restart();
    ctx.run_for(20s);
    EXPECT_TRUE(done);
    if (error) std::rethrow_exception(error);
  }

  static Keychain open(const test::TempDir& d) {
    Keychain::Options o;
    o.service = "test.wren.probe";
    o.directory = d.path() / "keychain";
    o.backend = Keychain::Backend::file;
    o.report = [](std::string_view) {};
    return Keychain::open(o);
  }

  boost::asio::io_context ctx;
  SystemClock clock;
  test::TestEnvironment environment{clock};
  test::TempDir dir;
  Keychain keychain;
  SettingsStore defaults;
  std::unique_ptr<ApiClient> client;
};

const test::TestChain& chain() { return test::testChain(test::KeyKind::p256); }

TEST(ApiClientProbe, TheFirstPortToAnswerIsRememberedUnlessItIsTheDefault) {
  test::BlackholeListener blackhole;
  test::ScriptedTlsServer refusing(chain(), "HTTP/1.1 503 Busy\r\nContent-Length: 0\r\n\r\n");
  test::NginxHost nginx(chain());
  struct Case {
    const char* name;
    std::string address;
    std::vector<std::int64_t> ports;
    std::optional<std::string> stored;
  };
  const Case cases[] = {
      // Nothing listens on 127.0.0.1:443 here; a blackholed port comes first and never answers.
      {"an error status on a fallback port wins", "127.0.0.1",
       {blackhole.port(), refusing.port(), test::closedPort()}, std::to_string(refusing.port())},
      {"the default port wins and is not stored", nginx.address(), {test::closedPort(), 8443}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProbeRig rig(c.address, c.ports, 3s);
    auto start = std::chrono::steady_clock::now();
    rig.run(rig.client->probeBasesIfNeeded());
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(rig.keychain.string(Key::apiPort), c.stored);
    // All ports at once: the blackholed port ahead of the winner did not hold the probe up.
    EXPECT_LT(took, 3s);
    EXPECT_NE(ApiClientTestAccess::lastProbe(*rig.client), ApiClient::distantPast);
  }
  ASSERT_EQ(refusing.requests().size(), 1u);
  const std::string head = refusing.requests()[0];
  EXPECT_NE(head.find("GET /v1/status?platform=linux HTTP/1.1"), std::string::npos) << head;
  for (auto header : {"X-Wren-Version: 1.2.3", "X-Wren-Platform: linux",
                      "X-Wren-Caps: entry_only,awg31,alt_profile,tickets", "Accept: application/json"}) {
    EXPECT_NE(head.find(header), std::string::npos) << header;
  }
  EXPECT_EQ(head.find("Authorization"), std::string::npos);
  EXPECT_EQ(head.find("X-Wren-Proof"), std::string::npos);
}

TEST(ApiClientProbe, NoAnswerLeavesNothingAndTheNextProbeWaitsAMinute) {
  test::ScriptedTlsServer silent(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  ProbeRig rig("127.0.0.1", {silent.port()}, 300ms);
  auto start = std::chrono::steady_clock::now();
  rig.run(rig.client->probeBasesIfNeeded());
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 300ms);
  EXPECT_LT(took, 3s);
  EXPECT_FALSE(rig.keychain.string(Key::apiPort));
  EXPECT_EQ(silent.requests().size(), 1u);

  rig.run(rig.client->probeBasesIfNeeded());
  EXPECT_EQ(silent.requests().size(), 1u);
  ApiClientTestAccess::lastProbe(*rig.client) -= 61s;
  rig.run(rig.client->probeBasesIfNeeded());
  EXPECT_EQ(silent.requests().size(), 2u);
}

TEST(ApiClientProbe, ARememberedPortOrAStalledBaseMeansNoProbe) {
  test::ScriptedTlsServer server(chain(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
  {
    ProbeRig rig("127.0.0.1", {server.port()}, 1s);
    rig.keychain.set(std::optional<std::string>("2087"), Key::apiPort);
    rig.run(rig.client->probeBasesIfNeeded());
    EXPECT_EQ(ApiClientTestAccess::lastProbe(*rig.client), ApiClient::distantPast);
    // Text that is not a number counts as no remembered port.
    rig.keychain.set(std::optional<std::string>("20x7"), Key::apiPort);
    rig.run(rig.client->probeBasesIfNeeded());
    EXPECT_EQ(rig.keychain.string(Key::apiPort), std::to_string(server.port()));
  }
  EXPECT_EQ(server.requests().size(), 1u);
  // The stall memory holds only for a client that owns its session (the given one here does not),
  // so this case runs without a network in virtual time.
  test::ApiClientRig owned;
  owned.client->markCloudflareStalled(owned.clock.wallNow());
  owned.run(owned.client->probeBasesIfNeeded());
  EXPECT_EQ(ApiClientTestAccess::lastProbe(*owned.client), ApiClient::distantPast);
}

TEST(ApiClientProbe, RememberedPortReadsDecimalTextOnly) {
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
}  // namespace wren
