#pragma once
// One app model over fakes in virtual time, with a real keychain (file store) and a real settings
// file in a fresh directory. `make()` builds the model; tests may fill the stores first.

#include <boost/asio/io_context.hpp>

#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <type_traits>

#include "ModelFakes.h"
#include "app/model/AppModel.h"
#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/async/VirtualClock.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"

namespace wren {

/// Reads and sets the model's bookkeeping from tests.
struct AppModelTestAccess {
  static void setLastSync(AppModel& m, AppModel::WallTime t) { m.lastSync_ = t; }
  static std::size_t taskCount(const AppModel& m) { return m.tasks_.size(); }
  static const AppModel::IdSet& needsFreshPlan(const AppModel& m) { return m.needsFreshPlan_; }
  static void setNeedsFreshPlan(AppModel& m, AppModel::IdSet ids) { m.needsFreshPlan_ = std::move(ids); }
  static bool otherVpnOn(const AppModel& m) { return m.otherVpnOn_; }
  static bool syncLoopRunning(const AppModel& m) { return m.syncTimer_ && !m.syncTimer_.done(); }
  static bool backgroundScheduled(const AppModel& m) { return m.backgroundScheduled_; }

  // Protection, local sites, split tunnel, probing, auto-connect.
  static void setUnreachable(AppModel& m, const std::string& id, AppModel::WallTime at) { m.unreachable_[id] = at; }
  static void setAutoRun(AppModel& m, bool started, int hops) {
    m.autoStarted_ = started;
    m.autoHops_ = hops;
  }
  static bool autoStarted(const AppModel& m) { return m.autoStarted_; }
  static int autoHops(const AppModel& m) { return m.autoHops_; }
  static bool autoConnecting(const AppModel& m) { return m.autoConnecting_; }
  static void setLiveRoad(AppModel& m, std::optional<std::string> id) { m.liveRoadId_ = std::move(id); }
  static bool probeRunning(const AppModel& m) { return m.latencyProbeRunning_; }
  static const AppModel::Strings& skipAddresses(const AppModel& m) { return m.skipAddresses_; }
  static boost::asio::awaitable<void> prepareLocalSites(AppModel& m) { return m.prepareLocalSites(); }
  static boost::asio::awaitable<void> pushSkip(AppModel& m) { return m.pushSkip(); }
  // The connect road, registration, leases and the tunnel reactions.
  static bool connecting(const AppModel& m) { return m.connecting_; }
  static bool cancelStart(const AppModel& m) { return m.cancelStart_; }
  static const std::optional<AppModel::QueuedConnect>& queued(const AppModel& m) { return m.queuedConnect_; }
  static bool retryingKey(const AppModel& m) { return m.retryingKey_; }
  static void setRetryingKey(AppModel& m, bool on) { m.retryingKey_ = on; }
  static std::size_t provisioning(const AppModel& m) { return m.provisioning_.size(); }
  static const std::map<std::string, AppModel::WallTime>& unreachable(const AppModel& m) { return m.unreachable_; }
  static void setAutoStarted(AppModel& m, bool on) { m.autoStarted_ = on; }
  static bool pingRunning(const AppModel& m) { return m.tunnelPingTask_ && !m.tunnelPingTask_.done(); }
  static bool knockRunning(const AppModel& m) { return m.knockTask_ && !m.knockTask_.done(); }
  static const std::optional<std::string>& liveRoadId(const AppModel& m) { return m.liveRoadId_; }
  static boost::asio::awaitable<bool> adoptPendingKey(AppModel& m) { return m.adoptPendingKey(); }
  static boost::asio::awaitable<bool> handleRegistrationError(AppModel& m, ApiError e, FleetServer s) {
    return m.handleRegistrationError(std::move(e), std::move(s));
  }
  static TunnelPlan dialPlan(const AppModel& m, const TunnelPlan& plan) { return m.dialPlan(plan); }
  static boost::asio::awaitable<void> awaitLeaseWarm(AppModel& m, Clock::Duration limit) { return m.awaitLeaseWarm(limit); }
  static AppModel::WallTime lastLeaseWarm(const AppModel& m) { return m.lastLeaseWarm_; }
};

}  // namespace wren

namespace wren::test {

struct ModelRig {
  ModelRig()
      : keychain("wren-test", std::make_shared<FileSecretStore>(dir.path() / "secrets", "keychain.json",
                                                                [](std::string_view) {})),
        defaults(dir.path() / "config" / "defaults.json") {
    tunnel.journal = &api.calls;
    tunnel.clock = &clock;
  }

  std::shared_ptr<AppModel> make(AppModel::Timing timing = {}) {
    AppModel::Services services{io.get_executor(), env.env, api, tunnel, system, keychain, defaults,
                                [this] { return tunnelUp; }, nullptr, timing, latencyDial, resolveSites};
    services.wake = [this](TunnelPlan, std::optional<std::string>) -> boost::asio::awaitable<bool> {
      ++wakes;
      co_await clock.sleep(std::chrono::milliseconds(300));
      co_return wakeAnswer;
    };
    services.roundTrip = [this](std::string resolver, int, double) -> boost::asio::awaitable<std::optional<std::int64_t>> {
      roundTrips.push_back(resolver);
      co_await clock.sleep(roundTripDelay);
      co_return roundTripMs;
    };
    model = AppModel::create(std::move(services));
    return model;
  }
  /// Seams handed to the next `make`. Nothing leaves the machine: a direct latency probe fails at
  /// once and site names resolve to nothing, unless a test sets its own.
  static boost::asio::awaitable<bool> noConnect() { co_return false; }
  static boost::asio::awaitable<std::vector<std::string>> noAddresses() { co_return std::vector<std::string>{}; }
  LatencyProbe::Dial latencyDial = [](const std::string&, std::uint16_t) { return noConnect(); };
  std::function<boost::asio::awaitable<std::vector<std::string>>(std::vector<std::string>)> resolveSites =
      [](std::vector<std::string>) { return noAddresses(); };

