// Start-up, activation and deactivation, the sync loop and the background refresh, the outcome the
// provider left and the report of the hop that worked.

#include "app/model/AppModel.h"

#include <boost/asio/this_coro.hpp>

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"

namespace wren {

namespace {

/// The background refresh repeats this often once scheduled.
constexpr auto backgroundInterval = std::chrono::hours(12);

}  // namespace

// Reads the keychain on the blocking pool and publishes only after resuming, so the worker never
// touches the model, just its own copy of the keychain handle.
boost::asio::awaitable<void> AppModel::restoreStored() {
  auto self = shared_from_this();
  struct Stored {
    Fleet fleet;
    bool exitHidden = false;
    bool hasConfig = false;
  };
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_] {
    Stored stored;
    if (auto data = k.data(Keychain::Key::fleetCache)) {
      try {
        // A cache that does not decode counts as an empty fleet, so a damaged entry cannot stop
        // the start.
        stored.fleet = json::decodeList<FleetServer>(std::string(data->begin(), data->end()));
      } catch (const std::exception&) {
        stored.fleet.clear();
      }
    }
    auto plan = SharedStore::loadPlan(k);
    // False when there is no plan, as well as when the plan's server is not hidden.
    stored.exitHidden = plan && plan->profile.server.isHidden();
    stored.hasConfig = plan.has_value();
    return stored;
  });
  Stored stored = co_await std::move(reading);
  // A fleet that arrived during the read is newer than the cache and is kept.
  if (fleet_.empty()) setFleet(std::move(stored.fleet));
  setExitHidden(stored.exitHidden);
  setHasConfig(stored.hasConfig);
}

// The order matters: the stored state and cached account are published first, since the sign-in
// checks below depend on the account. The sync comes before provisioning and auto-connect, so both
// work with what it has just published.
boost::asio::awaitable<void> AppModel::start() {
  auto self = shared_from_this();
  co_await restoreStored();
  setAccount(co_await api_.cachedAccount());
  if (isSignedIn()) {
    setShowWelcome(false);
  } else {
    warmRoadForSignIn();
  }
  co_await tunnel_.load();
  co_await consumePendingOutcome();
  co_await syncNow(true);
  if (isSignedIn()) {
    auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_] { return SharedStore::loadPlan(k).has_value(); });
    bool saved = co_await std::move(reading);
    // Sign-in is checked again because the account may have gone during the sync or the keychain
    // read. Only a signed-in user without a saved plan is provisioned here.
    if (!saved && isSignedIn()) co_await ensureProvisioned();
  }
  co_await autoConnectIfWanted();
  if (!tunnel_.state().isBusy()) co_await refreshWhoAmI(false);
}

boost::asio::awaitable<void> AppModel::becameActive() {
  auto self = shared_from_this();
  co_await consumePendingOutcome();
  startTunnelPing();
  // Spawned rather than awaited, so the steps below do not wait for the warming.
  spawn(warmTask(api_, true));
  co_await warmLeaseIfDue();
  // Not forced, so a return to the app shortly after the last sync skips it.
  co_await syncNow(false);
  co_await renewLeaseIfStale();
  // An empty label is passed on as no network at all, not as a network with an empty name.
  std::optional<std::string> network;
  if (!networkLabel_.empty()) network = networkLabel_;
  co_await api_.prepareKeyRotationIfDue(network, false, now());
  co_await reportWorkingHop();
  co_await autoConnectIfWanted();
  startTimers();
  if (!tunnel_.state().isBusy()) co_await refreshWhoAmI(false);
}

// Stops the foreground work, the ping and the sync loop. The background refresh takes over, but is
// scheduled only for a signed-in user.
void AppModel::becameInactive() {
  // The ping's last value stays shown.
  tunnelPingTask_.cancel();
  tunnelPingTask_ = {};
  syncTimer_.cancel();
  syncTimer_ = {};
  if (isSignedIn()) scheduleBackgroundRefresh();
}

// Takes the service interface alone and holds no reference to the model, so warming does not
// extend the model's life.
boost::asio::awaitable<void> AppModel::warmTask(ModelApi& api, bool prewarm) {
  if (prewarm) {
    co_await api.prewarmRoads();
  } else {
    co_await api.warmRoad(false);
  }
}

void AppModel::warmRoadForSignIn() { spawn(warmTask(api_, false)); }

void AppModel::startTimers() {
  // The old loop is cancelled first, so repeated activations leave one loop running, with its
  // period counted from the latest.
  syncTimer_.cancel();
  syncTimer_ = TaskHandle<void>::spawn(main_, syncLoop(weak_from_this(), clock_, timing_.syncPeriod));
}

