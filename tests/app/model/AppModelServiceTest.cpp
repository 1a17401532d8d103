// The model over the real API client against the loopback service simulator, in real time: the
// model on its main executor (this thread), the client on its strand (a thread of its own), keychain
// work on the blocking pool. Start-up, a device-code sign-in approved by another device, its commit,
// and the sign-out that reaches the service.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <future>
#include <thread>

#include "ModelFakes.h"
#include "app/model/ApiClientPort.h"
#include "app/model/AppModel.h"
#include "core/api/ApiClient.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/SystemClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/settings/SettingsStore.h"
#include "support/IoRun.h"
#include "support/ServiceSimulator.h"
#include "support/core/ApiClientRig.h"

namespace wren::test {
namespace {

using namespace std::chrono_literals;

ServiceSimulator::Options atDeploymentAddress() {
  ServiceSimulator::Options o;
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  return o;
}

// One device: an API client on a thread of its own, as the app runs it, over its own stores.
struct Device {
  explicit Device(TestEnvironment& env, std::string name)
      : keychain(fileKeychain(dir, "test.wren." + name)), defaults(dir.path() / "defaults.json") {
    auto config = ApiClientRig::testConfig();
    config.baseURL = Deployment::compiled().apiBaseUrl;
    ApiClient::Seams seams;
    seams.netKey = [] { return std::string("wired"); };
    client = std::make_unique<ApiClient>(env.env, ctx.get_executor(), defaults, config, keychain, nullptr,
                                         std::move(seams));
    thread = std::thread([this] { ctx.run(); });
  }
  ~Device() {
    std::promise<void> stopped;
    boost::asio::co_spawn(client->executor(), client->stop(), [&](std::exception_ptr) { stopped.set_value(); });
    stopped.get_future().wait_for(30s);
    work.reset();
    ctx.stop();
    thread.join();
  }
  /// Runs `op` on the client's strand and waits for it here.
  void call(boost::asio::awaitable<void> op) {
    std::promise<void> result;
    boost::asio::co_spawn(client->executor(), std::move(op), [&](std::exception_ptr e) {
      if (e) {
        result.set_exception(e);
      } else {
        result.set_value();
      }
    });
    auto f = result.get_future();
    if (f.wait_for(30s) != std::future_status::ready) throw std::runtime_error("no answer");
    f.get();
  }

  TempDir dir;
  Keychain keychain;
  SettingsStore defaults;
  boost::asio::io_context ctx;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{ctx.get_executor()};
  std::unique_ptr<ApiClient> client;
  std::thread thread;
};

class AppModelService : public ::testing::Test {
 protected:
  AppModelService() : sim(atDeploymentAddress()) {}
  ~AppModelService() override {
    model.reset();
    runUntil(main, [] { return false; }, 100ms);
  }

  std::shared_ptr<AppModel> makeModel() {
    port = std::make_unique<ApiClientPort>(*device.client);
    model = AppModel::create(AppModel::Services{main.get_executor(), env.env, *port, tunnel, system, device.keychain,
                                                device.defaults, [this] { return tunnelUp; }});
    return model;
  }
  template <class T>
  T run(boost::asio::awaitable<T> op, std::chrono::milliseconds limit = 30s) {
    return runFor(main, std::move(op), limit);
  }

  ServiceSimulator sim;
  SystemClock clock;
  TestEnvironment env{clock};
  Device device{env, "model"};
  boost::asio::io_context main;
  FakeModelTunnel tunnel;
  FakeModelSystem system;
  bool tunnelUp = false;
  std::unique_ptr<ApiClientPort> port;
  std::shared_ptr<AppModel> model;
};

TEST_F(AppModelService, StartSignedOutWarmsARoadSyncsAndCachesThePublicLocations) {
  auto m = makeModel();
  run(m->start());
  EXPECT_FALSE(m->isSignedIn());
  EXPECT_GE(sim.hits("/v1/sessions/methods"), 1);
  EXPECT_NE(m->publicLocations(), AppModel::shippedLocations());
  EXPECT_TRUE(device.defaults.getData("public_locations_json")) << "the service's list is cached";
  EXPECT_TRUE(m->whoami()) << "who-am-I ran at the end";
  EXPECT_EQ(m->whoami()->ip, "192.0.2.44");
}

TEST_F(AppModelService, ADeviceCodeSignInIsCommittedAndTheSignOutReachesTheService) {
  auto m = makeModel();
  run(m->start());

  // This computer starts a link; a signed-in phone approves it.
  auto link = run(port->linkStart("ThinkPad X1 Carbon"));
  auto phoneSession = sim.signIn("phone@wren.test");
  Device phone(env, "phone");
  phone.keychain.set(std::optional<std::string>(phoneSession.accessToken), Keychain::Key::accessToken);
  phone.keychain.set(std::optional<std::string>(phoneSession.refreshToken), Keychain::Key::refreshToken);
  phone.call(phone.client->tvDecide(link.userCode, true));

  auto text = run(m->finishSignIn("browser", [&] { return port->linkRedeem(link.deviceCode); }));
  EXPECT_FALSE(text);
  EXPECT_TRUE(m->isSignedIn());
  EXPECT_EQ(m->account()->accountNumber, phoneSession.account);
  // The commit's forced sync brings the account's fleet; the selection lands on a usable server.
  ASSERT_TRUE(runUntil(main, [&] { return !m->fleet().empty() && !m->signInStep(); }, 10s));
  ASSERT_TRUE(m->selectedServerId());
  EXPECT_TRUE(m->selectedServer()->isOnline());
  EXPECT_EQ(device.defaults.getString("sign_in_method"), "browser");
  EXPECT_TRUE(device.keychain.data(Keychain::Key::fleetCache));

  // Sign out: durable when it returns, the service told within 3 s. The device has its key pair,
  // which the service is asked to forget.
  auto keys = m->tunnelKeys();
  auto logoutsBefore = sim.hits("/v1/sessions/logout");
  run(m->signOut());
  Keychain reopened = fileKeychain(device.dir, "test.wren.model");
  EXPECT_FALSE(reopened.data(Keychain::Key::accessToken));
  EXPECT_FALSE(reopened.data(Keychain::Key::refreshToken));
  EXPECT_FALSE(reopened.data(Keychain::Key::account));
  EXPECT_FALSE(reopened.data(Keychain::Key::fleetCache));
  EXPECT_FALSE(m->isSignedIn());
  EXPECT_TRUE(m->fleet().empty());
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(runUntil(main, [&] { return sim.hits("/v1/sessions/logout") > logoutsBefore; }, 5s));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
  run(m->waitForSignOut());
  EXPECT_EQ(sim.hits("/v1/devices/forget"), 1);
  EXPECT_EQ(device.keychain.string(Keychain::Key::tunnelPublicKey), keys.second)
      << "the service forgot the key: the pair stays";
}

}  // namespace
}  // namespace wren::test
