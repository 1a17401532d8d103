// Registration of this device on a server and the tunnel plans it yields, the table of the
// service's registration refusals, and the adoption of a rotated key.

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/geo/CountryName.h"
#include "core/keys/KeyRotation.h"
#include "core/keys/KeyRotationService.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/RelayMemory.h"
#include "core/tunnel/SharedStore.h"
#include "core/tunnel/StallMemory.h"
#include "core/text/TextLookup.h"
#include "platform/async/Aborted.h"

namespace wren {

namespace {

// The service's side of a dropped pending key; a plain coroutine, so that it owns its arguments.
boost::asio::awaitable<void> abortTold(ModelApi& api, std::string current, std::string dropped) {
  // The spawned task may outlive the caller's frame, so both keys are held by value here and moved
  // into the request.
  co_await api.abortRotation(std::move(current), std::move(dropped));
}

}  // namespace

// Looks up what was remembered for this pair of network label and server, then hands it to the
// plan together with the profile and key. It is called from closures on the blocking pool that do
// not hold the model, which is why the label, packet size, keychain and time come in as arguments.
TunnelPlan AppModel::planFor(const DeviceProfile& profile, const std::string& privateKey, const std::string& network,
                             std::int64_t mtu, ReferenceDate fetchedAt, const Keychain& keychain, WallTime now) {
  std::string host = profile.server.memoryKey();
  TunnelPlan::Memories memories;
  memories.rememberedPort = PortMemory::port(network, host, keychain, now);
  memories.chosenPort = chosenPort;
  memories.rememberedRelay = RelayMemory::relay(network, host, keychain, now);
  memories.mtu = mtu;
  memories.stalled = StallMemory::stalled(network, host, keychain, now);
  return TunnelPlan(profile, privateKey, network, fetchedAt, memories);
}

// Gets a plan for the selected server, or failing that for the first online one in fleet order,
// and makes it the active plan if there is none yet. It does nothing when signed out or when no
// server can be found. A failure ends as setup failed unless handleRegistrationError dealt with
// it.
boost::asio::awaitable<void> AppModel::ensureProvisioned() {
  auto self = shared_from_this();
  if (!isSignedIn()) co_return;
  auto server = selectedServer();
  if (!server) {
    for (const auto& s : fleet_) {
      if (s.isOnline()) {
        server = s;
        break;
      }
    }
  }
  if (!server) co_return;
  setBusy(true);
  // A catch block cannot contain co_await, so the exception is kept here and handled after the
  // try, where the error handler can be awaited.
  std::exception_ptr failure;
  std::optional<TunnelPlan> plan;
  try {
    plan = co_await provision(*server);
  } catch (...) {
    failure = std::current_exception();
  }
  if (plan) {
    auto saving = modeldetail::keychainWork(env_.blocking, [k = keychain_, p = *plan]() mutable {
      // Check and save run in one closure. An active plan that is already there stays as it is,
      // and the new one remains in the per-server cache where provisionOnce put it.
      if (SharedStore::loadPlan(k)) return false;
      SharedStore::save(p, k);
      return true;
    });
    // The hidden-exit flag describes the active plan, so it changes only if this plan became that
    // one.
    if (co_await std::move(saving)) setExitHidden(plan->profile.server.isHidden());
    // Saved now, or already there.
    setHasConfig(true);
    setSetupFailed(false);
    setBusy(false);
    co_return;
  }
  std::optional<ApiError> error;
  // Rethrowing recovers the error's type. No plan means the catch above ran, so the pointer is not
  // null here. Anything other than an ApiError leaves the optional empty and counts as unhandled.
  try {
    std::rethrow_exception(failure);
  } catch (const ApiError& e) {
    error = e;
  } catch (...) {
  }
  bool handled = error && co_await handleRegistrationError(*error, *server);
  setSetupFailed(!handled);
  setBusy(false);
}

boost::asio::awaitable<void> AppModel::retrySetup() { co_await ensureProvisioned(); }

// Callers asking for the same server at the same time share one registration, keyed by server id.
// The first one starts the task and the others wait on it; each gets the same plan or the same
// exception.
boost::asio::awaitable<TunnelPlan> AppModel::provision(FleetServer server) {
  auto self = shared_from_this();
  std::string id = server.id;
  // A finished entry that has not been erased yet is not reused: the call falls through and
  // replaces it with a new registration.
  if (auto it = provisioning_.find(id); it != provisioning_.end() && !it->second.done()) {
    auto running = it->second;
    co_return co_await running.wait();
  }
  // A task of its own: a caller that gives up stops only its own wait.
  auto task = SharedTask<TunnelPlan>::spawn(main_, provisionTask(weak_from_this(), std::move(server)));
  // Stored before the first wait, so a caller arriving while this one is suspended finds the
  // running task.
  provisioning_[id] = task;
  std::optional<TunnelPlan> plan;
  std::exception_ptr failure;
  try {
    plan = co_await task.wait();
  } catch (...) {
    failure = std::current_exception();
  }
  // Only a finished task is erased. If this caller stopped waiting early, or a later call has put
  // a new task under the same id, the running entry stays for others to join.
  if (auto it = provisioning_.find(id); it != provisioning_.end() && it->second.done()) provisioning_.erase(it);
  if (failure) std::rethrow_exception(failure);
  co_return std::move(*plan);
}

// Holds the model weakly until it starts and strongly while it runs. It has to yield a plan or
// throw, so a model that is already gone becomes a network error.
boost::asio::awaitable<TunnelPlan> AppModel::provisionTask(std::weak_ptr<AppModel> weak, FleetServer server) {
  auto self = weak.lock();
  if (!self) throw ApiError::network("The app is closing.");
  co_return co_await self->provisionOnce(std::move(server));
}

// Gets the key pair, registers its public half for the server, and builds and caches the plan on
// the blocking pool. The active plan is not touched here; that choice belongs to
// ensureProvisioned.
boost::asio::awaitable<TunnelPlan> AppModel::provisionOnce(FleetServer server) {
  auto keys = tunnelKeys();
  auto [privateKey, publicKey] = co_await std::move(keys);
  std::optional<std::string> network;
  // An empty label is sent as absent, not as an empty string.
  if (!networkLabel_.empty()) network = networkLabel_;
  auto profile = co_await api_.registerDevice(publicKey, server.id, system_.deviceLabel(), network);
  auto building = modeldetail::keychainWork(
      env_.blocking, [k = keychain_, profile = std::move(profile), key = privateKey, label = networkLabel_,
                      mtu = packetSize_, id = server.id, clock = &clock_]() mutable {
        // One clock reading serves as both the plan's fetch time and the time the memories are
        // judged by.
        auto at = clock->wallNow();
        auto plan = planFor(profile, key, label, mtu, ReferenceDate::from(at), k, at);
        SharedStore::cache(plan, id, k);
        return plan;
      });
  auto plan = co_await std::move(building);
  // Cleared only once the plan is cached: an exception before this point leaves the server marked
  // as needing a fresh one.
  needsFreshPlan_.erase(server.id);
  co_return plan;
}

// Not coroutines: the work owns what it needs and runs on the blocking pool.
boost::asio::awaitable<bool> AppModel::adoptPendingKey() {
  return modeldetail::keychainWork(env_.blocking, [k = keychain_, lock = keysLock_, label = networkLabel_,
                                                   at = now()]() mutable {
    auto state = KeyRotation::load(k);
    // Nothing to promote returns false with the keychain unchanged; the key_retired branch then
    // drops the old pair instead.
    auto pending = state.promote(at);
    if (!pending) return false;
    {
      // Both halves change under the lock tunnelKeys takes, so it cannot read a new private key
      // beside an old public one.
      std::lock_guard held(*lock);
      k.set(std::optional<std::string>(pending->privateKey), Keychain::Key::tunnelPrivateKey);
      k.set(std::optional<std::string>(pending->publicKey), Keychain::Key::tunnelPublicKey);
    }
    // The cached plans carry the old key. They go first, and then each server with a profile in
    // the pending rotation gets a plan built with the new key.
    k.remove(Keychain::Key::planCache);
    for (const auto& [serverId, profile] : pending->profiles) {
      TunnelPlan plan(profile, pending->privateKey, label, ReferenceDate::from(at));
      SharedStore::cache(plan, serverId, k);
    }
    // Saved last: a process that ends before this finds the rotation state still stored as it was
    // and can promote the key again.
    state.save(k);
    return true;
  });
}

// Leaves no pair behind, so the next tunnelKeys call makes a new one.
boost::asio::awaitable<void> AppModel::dropDeviceKeys() {
  return modeldetail::keychainWork(env_.blocking, [k = keychain_, lock = keysLock_]() mutable {
    std::lock_guard held(*lock);
    // Read before it is removed, because the cached plans to forget are found by this key.
    auto privateKey = k.string(Keychain::Key::tunnelPrivateKey);
    k.remove(Keychain::Key::tunnelPrivateKey);
    k.remove(Keychain::Key::tunnelPublicKey);
    // Plans made with the deleted key can never connect again: a later launch, which no longer knows
    // which servers need a fresh plan, would dial them.
    if (privateKey) SharedStore::forgetCachedPlansWithKey(*privateKey, k);
  });
}

// Returns true when the refusal has been dealt with, by the gate, a notice, a key repair with one
// retry, or a rotation. False tells ensureProvisioned to show setup as failed.
boost::asio::awaitable<bool> AppModel::handleRegistrationError(ApiError error, FleetServer server) {
  auto self = shared_from_this();
  if (gate(error)) co_return true;
  const std::string& code = error.code;
  // A change of key makes every server's plan stale, so the whole fleet is marked; provisionOnce
  // unmarks servers one at a time.
  auto allFleetIds = [this] {
    IdSet ids;
    for (const auto& s : fleet_) ids.insert(s.id);
    return ids;
  };
  if (code == "node_unavailable" || code == "unknown_node" || code == "allocation_failed" || code == "location_full") {
    setNotice(Notice::locationDown(countryName(server.country), L(error.message)));
    co_return true;
  }
  if (code == "device_limit_reached") {
    auto keys = tunnelKeys();
    auto publicKey = (co_await std::move(keys)).second;
    std::optional<DeviceSlots> slots;
    // The list is a help, not a condition: if it cannot be loaded the slots are set empty and the
    // notice still appears. Only a cancellation is passed on.
    try {
      slots = co_await api_.devices(publicKey);
    } catch (...) {
      if (isOperationAborted(std::current_exception())) throw;
    }
    setDeviceSlots(std::move(slots));
    setNotice(Notice::deviceLimit());
    co_return true;
  }
  if (code == "key_in_use") {
    // The pair must be gone before the retry, whose tunnelKeys call then creates the new one to
    // register.
    co_await dropDeviceKeys();
    needsFreshPlan_ = allFleetIds();
    co_await retryOnce(error, server);
    co_return true;
  }
  if (code == "rotation_pending") {
    // Drops the pending key locally and keeps the current one. The state is written back only if
    // something was dropped, and only then is the service told.
    auto aborting = modeldetail::keychainWork(env_.blocking, [k = keychain_, at = now()]() mutable {
      auto state = KeyRotation::load(k);
      auto dropped = state.abort(std::chrono::seconds(0), at);
      if (dropped) state.save(k);
      return dropped;
    });
    if (auto dropped = co_await std::move(aborting)) {
      auto keys = tunnelKeys();
      auto current = (co_await std::move(keys)).second;
      ModelApi& api = api_;
      KeyRotationService::tell(tasks_, env_, [&api, current, dropped = *dropped] { return abortTold(api, current, dropped); });
    }
    co_await retryOnce(error, server);
    co_return true;
  }
  if (code == "key_retired") {
    auto adopting = adoptPendingKey();
    // A pending key that can be promoted takes the place of the retired one; without it the pair
    // is dropped and the retry registers a new one.
    if (!co_await std::move(adopting)) co_await dropDeviceKeys();
    needsFreshPlan_ = allFleetIds();
    co_await retryOnce(error, server);
    co_return true;
  }
  if (code == "key_rotation_required") {
    std::optional<std::string> network;
    if (!networkLabel_.empty()) network = networkLabel_;
    // Starts the rotation without retrying the registration. A failure here is swallowed, except
    // for a cancellation, and the refusal still counts as handled.
    try {
      co_await api_.prepareKeyRotationIfDue(network, true, now());
    } catch (...) {
      if (isOperationAborted(std::current_exception())) throw;
    }
    co_return true;
  }
  if (code == "current_device" || code == "device_replace_pending") {
    setNotice(Notice::error("Please try again", L(error.message)));
    co_return true;
  }
  if (code == "no_server") {
    setNotice(Notice::error("No location yet", L(error.message)));
    co_return true;
  }
  co_return false;
}

// Registers once more after a key repair. It calls provision directly, so a second refusal does
// not come back through handleRegistrationError and cannot loop. The reference parameters are good
// only because the callers await it at once.
boost::asio::awaitable<void> AppModel::retryOnce(const ApiError& error, const FleetServer& server) {
  // Another repair arriving while a retry is under way shows its message and does not start a
  // second one.
  if (retryingKey_) {
    setNotice(Notice::error("Couldn’t connect", L(error.message)));
    co_return;
  }
  retryingKey_ = true;
  bool failed = false;
  try {
    co_await provision(server);
  } catch (...) {
    failed = true;
    if (isOperationAborted(std::current_exception())) {
      // The flag is reset on the cancelled path too; left set, it would turn each later retry into
      // a notice.
      retryingKey_ = false;
      throw;
    }
  }
  retryingKey_ = false;
  // The text is that of the refusal which led here, not of the retry's own failure.
  if (failed) setNotice(Notice::error("Couldn’t connect", L(error.message)));
}

}  // namespace wren
