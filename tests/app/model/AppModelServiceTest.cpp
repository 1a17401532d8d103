// The model over the real API client against the loopback service simulator, in real time: the
// model on its main executor (this thread), the client on its strand (a thread of its own), keychain
// work on the blocking pool. Start-up, a device-code sign-in approved by another device, its commit,
// and the sign-out that reaches the service.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "ModelFakes.h"
#include "ModelRig.h"
#include "app/model/ApiClientPort.h"
#include "app/model/AppModel.h"
#include "app/model/TunnelControllerPort.h"
#include "app/tunnel/ReadySetupGate.h"
#include "app/tunnel/TunnelController.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/TaskHandle.h"
#include "platform/vpn/VpnServiceClient.h"
#include "support/VpnSimPeer.h"
#include "core/api/ApiClient.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/SystemClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/settings/SettingsStore.h"
#include "support/IoRun.h"
#include "support/ServiceSimulator.h"
#include "support/core/ApiClientRig.h"

namespace wren::test {
namespace appModelServiceTest {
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
  auto keys = run(m->tunnelKeys());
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

// The connect road end to end: the model over the real API client against the service simulator
// and over the real tunnel controller against the VPN-service simulator.
class AppModelConnectService : public AppModelService {
 protected:
  static TunnelController::Timing shortTiming() {
    TunnelController::Timing t;
    t.stopPause = 20ms;
    t.settlePause = 20ms;
    t.walkPoll = 30ms;
    t.switchGrace = 150ms;
    t.messageDeadline = 2s;
    t.pollDeadline = 500ms;
    return t;
  }
  static VpnServiceClient::Options clientOptions(const VpnSimPeer& sim) {
    VpnServiceClient::Options o;
    o.socketPath = sim.socketPath();
    o.requestTimeout = 2s;
    return o;
  }
  static Keychain sharedKeychain(const VpnSimPeer& sim) {
    Keychain::Options o;
    o.service = VpnSimPeer::keychainService();
    o.directory = sim.keychainDir();
    o.backend = Keychain::Backend::file;
    return Keychain::open(o);
  }

  ~AppModelConnectService() override {
    // Reactions still running hold the model; it must be gone before the controller goes.
    std::weak_ptr<AppModel> gone = model;
    model.reset();
    runUntil(main, [&] { return gone.expired(); }, 10s);
    runFor(main, controller.shutdown());
  }

  std::shared_ptr<AppModel> makeConnectedModel() {
    port = std::make_unique<ApiClientPort>(*device.client);
    AppModel::Timing timing;
    timing.skipPushDelay = 50ms;
    model = AppModel::create(AppModel::Services{main.get_executor(), env.env, *port, controllerPort, system,
                                                device.keychain, device.defaults, [this] { return flag.isUp(); },
                                                nullptr, timing});
    return model;
  }
  // A device signed in to the simulator as `email`, the disclosure accepted: the model over it, its
  // account read, started.
  std::shared_ptr<AppModel> startSignedIn(const std::string& email) {
    auto session = sim.signIn(email);
    device.keychain.set(std::optional<std::string>(session.accessToken), Keychain::Key::accessToken);
    device.keychain.set(std::optional<std::string>(session.refreshToken), Keychain::Key::refreshToken);
    device.defaults.set("disclosure_accepted", true);
    auto m = makeConnectedModel();
    run(port->account());
    run(m->start());
    return m;
  }
  bool waitFor(TunnelState::Kind kind, std::chrono::milliseconds bound = 5s) {
    return runUntil(main, [&] { return controller.state().is(kind); }, bound);
  }