  /// Runs `op` on the main executor to its end, moving virtual time as needed; a call away on the
  /// blocking pool is waited for in real time first (it is real work).
  template <class T>
  T run(boost::asio::awaitable<T> op, Clock::Duration limit = std::chrono::hours(48)) {
    struct Outcome {
      bool done = false;
      std::exception_ptr error;
      std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    auto outcome = std::make_shared<Outcome>();
    boost::asio::co_spawn(io, capture(std::move(op), outcome), [outcome](std::exception_ptr e) {
      outcome->done = true;
      outcome->error = e;
    });
    auto until = clock.monoNow() + limit;
    for (int idle = 0; !outcome->done;) {
      clock.runUntilIdle();
      if (outcome->done) break;
      if (env.blocking.inFlight() > 0) {
        if (++idle > 5000) throw std::runtime_error("a blocking call did not come back");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        continue;
      }
      // A call that came back between the poll and the count has its result queued, not run: run
      // it (as `settle` does) before taking the operation for one that waits only on time.
      clock.runUntilIdle();
      if (outcome->done) break;
      if (env.blocking.inFlight() > 0) continue;
      auto next = clock.nextDeadline();
      if (!next || *next > until) throw std::runtime_error("the operation hangs");
      clock.advance(*next - clock.monoNow());
    }
    if (outcome->error) std::rethrow_exception(outcome->error);
    if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
  }
  template <class T, class Outcome>
  static boost::asio::awaitable<void> capture(boost::asio::awaitable<T> op, std::shared_ptr<Outcome> o) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
    } else {
      o->value.emplace(co_await std::move(op));
    }
  }
  /// Runs what is ready without moving time, then lets the blocking pool's calls come back (as `run`
  /// does, up to 5 s of real time: a loaded machine may keep a pool thread from running that long).
  void settle() {
    for (int i = 0; i < 5000; ++i) {
      clock.runUntilIdle();
      if (env.blocking.inFlight() == 0) {
        clock.runUntilIdle();
        if (env.blocking.inFlight() == 0) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  /// Moves virtual time until nothing is left to wait for (or `limit` passed), the blocking pool's
  /// calls included.
  void quiet(Clock::Duration limit = std::chrono::minutes(1)) {
    auto until = clock.monoNow() + limit;
    for (int i = 0; i < 10000; ++i) {
      settle();
      auto next = clock.nextDeadline();
      if (!next || *next > until) return;
      clock.advance(*next - clock.monoNow());
    }
  }

  /// Moves virtual time until `done()` holds (checked whenever nothing is ready); false when nothing
  /// is left to wait for first.
  bool runUntil(const std::function<bool()>& done, Clock::Duration limit = std::chrono::hours(1)) {
    auto until = clock.monoNow() + limit;
    for (int i = 0; i < 100000; ++i) {
      settle();
      if (done()) return true;
      auto next = clock.nextDeadline();
      if (!next || *next > until) return false;
      clock.advance(*next - clock.monoNow());
    }
    return done();
  }

  ~ModelRig() {
    // The model's tasks end before the fakes they call go: a reaction still waiting (a who-am-I
    // retry after a disconnect) holds the model until it ends.
    model.reset();
    quiet(std::chrono::minutes(2));
  }

  static FleetServer server(std::string id, std::string status = "online", std::optional<std::int64_t> est = {}) {
    FleetServer s;
    s.id = id;
    s.name = "Server " + id;
    s.country = "LT";
    s.host = id + ".example.test";
    s.status = std::move(status);
    s.estMs = est;
    return s;
  }

  TempDir dir;
  boost::asio::io_context io;
  VirtualClock clock{io};
  TestEnvironment env{clock};
  FakeModelApi api{clock};
  FakeModelTunnel tunnel;
  FakeModelSystem system;
  Keychain keychain;
  SettingsStore defaults;
  bool tunnelUp = false;
  std::shared_ptr<AppModel> model;

  // The wake packets and the round trips through the tunnel.
  int wakes = 0;
  bool wakeAnswer = false;
  std::vector<std::string> roundTrips;
  Clock::Duration roundTripDelay = std::chrono::milliseconds(30);
  std::optional<std::int64_t> roundTripMs = 42;
};

/// Records every field an observer was told of, in order.
struct FieldLog final : AppModelObserver {
  std::vector<AppModel::Field> fields;
  void willChange(AppModel::Field field) override { fields.push_back(field); }
  std::size_t count(AppModel::Field f) const { return static_cast<std::size_t>(std::count(fields.begin(), fields.end(), f)); }
};

}  // namespace wren::test
