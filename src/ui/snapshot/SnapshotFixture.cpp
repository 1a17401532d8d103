/*
 * Builds a signed-in app model and its adapter for pictures, on services that reach no network and
 * a clock that stands at a chosen moment. The constructor creates the model, lets its start-up
 * work finish, applies the scene and only then attaches the adapter. Nothing here runs the
 * io_context on a thread of its own: queued work moves on when `settle()` drives the clock, so
 * code that starts asynchronous work on the model must call it before reading the result.
 */
#include "ui/snapshot/SnapshotFixture.h"

#include <chrono>
#include <thread>

#include "app/model/AppModel.h"
#include "app/model/AppModelScenes.h"
#include "app/model/ModelApi.h"
#include "app/model/ModelSystem.h"
#include "app/model/ModelTunnel.h"
#include "core/api/ApiError.h"
#include "core/env/Environment.h"
#include "core/roads/PinRefusals.h"
#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/VirtualClock.h"
#include "platform/net/PathMonitor.h"
#include "platform/net/Resolver.h"
#include "platform/random/OpenSslRandom.h"
#include "platform/settings/SettingsStore.h"
#include "ui/adapter/ModelAdapter.h"

namespace wren::ui::Snapshot {

namespace {

using boost::asio::awaitable;

// Being noreturn, this lets the API methods below do without a return statement. Those methods
// contain no co_return or co_await, so they are plain functions, not coroutines: `status()` throws
// at the call itself, before an awaitable exists. The methods that do use co_return run their body
// only when awaited. Adding a co_return to a throwing method would move its exception to the
// await.
[[noreturn]] void unreachable() { throw ApiError(0, "offline", "The snapshot model reaches no service."); }

// An API that no road reaches: every call fails as a network failure would, and the calls that
// never throw answer nothing.
class OfflineApi final : public ModelApi {
 public:
  awaitable<std::optional<Account>> cachedAccount() override { co_return std::nullopt; }
  awaitable<void> warmRoad(bool) override { co_return; }
  awaitable<void> prewarmRoads() override { co_return; }
  awaitable<void> warmBackup(WallTime) override { co_return; }
  void funnel(std::string_view) override {}
  std::optional<std::string> accessGroup() const override { return std::nullopt; }
  awaitable<PlatformStatus> status() override { unreachable(); }
  awaitable<SignInMethods> methods() override { unreachable(); }
  awaitable<Account> account() override { unreachable(); }
  awaitable<std::vector<FleetServer>> fleet() override { unreachable(); }
  awaitable<std::vector<PublicLocation>> locations() override { unreachable(); }
  awaitable<WhoAmI> whoami(bool) override { unreachable(); }
  awaitable<Account> setDnsBlocking(bool) override { unreachable(); }
  awaitable<LocalSites::List> localRoutes(std::string) override { unreachable(); }
  awaitable<DeviceProfile> registerDevice(std::string, std::string, std::string, std::optional<std::string>) override {
    unreachable();
  }
  awaitable<std::map<std::string, DeviceProfile>> registerBatch(std::string, std::string,
                                                                std::optional<std::string>) override {
    unreachable();
  }
  awaitable<void> renewLease(std::string) override { unreachable(); }
  awaitable<DeviceSlots> devices(std::string) override { unreachable(); }
  awaitable<void> replaceDevice(std::int64_t, std::string) override { unreachable(); }
  awaitable<void> signOutOtherDevices(std::string) override { unreachable(); }
  awaitable<void> abortRotation(std::string, std::string) override { unreachable(); }
  awaitable<void> portHint(std::optional<std::int64_t>, std::optional<std::string>, std::optional<std::string>,
                           std::optional<std::string>) override {
    co_return;
  }
  awaitable<bool> prepareKeyRotationIfDue(std::optional<std::string>, bool, WallTime) override { co_return false; }
  awaitable<JSONValue::Object> firstLocationBody(std::string, std::optional<std::string>, std::optional<std::string>,
                                                 std::optional<std::string>, std::string,
                                                 std::optional<std::string>) override {
    unreachable();
  }
  awaitable<Account> signInApple(std::string, std::optional<std::string>, std::optional<std::string>,
                                 std::optional<JSONValue::Object>) override {
    unreachable();
  }
  awaitable<Account> signInGoogle(std::string, std::optional<JSONValue::Object>) override { unreachable(); }
  awaitable<void> emailStart(std::string) override { unreachable(); }
  awaitable<Account> emailVerify(std::string, std::string, std::optional<JSONValue::Object>) override {
    unreachable();
  }
  awaitable<LinkStarted> linkStart(std::string) override { unreachable(); }
  awaitable<std::string> linkPoll(std::string) override { unreachable(); }
  awaitable<Account> linkRedeem(std::string) override { unreachable(); }
  // Completes quietly even though `linkStart` throws, so clean-up after a failed start does not
  // raise a second error.
  awaitable<void> linkCancel(std::string) override { co_return; }
  awaitable<std::optional<SignInDevice>> takeSignInDevice() override { co_return std::nullopt; }
  awaitable<std::optional<std::vector<FleetServer>>> takeSignInFleet() override { co_return std::nullopt; }
  awaitable<bool> recordAttribution(std::string) override { co_return false; }
  awaitable<bool> signOutNow(std::optional<std::string>) override { co_return false; }
  awaitable<bool> signOutWith(std::optional<std::string>, std::optional<std::string>,
                              std::optional<std::string>) override {
    co_return false;
  }
  awaitable<void> deleteAccount() override { unreachable(); }
};

// A tunnel that is off and stays off.
class StillTunnel final : public ModelTunnel {
 public:
  const TunnelState& state() const override { return state_; }
  std::optional<WallTime> connectedSince() const override { return std::nullopt; }
  const std::optional<SharedStore::Outcome>& pendingOutcome() const override { return outcome_; }
  bool permissionRefused() const override { return false; }
  // The callback is dropped, not stored: `state_` never changes, so there would be nothing to
  // report.
  void onChange(std::function<void()>) override {}
  awaitable<void> load() override { co_return; }
  // Completes without touching `state_`, so a connect request leaves the tunnel reading as
  // disconnected.
  awaitable<void> connect(const TunnelPlan&, bool, bool, bool) override { co_return; }
  void disconnect() override {}
  void consumeOutcome() override {}
  awaitable<void> updateRules(bool, bool, bool, std::string) override { co_return; }
  awaitable<void> removeConfiguration() override { co_return; }
  awaitable<void> applySkip(const SkipUpdate&) override { co_return; }
  awaitable<std::optional<std::string>> fetchPhase() override { co_return std::nullopt; }
  awaitable<std::optional<Counters>> fetchCounters() override { co_return std::nullopt; }
  awaitable<void> pullLastHop() override { co_return; }
  awaitable<std::optional<std::optional<std::int64_t>>> probeOutside(
      const std::vector<LatencySignal::Candidate>&) override {
    // This empties the outer optional, so the answer is missing as a whole, which differs from a
    // present answer holding an empty inner value.
    co_return std::nullopt;
  }