  VpnSimPeer vpn{VpnSimPeer::Options{.commands = {"connect-after 0.03", "stop-delay 0.03"}}};
  Keychain vpnKeychain = sharedKeychain(vpn);
  VpnServiceClient service{main.get_executor(), clock, clientOptions(vpn)};
  TunnelFlag flag;
  ReadySetupGate gate;
  BlockingPool pool{1};
  TunnelController controller{main.get_executor(), clock, pool, service, vpnKeychain, flag, gate,
                              "test.wren.local.tunnel", shortTiming()};
  TunnelControllerPort controllerPort{controller};
};

TEST_F(AppModelConnectService, SignInConnectSwitchPauseDisconnectAndACachedSecondConnect) {
  using K = TunnelState::Kind;
  // Start-up: signed in without a plan, so the device registers on the selected location.
  auto m = startSignedIn("road@wren.test");
  ASSERT_TRUE(m->isSignedIn());
  ASSERT_GE(m->fleet().size(), 2u);
  EXPECT_EQ(sim.hits("/v1/devices"), 1);
  auto active = SharedStore::loadPlan(device.keychain);
  ASSERT_TRUE(active);
  ASSERT_TRUE(m->selectedServer());
  EXPECT_EQ(active->profile.server.id, m->selectedServer()->id);
  EXPECT_EQ(active->privateKey, run(m->tunnelKeys()).first);
  EXPECT_FALSE(m->setupFailed());

  // Connect: the cached plan goes to the controller without another registration.
  run(m->connect(std::nullopt));
  ASSERT_TRUE(waitFor(K::connected));
  EXPECT_EQ(sim.hits("/v1/devices"), 1);
  EXPECT_EQ(vpn.command("starts"), "1");
  EXPECT_EQ(vpn.command("options"), "keys plan,source");
  EXPECT_FALSE(device.defaults.getBool("user_turned_off").value_or(true));
  EXPECT_TRUE(SharedStore::loadSkip(device.keychain));
  // Once up, the other locations are registered in one batch.
  ASSERT_TRUE(runUntil(main, [&] { return sim.hits("/v1/devices/batch") == 1; }, 5s));
  std::string other;
  for (const auto& s : m->fleet()) {
    if (s.isOnline() && s.id != m->selectedServer()->id) other = s.id;
  }
  ASSERT_FALSE(other.empty());
  ASSERT_TRUE(runUntil(main, [&] { return SharedStore::cachedPlan(other, device.keychain).has_value(); }, 5s));

  // Switch: the batch's plan is dialled; the tunnel moves in place.
  const std::string first = m->selectedServer()->id;
  run(m->select(other));
  EXPECT_EQ(m->selectedServerId(), other);
  ASSERT_TRUE(waitFor(K::connected));
  EXPECT_EQ(SharedStore::loadPlan(device.keychain)->profile.server.id, other);
  EXPECT_EQ(sim.hits("/v1/devices"), 1);
  EXPECT_FALSE(m->switchingTo());

  // Pause and resume.
  ASSERT_TRUE(m->canPause());
  run(m->pause(5));
  ASSERT_TRUE(m->pausedUntil());
  ASSERT_TRUE(waitFor(K::disconnected));
  run(m->resume());
  ASSERT_TRUE(waitFor(K::connected));
  EXPECT_FALSE(m->pausedUntil());

  // Disconnect, then connect again: the cached plan, no registration.
  run(m->disconnect());
  ASSERT_TRUE(waitFor(K::disconnected));
  EXPECT_TRUE(device.defaults.getBool("user_turned_off").value_or(false));
  int starts = std::stoi(vpn.command("starts"));
  run(m->connect(std::nullopt));
  ASSERT_TRUE(waitFor(K::connected));
  EXPECT_EQ(std::stoi(vpn.command("starts")), starts + 1);
  EXPECT_EQ(sim.hits("/v1/devices"), 1) << "the second connect dialled the cached plan";
  run(m->disconnect());
  ASSERT_TRUE(waitFor(K::disconnected));
  // Every message the VPN service was sent is one the provider knows; the location switch was one
  // message, the controller then following the walk, and the connected tunnel's last hop was pulled.
  auto words = vpn.command("messages");
  ASSERT_EQ(words.rfind("words ", 0), 0u) << words;
  std::vector<std::string> sent;
  for (std::size_t at = 6; at <= words.size();) {
    auto comma = words.find(',', at);
    if (comma == std::string::npos) comma = words.size();
    sent.push_back(words.substr(at, comma - at));
    at = comma + 1;
  }
  const std::set<std::string> known{"switch", "walking", "phase", "runtime", "lasthop", "probe", "pause", "paused",
                                    "skip", "resume"};
  for (const auto& w : sent) EXPECT_TRUE(known.count(w)) << "an unknown message: " << w;
  EXPECT_EQ(std::count(sent.begin(), sent.end(), "switch"), 1);
  auto switched = std::find(sent.begin(), sent.end(), "switch");
  EXPECT_NE(std::find(switched, sent.end(), "walking"), sent.end()) << "the walk was followed after the switch";
  EXPECT_GE(std::count(sent.begin(), sent.end(), "lasthop"), 1);

  // What the device keeps after the run, signed in and disconnected.
  auto keys = run(m->tunnelKeys());
  active = SharedStore::loadPlan(device.keychain);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->profile.server.id, other) << "the last dialled plan is the active one";
  for (const auto& id : {first, other}) {
    SCOPED_TRACE(id);
    auto cachedPlan = SharedStore::cachedPlan(id, device.keychain);
    ASSERT_TRUE(cachedPlan);
    EXPECT_EQ(cachedPlan->privateKey, keys.first);
  }
  for (Keychain::Key k : {Keychain::Key::accessToken, Keychain::Key::refreshToken, Keychain::Key::account,
                          Keychain::Key::tunnelPrivateKey, Keychain::Key::tunnelPublicKey, Keychain::Key::fleetCache,
                          Keychain::Key::skipVPN}) {
    EXPECT_TRUE(device.keychain.data(k)) << k.rawValue();
  }
  EXPECT_EQ(device.keychain.string(Keychain::Key::tunnelPublicKey), keys.second);
  EXPECT_EQ(device.defaults.getString("selected_server"), other);
  EXPECT_EQ(device.defaults.getBool("user_turned_off"), true);
  EXPECT_EQ(device.defaults.getBool("first_connect_counted"), true);
  EXPECT_EQ(device.defaults.getBool("disclosure_accepted"), true);
  // The secrets stay in their own items: never in the settings file, never in the store shared
  // with the VPN service, never in another item of the device's own.
  std::vector<std::pair<Keychain::Key, std::string>> secrets;
  for (Keychain::Key k : {Keychain::Key::accessToken, Keychain::Key::refreshToken, Keychain::Key::tunnelPrivateKey}) {
    auto value = device.keychain.string(k);
    ASSERT_TRUE(value && value->size() >= 16) << k.rawValue();
    secrets.emplace_back(k, *value);
  }
  std::ifstream file(device.dir.path() / "defaults.json");
  std::string settingsText((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(settingsText.empty());
  for (const auto& [key, value] : secrets) {
    SCOPED_TRACE(key.rawValue());
    EXPECT_EQ(settingsText.find(value), std::string::npos) << "in the settings file";
    for (auto k : Keychain::Key::allCases) {
      if (auto shared = vpnKeychain.string(k)) {
        EXPECT_EQ(shared->find(value), std::string::npos) << "shared: " << k.rawValue();
      }
      if (k == key) continue;
      // A plan carries the device's private key to the provider; nothing else holds a secret.
      bool plan = k == Keychain::Key::profile || k == Keychain::Key::planCache;
      if (plan && key == Keychain::Key::tunnelPrivateKey) continue;
      if (auto own = device.keychain.string(k)) {
        EXPECT_EQ(own->find(value), std::string::npos) << "own: " << k.rawValue();
      }
    }
  }
}


// The user's last word: a turn-off at any step of a connect, a location switch or the end of a
// pause leaves the tunnel off, and nothing the operation still had in hand turns it back on.
TEST_F(AppModelConnectService, ATurnOffAtAnyStepOfAConnectSwitchOrResumeIsNeverUndone) {
  using K = TunnelState::Kind;
  enum class Op { connect, switchByRestart, switchUnanswered, resume };
  enum class Step { roadBegun, oldTunnelStopping, providerStarting, switchAsked };
  struct Row {
    const char* name;
    Op op;
    Step step;
  };
  const std::vector<Row> rows = {
      {"connect, as the road begins", Op::connect, Step::roadBegun},
      {"connect, while the provider starts", Op::connect, Step::providerStarting},
      {"switch, as the road begins", Op::switchByRestart, Step::roadBegun},
      {"switch, while the old tunnel stops", Op::switchByRestart, Step::oldTunnelStopping},
      {"switch, while the new provider starts", Op::switchByRestart, Step::providerStarting},
      {"switch, while the provider keeps the switch unanswered", Op::switchUnanswered, Step::switchAsked},
      {"resume after a pause, as the road begins", Op::resume, Step::roadBegun},
      {"resume after a pause, while the provider starts", Op::resume, Step::providerStarting},
  };

  auto m = startSignedIn("last-word@wren.test");
  ASSERT_TRUE(m->isSignedIn());
  // Once connected, every other location gets its plan: a switch dials at once.
  run(m->connect(std::nullopt));
  ASSERT_TRUE(waitFor(K::connected));
  ASSERT_TRUE(runUntil(main, [&] { return sim.hits("/v1/devices/batch") == 1; }, 5s));
  std::vector<std::string> ids;
  for (const auto& s : m->fleet()) {
    if (s.isOnline()) ids.push_back(s.id);
  }
  ASSERT_GE(ids.size(), 2u);
  ASSERT_TRUE(runUntil(main, [&] {
    return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
      return SharedStore::cachedPlan(id, device.keychain).has_value();
    });
  }, 5s));
  auto roadRunning = [&] { return AppModelTestAccess::connecting(*m); };
  auto starts = [&] { return std::stoi(vpn.command("starts")); };

  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Where the operation starts from: connected for a switch, paused for a resume, off for a connect.
    if (!controller.state().is(K::connected)) {
      run(m->connect(std::nullopt));
      ASSERT_TRUE(waitFor(K::connected));
    }
    if (row.op == Op::connect) {
      run(m->disconnect());
      ASSERT_TRUE(waitFor(K::disconnected));
    }
    if (row.op == Op::resume) {
      run(m->pause(5));
      ASSERT_TRUE(waitFor(K::disconnected));
      ASSERT_TRUE(m->pausedUntil());
    }
    ASSERT_TRUE(runUntil(main, [&] { return !roadRunning(); }, 5s));
    // Slow enough steps to be caught in.
    vpn.command("stop-delay 0.4");
    vpn.command("connect-after 0.4");
    vpn.command(row.op == Op::switchUnanswered ? "ignore switch" : "reply switch no");