// Holds the model weakly and locks it just for each sync, so a sleeping loop does not keep it
// alive. The clock and period are passed in because they are needed while no strong reference is
// held.
boost::asio::awaitable<void> AppModel::syncLoop(std::weak_ptr<AppModel> weak, Clock& clock, Clock::Duration period) {
  for (;;) {
    // A cancellation that arrived during the previous sync is noticed here, before another sleep
    // starts.
    auto cs = co_await boost::asio::this_coro::cancellation_state;
    if (cs.cancelled() != boost::asio::cancellation_type::none) co_return;
    bool cut = false;
    try {
      co_await clock.sleep(period);
    } catch (const boost::system::system_error&) {
      cut = true;
    }
    if (cut) {
      // A sleep cut short still lets this pass's sync run; the loop ends after it.
      co_await boost::asio::this_coro::reset_cancellation_state();
    }
    if (auto self = weak.lock()) co_await self->syncNow(false);
    if (cut) co_return;
  }
}

void AppModel::scheduleBackgroundRefresh() {
  // Later calls do nothing, so going inactive many times neither adds loops nor restarts the
  // interval.
  if (backgroundScheduled_) return;
  backgroundScheduled_ = true;
  backgroundTimer_ = TaskHandle<void>::spawn(main_, backgroundLoop(weak_from_this(), clock_));
}

// Sleeps before the first refresh, so that one comes a full interval after scheduling. The strong
// reference ends with each pass and is not held while sleeping.
boost::asio::awaitable<void> AppModel::backgroundLoop(std::weak_ptr<AppModel> weak, Clock& clock) {
  for (;;) {
    // A steady timer: it keeps its rhythm whatever the model does meanwhile.
    co_await clock.sleep(backgroundInterval);
    auto self = weak.lock();
    if (!self) co_return;
    co_await self->backgroundRefresh();
  }
}

// Signed out, a pass does nothing, but the loop goes on and a later sign-in is picked up by the
// next pass. The sync is forced, so the throttle cannot swallow it.
boost::asio::awaitable<void> AppModel::backgroundRefresh() {
  auto self = shared_from_this();
  if (!isSignedIn()) co_return;
  co_await syncNow(true);
  co_await renewLeaseIfStale();
}

boost::asio::awaitable<void> AppModel::syncTask(std::weak_ptr<AppModel> weak, bool force) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->syncNow(force);
}

boost::asio::awaitable<void> AppModel::consumePendingOutcome() {
  auto self = shared_from_this();
  const auto& pending = tunnel_.pendingOutcome();
  if (!pending) co_return;
  // `pending` refers to the tunnel's own value, so the kind is copied out before `consumeOutcome`
  // can reset it. An outcome of any kind is consumed, so it is handled once.
  auto kind = pending->kind;
  tunnel_.consumeOutcome();
  // This outcome makes the stored plans useless: they are cleared first, then the model shows no
  // configuration, and a forced sync asks the service for the current state.
  if (kind == SharedStore::Outcome::Kind::cutRemoved) {
    auto clearing = modeldetail::keychainWork(env_.blocking, [k = keychain_]() mutable { SharedStore::clearAllPlans(k); });
    co_await std::move(clearing);
    setHasConfig(false);
    spawn(syncTask(weak_from_this(), true));
  }
}

boost::asio::awaitable<void> AppModel::reportWorkingHop() {
  auto self = shared_from_this();
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_] { return SharedStore::loadLastHop(k); });
  auto record = co_await std::move(reading);
  if (!record) co_return;
  // Reports a record once, by its time: after one at 100, records at 100 or 90 are skipped and one
  // at 101 goes out.
  if (lastReportedHop_ && record->at.seconds <= *lastReportedHop_) co_return;
  // Set before the awaits below, so a second call that overlaps this one does not report the same
  // record.
  lastReportedHop_ = record->at.seconds;
  // A relay hop is reported by its endpoint and without a port. A direct hop's port is first
  // remembered on this device for its network and host, then reported.
  if (record->hop.isRelay) {
    co_await api_.portHint(std::nullopt, record->network, record->serverId, record->hop.endpoint());
  } else {
    auto remembering = modeldetail::keychainWork(
        env_.blocking, [k = keychain_, port = record->hop.port, network = record->network, host = record->hop.host,
                        at = now()]() mutable { PortMemory::remember(port, network, host, k, at); });
    co_await std::move(remembering);
    co_await api_.portHint(record->hop.port, record->network, record->serverId, std::nullopt);
  }
}

}  // namespace wren