 private:
  // `state()` and `pendingOutcome()` return references, so both values have to be members that
  // live as long as the tunnel.
  TunnelState state_ = TunnelState::of(TunnelState::Kind::disconnected);
  std::optional<SharedStore::Outcome> outcome_;
};

// A desktop on which nothing happens: the tool sets the appearance itself.
class QuietSystem final : public ModelSystem {
 public:
  void applyAppearance(ModelAppearance) override {}
  bool setupReady() const override { return true; }
  std::string deviceLabel() const override { return "Workstation"; }
  bool removeAutostartEntry() override { return true; }
  bool relaunch() override { return false; }
  // Does nothing, so a quit asked for by the model cannot end the process that is drawing the
  // picture.
  void quit() override {}
};

// A network path that never changes.
class StillPath final : public net::PathMonitor {
 public:
  // Reports the current path once, before `start` returns, and does not keep the handler; that is
  // why `cancel` has nothing to undo.
  void start(Handler handler) override { handler(current()); }
  void cancel() override {}
  net::NetworkPath current() override { return {}; }
};

boost::asio::awaitable<bool> noAnswer() { co_return false; }
boost::asio::awaitable<std::vector<std::string>> noAddresses() { co_return std::vector<std::string>{}; }

}  // namespace

// Owns everything the model runs on. Declaration order matters: members are built from top to
// bottom, so `io` precedes the clock that takes it, and the clock, random source, path, resolver,
// pin refusals and pool precede `env`, which is constructed from them. Destruction runs the other
// way, so the adapter and model go before the services they were given, and `io` goes last.
struct Fixture::Parts {
  // Secrets and settings are kept in files under `work`, so fixtures given separate directories do
  // not share them. The store's text callback discards what it receives.
  explicit Parts(const std::filesystem::path& work)
      : keychain("wren-snapshot", std::make_shared<FileSecretStore>(work / "secrets", "keychain.json",
                                                                    [](std::string_view) {})),
        defaults(work / "config" / "defaults.json") {}