    const std::string other = ids[0] == m->selectedServerId() ? ids[1] : ids[0];
    TaskHandle<void> operation;
    switch (row.op) {
      case Op::connect: operation = TaskHandle<void>::spawn(main.get_executor(), m->connect(std::nullopt)); break;
      case Op::switchByRestart:
      case Op::switchUnanswered: operation = TaskHandle<void>::spawn(main.get_executor(), m->select(other)); break;
      case Op::resume: operation = TaskHandle<void>::spawn(main.get_executor(), m->resume()); break;
    }
    const auto began = std::chrono::steady_clock::now();
    bool reached = false;
    switch (row.step) {
      case Step::roadBegun: reached = runUntil(main, roadRunning, 2s); break;
      case Step::oldTunnelStopping:
        reached = runUntil(main, [&] { return roadRunning() && controller.state().is(K::disconnecting); }, 3s);
        break;
      case Step::providerStarting:
        reached = runUntil(main, [&] { return roadRunning() && controller.state().is(K::connecting); }, 3s);
        break;
      case Step::switchAsked:
        // The switch is in the provider's hands a moment after the road began; it never answers.
        reached = runUntil(main, [&] {
          return roadRunning() && std::chrono::steady_clock::now() - began > 300ms;
        }, 3s);
        break;
    }
    ASSERT_TRUE(reached) << "the step was not reached";
    run(m->disconnect());
    const int startsAtOff = starts();

    // The operation ends, and the tunnel is off ...
    ASSERT_TRUE(runUntil(main, [&] { return !roadRunning() && controller.state().is(K::disconnected); }, 10s))
        << "state " << static_cast<int>(controller.state().kind) << " " << controller.state().message;
    // ... and stays off. The road ends only after the controller's connect has returned, so what
    // could still turn it on is a reaction of the model: give those a moment.
    runUntil(main, [] { return false; }, 500ms);
    EXPECT_TRUE(controller.state().is(K::disconnected)) << static_cast<int>(controller.state().kind);
    EXPECT_EQ(starts(), startsAtOff) << "nothing started after the turn-off";
    EXPECT_FALSE(flag.isUp());
    EXPECT_EQ(m->shownState().kind, K::disconnected);
    EXPECT_FALSE(m->switchingTo());
    EXPECT_FALSE(m->pausedUntil());
    EXPECT_TRUE(device.defaults.getBool("user_turned_off").value_or(false));
    EXPECT_TRUE(runUntil(main, [&] { return operation.done(); }, 5s)) << "the operation in flight ended";

    vpn.command("stop-delay 0.03");
    vpn.command("connect-after 0.03");
    vpn.command("default switch");
  }
}

}  // namespace
}  // namespace appModelServiceTest
}  // namespace wren::test