  boost::asio::io_context io;
  // 2026-01-15 10:30 UTC: every picture shows the same moment.
  VirtualClock clock{io, VirtualClock::WallTime{std::chrono::seconds(1768473000)}};
  OpenSslRandom random;
  StillPath path;
  net::Resolver resolver;
  PinRefusals pinRefusals;
  BlockingPool blocking{1};
  Environment env{clock, random, path, resolver, pinRefusals, blocking};
  OfflineApi api;
  StillTunnel tunnel;
  QuietSystem system;
  Keychain keychain;
  SettingsStore defaults;
  std::shared_ptr<AppModel> model;
  std::unique_ptr<ModelAdapter> adapter;
};

Fixture::Fixture(const std::filesystem::path& work) : parts_(std::make_unique<Parts>(work)) {
  Parts& p = *parts_;
  AppModel::Services services{p.io.get_executor(), p.env, p.api, p.tunnel, p.system, p.keychain, p.defaults,
                              [] { return false; }};
  // Latency dials and site lookups are separate hooks, not part of `OfflineApi`, so they need
  // their own answers to keep the model off the network.
  services.latencyDial = [](const std::string&, std::uint16_t) { return noAnswer(); };
  services.resolveSites = [](std::vector<std::string>) { return noAddresses(); };
  p.model = AppModel::create(std::move(services));
  // Start-up work must finish before the scene is applied; a stored value arriving later could
  // otherwise overwrite part of the scene.
  settle();
  AppModelScenes::apply(*p.model, ModelScene::signedIn);
  p.adapter = std::make_unique<ModelAdapter>(p.model, p.io.get_executor());
  // Lets work queued by the scene and the new adapter finish, so that the first picture sees a
  // model at rest.
  settle();
}

// The adapter was handed the model's shared pointer, so it is released first. The last `settle()`
// then runs what is still queued while the clock, pool and services exist; `parts_` is destroyed
// only after this body ends.
Fixture::~Fixture() {
  Parts& p = *parts_;
  p.adapter.reset();
  p.model.reset();
  settle();
}

// Both references are valid only while the fixture lives.
AppModel& Fixture::model() { return *parts_->model; }
ModelAdapter& Fixture::adapter() { return *parts_->adapter; }

void Fixture::settle() {
  // Keychain reads come back from the blocking pool; give them a moment, never more than a second.
  for (int i = 0; i < 1000; ++i) {
    // The clock runs before the count is checked, because running queued work can itself start a
    // job on the pool.
    parts_->clock.runUntilIdle();
    if (parts_->blocking.inFlight() == 0) break;
    // A real sleep is needed, since pool threads work in real time, not on the virtual clock. With
    // a job of about 3 ms the loop makes a few passes and leaves. If work is still in flight after
    // 1000 passes, it ends without an error and the caller goes on with what has arrived.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A job may finish between the last clock run and the check that finds the pool empty; this run
  // delivers what it queued.
  parts_->clock.runUntilIdle();
}

}  // namespace wren::ui::Snapshot
