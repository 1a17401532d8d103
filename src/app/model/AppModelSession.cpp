// Signing in and the commit of a new session, the device's key pair, signing out, deleting the
// account and resetting this computer.

#include "app/model/AppModel.h"

#include "app/model/OrderedWrites_p.h"

#include "app/model/AppModelKeys_p.h"
#include "app/model/TunnelKeys.h"
#include "core/env/Environment.h"
#include "core/keys/ConnectKeys.h"
#include "core/text/TextLookup.h"
#include "core/tunnel/RoadMemory.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"
#include "platform/async/BlockingPool.h"
#include "platform/settings/SettingsStore.h"

#include <boost/asio/this_coro.hpp>

#include <algorithm>

namespace wren {

namespace keys = modelkeys;

// Turns a caught exception into text for the user. An empty result means the gate took the error,
// and callers then show nothing of their own. Service messages go through the text lookup, while
// other exceptions give their own text unchanged. The pointer must not be null, as rethrowing a
// null one is undefined.
std::optional<std::string> AppModel::errorText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiError& e) {
    if (gate(e)) return std::nullopt;
    return L(e.message);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (...) {
  }
  return std::string("Something went wrong.");
}

// ---- sign-in --------------------------------------------------------------------------------------

void AppModel::commitSession(Account account, std::string method) {
  setAccount(std::move(account));
  defaults_.set(keys::signInMethod, std::move(method));
  setShowWelcome(false);
  defaults_.set(keys::welcomeSeen, true);
  api_.funnel("sign_in");
  spawn(referrerTask(weak_from_this()));
  // Copied and cleared before the task starts, so the action the user was sent to sign in for is
  // carried out once and no longer shows as pending.
  auto pending = pendingAction_;
  setPendingAction(std::nullopt);
  spawn(commitTask(weak_from_this(), std::move(pending)));
}

boost::asio::awaitable<void> AppModel::referrerTask(std::weak_ptr<AppModel> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->sendInstallReferrer();
}

// Finishes a sign-in in the background. It uses the device and fleet that came with the sign-in if
// there are any, and otherwise syncs first. Then it either carries out the pending connect or
// provisions a server.
boost::asio::awaitable<void> AppModel::commitTask(std::weak_ptr<AppModel> weak, std::optional<PendingAction> pending) {
  auto self = weak.lock();
  if (!self) co_return;
  // Applied before the rest because it selects its server and may save the active plan; a pending
  // connect with a server of its own overrides that selection below.
  if (auto device = co_await self->api_.takeSignInDevice()) {
    co_await self->applySignInDevice(device->serverId, device->profile);
  }
  auto fleet = co_await self->api_.takeSignInFleet();
  bool connectPending = pending && pending->kind == PendingAction::Kind::connect && self->system_.setupReady();
  // Captures by reference, which holds because it is awaited inside this frame. It reads the
  // pending action unchecked, so call it only when connectPending is true.
  auto connectNow = [&]() -> boost::asio::awaitable<void> {
    if (pending->serverId) self->setSelectedServerId(pending->serverId);
    co_await self->connect(std::nullopt);
  };
  if (fleet && !fleet->empty()) {
    self->publishFleet(std::move(*fleet));
    // With a fleet in hand, the sync runs beside the connect or the provisioning and does not
    // delay it.
    auto sync = TaskHandle<void>::spawn(self->main_, syncTask(weak, true));
    if (connectPending) {
      co_await connectNow();
    } else {
      co_await self->ensureProvisioned();
      self->setSignInStep(std::nullopt);
    }
    try {
      // Joined so that this task does not end before the sync. Its failure is ignored, since the
      // published fleet already served; a cancellation is passed on.
      co_await sync.join();
    } catch (...) {
      if (isOperationAborted(std::current_exception())) throw;
    }
    co_return;
  }
  // Without a delivered fleet the sync has to finish first, because provisioning picks its server
  // from the fleet.
  co_await self->syncNow(true);
  if (connectPending) {
    co_await connectNow();
    co_return;
  }
  auto saved = self->configSaved();
  if (co_await std::move(saved)) co_return;
  co_await self->ensureProvisioned();
  self->setSignInStep(std::nullopt);
}

// The shared course of the sign-in methods: it runs the given call, commits the account, and keeps
// the busy flag and step text in line. It returns no text on success and also when the gate
// handled the error; otherwise it returns the message to show.
boost::asio::awaitable<std::optional<std::string>> AppModel::finishSignIn(
    std::string method, std::function<boost::asio::awaitable<Account>()> call) {
  auto self = shared_from_this();
  setBusy(true);
  setSignInStep("Signing in…");
  // The job of an earlier sign-out may still drop the key pair and clear the plans. The sign-in
  // call waits for its end, so that job cannot wipe what the new session saves.
  co_await waitForSignOut();
  std::optional<Account> account;
  std::exception_ptr failure;
  try {
    account = co_await call();
  } catch (...) {
    failure = std::current_exception();
    // A cancelled sign-in clears the step and the busy flag before it goes on, or the screen would
    // stay in progress.
    if (isOperationAborted(failure)) {
      setSignInStep(std::nullopt);
      setBusy(false);
      throw;
    }
  }
  if (account) {
    commitSession(std::move(*account), std::move(method));
    if (signInStep_) {
      auto saved = configSaved();
      bool configured = co_await std::move(saved);
      // Checked again after the wait: the commit task may have cleared the step meanwhile, and
      // setting it now would bring back a text with nothing left to clear it.
      if (signInStep_) setSignInStep(configured ? "Preparing your connection…" : "Securing your device…");
    }
    // The busy flag ends here although the commit task may still be provisioning; the step text
    // covers that part.
    setBusy(false);
    co_return std::nullopt;
  }
  setSignInStep(std::nullopt);
  auto text = errorText(failure);
  setBusy(false);
  co_return text;
}

boost::asio::awaitable<void> AppModel::signInGoogle(std::string idToken) {
  auto self = shared_from_this();
  auto body = co_await firstLocationBody();
  // The closure refers to the token and body in this frame, which stays alive until finishSignIn
  // has been awaited. Do not let the closure outlive this function.
  std::function<boost::asio::awaitable<Account>()> call = [&] { return api_.signInGoogle(idToken, body); };
  auto finishing = finishSignIn("google", std::move(call));
  auto text = co_await std::move(finishing);
  // No page is waiting for a result here, so the message becomes a notice; the email functions
  // return theirs to the caller.
  if (text) setNotice(Notice::error("Couldn’t sign in", *text));
}

// Asks for the email step of the sign-in and changes no session state. The account is set later,
// through verifyEmail.
boost::asio::awaitable<std::optional<std::string>> AppModel::startEmail(std::string email) {
  auto self = shared_from_this();
  setBusy(true);
  std::optional<std::string> text;
  try {
    co_await api_.emailStart(std::move(email));
  } catch (...) {
    if (isOperationAborted(std::current_exception())) {
      setBusy(false);
      throw;
    }
    text = errorText(std::current_exception());
  }
  setBusy(false);
  co_return text;
}

boost::asio::awaitable<std::optional<std::string>> AppModel::verifyEmail(std::string email, std::string code) {
  auto self = shared_from_this();
  auto body = co_await firstLocationBody();
  std::function<boost::asio::awaitable<Account>()> call = [&] { return api_.emailVerify(email, code, body); };
  auto finishing = finishSignIn("email", std::move(call));
  co_return co_await std::move(finishing);
}

// Returns the device's private and public key, in that order, and creates a pair when either half
// is missing. Registration and sign-in both get their key here, so they agree on one identity.
boost::asio::awaitable<std::pair<std::string, std::string>> AppModel::tunnelKeys() {
  auto self = shared_from_this();
  struct Keys {
    std::pair<std::string, std::string> pair;
    // Carried back to the coroutine because the published flag is to be changed there, not from
    // the pool's thread.
    bool plansCleared = false;
  };
  // One call at a time: two callers that both found no pair would each make one, and the device would
  // register with a key the keychain no longer holds.
  auto work = modeldetail::keychainWork(env_.blocking, [k = keychain_, lock = keysLock_, &random = env_.random]() mutable {
    std::lock_guard held(*lock);
    auto privateKey = k.string(Keychain::Key::tunnelPrivateKey);
    auto publicKey = k.string(Keychain::Key::tunnelPublicKey);
    if (privateKey && publicKey) return Keys{{*privateKey, *publicKey}, false};
    // Cached plans carry the key they were made for: with a new pair they could never connect.
    bool halfAPair = privateKey || publicKey;
    // With a private key but no public one, the check above fails, halfAPair is true, the plans
    // are cleared and both halves are replaced. With neither half stored, the plans are left
    // alone.
    if (halfAPair) SharedStore::clearAllPlans(k);
    std::string fresh = TunnelKeys::newPrivateKey(random);
    std::string pub = TunnelKeys::publicKey(fresh);
    k.set(std::optional<std::string>(fresh), Keychain::Key::tunnelPrivateKey);
    k.set(std::optional<std::string>(pub), Keychain::Key::tunnelPublicKey);
    return Keys{{fresh, pub}, halfAPair};
  });
  Keys keys = co_await std::move(work);
  if (keys.plansCleared) setHasConfig(false);
  co_return std::move(keys.pair);
}

// Builds the part of a sign-in request that describes this device. Only the public key goes in;
// the private key stays local.
boost::asio::awaitable<JSONValue::Object> AppModel::firstLocationBody() {
  auto self = shared_from_this();
  auto keys = tunnelKeys();
  auto [privateKey, publicKey] = co_await std::move(keys);
  std::optional<std::string> serverId;
  if (selectedServerId_) {
    // The selection is sent only if it is in the fleet and online. With an empty fleet, or with
    // the server down, the request names no server.
    for (const auto& s : fleet_) {
      if (s.id == *selectedServerId_ && s.isOnline()) {
        serverId = s.id;
        break;
      }
    }
  }
  std::optional<std::string> network;
  if (!networkLabel_.empty()) network = networkLabel_;
  co_return co_await api_.firstLocationBody(publicKey, serverId, std::nullopt, std::nullopt, system_.deviceLabel(),
                                            network);
}

// The counterpart of provisionOnce for a profile that came with the sign-in: it builds and caches
// the plan without another registration. Unlike provisionOnce it also saves the plan as active if
// none is.
boost::asio::awaitable<void> AppModel::applySignInDevice(std::string serverId, DeviceProfile profile) {
  auto self = shared_from_this();
  auto keys = tunnelKeys();
  auto [privateKey, publicKey] = co_await std::move(keys);
  // Read now, because the profile is moved into the closure below.
  const bool hidden = profile.server.isHidden();
  // The plan with what this network remembers of its server, cached for the server and saved as the
  // active plan when none is: one call on the blocking pool. True when it became the active plan.
  auto storing = modeldetail::keychainWork(
      env_.blocking, [k = keychain_, profile = std::move(profile), key = privateKey, id = serverId,
                      label = networkLabel_, mtu = packetSize_, at = now()]() mutable {
        auto plan = planFor(profile, key, label, mtu, ReferenceDate::from(at), k, at);
        SharedStore::cache(plan, id, k);
        if (SharedStore::loadPlan(k)) return false;
        SharedStore::save(plan, k);
        return true;
      });
  const bool active = co_await std::move(storing);
  needsFreshPlan_.erase(serverId);
  if (active) {
    setHasConfig(true);
    setExitHidden(hidden);
  }
  // The selection follows the service's choice even when an older active plan was kept.
  setSelectedServerId(serverId);
  setSetupFailed(false);
}

namespace {

// Accepts a single name=value pair with one of three names and a value of 8 to 200 letters,
// digits, underscores or hyphens. "gclid=abc12345" passes with eight characters and
// "gclid=abc1234" fails with seven. "gclid=abc12345&x=1" fails too, since everything after the
// first equals sign is the value and "&" is not allowed in it.
bool referrerReportable(std::string_view referrer) {
  auto eq = referrer.find('=');
  if (eq == std::string_view::npos) return false;
  auto name = referrer.substr(0, eq);
  if (name != "gclid" && name != "gbraid" && name != "wbraid") return false;
  auto value = referrer.substr(eq + 1);
  if (value.size() < 8 || value.size() > 200) return false;
  for (char c : value) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Sends the stored referrer at most once while the settings keep the sent flag. A missing or
// unsuitable referrer leaves the flag unset, so it is looked at again after the next sign-in.
boost::asio::awaitable<void> AppModel::sendInstallReferrer() {
  auto self = shared_from_this();
  if (defaults_.getBool(keys::installReferrerSent).value_or(false)) co_return;
  auto referrer = defaults_.getString(keys::installReferrer);
  if (!referrer || !referrerReportable(*referrer)) co_return;
  // Set first: a failed report is not repeated.
  defaults_.set(keys::installReferrerSent, true);
  co_await api_.recordAttribution(*referrer);
}

void AppModel::markWelcomeSeen() {
  setShowWelcome(false);
  defaults_.set(keys::welcomeSeen, true);
}

void AppModel::acceptDisclosure() {
  defaults_.set(keys::disclosureAccepted, true);
  setShowDisclosure(false);
  // Taken out before it is called, so it runs once, and an action that stores a new follow-up does
  // not have it overwritten.
  auto after = std::exchange(afterDisclosure_, nullptr);
  if (after) after();
}

// ---- sign-out -------------------------------------------------------------------------------------

boost::asio::awaitable<void> AppModel::signOut() {
  // Takes the stored session away, starts the job that tells the service, and clears the model
  // without waiting for that job. Whoever needs the job finished calls waitForSignOut.
  auto self = shared_from_this();
  // The stored session goes first, in one call on the blocking pool, and the model shows signed out
  // only once it is gone: a process that ends after the sign-out showed starts signed out. The job
  // tells the service with the tokens taken here.
  struct Session {
    // Copies read before the removal below; after it the job could not get the tokens from the
    // keychain. The public key is only read, as its removal depends on the service's answer.
    std::optional<std::string> publicKey;
    std::optional<std::string> accessToken;
    std::optional<std::string> refreshToken;
  };
  auto taking = modeldetail::keychainWork(env_.blocking, [k = keychain_]() mutable {
    Session session{k.string(Keychain::Key::tunnelPublicKey), k.string(Keychain::Key::accessToken),
                    k.string(Keychain::Key::refreshToken)};
    k.remove(Keychain::Key::accessToken);
    k.remove(Keychain::Key::refreshToken);
    k.remove(Keychain::Key::account);
    return session;
  });
  Session session = co_await std::move(taking);
  // Stored before the next suspension, so a sign-in begun during the local clearing already finds
  // a job to wait for.
  signOutJob_ = SharedTask<void>::spawn(
      main_, signOutJob(weak_from_this(), api_, env_.blocking, keychain_, keysLock_, clock_, tunnelUp_, timing_,
                        std::move(session.accessToken), std::move(session.refreshToken),
                        std::move(session.publicKey)));
  // The device key is kept here because the job decides about it once the service has answered.
  co_await signedOutLocally(true, true);
}

boost::asio::awaitable<void> AppModel::signOutJob(std::weak_ptr<AppModel> weak, ModelApi& api, BlockingPool& pool,
                                                  Keychain keychain, std::shared_ptr<std::mutex> keysLock,
                                                  Clock& clock, std::function<bool()> tunnelUp, Timing timing,
                                                  std::optional<std::string> accessToken,
                                                  std::optional<std::string> refreshToken,
                                                  std::optional<std::string> publicKey) {
  // Waits for the tunnel to go down, but no longer than the deadline, before it calls the service.
  // The monotonic clock keeps a change of the system time from stretching or cutting the wait. An
  // empty tunnelUp skips it.
  auto deadline = clock.monoNow() + timing.signOutTunnelWait;
  while (tunnelUp && tunnelUp() && clock.monoNow() < deadline) {
    try {
      co_await clock.sleep(timing.signOutPass);
    } catch (const boost::system::system_error&) {
      // An interrupted sleep ends only this pass; a cancelled job ends below.
    }
    // Needed because the catch above swallows the exception of a cancelled sleep; without this
    // check the loop would run on until the tunnel is down or the deadline passes.
    auto cs = co_await boost::asio::this_coro::cancellation_state;
    if (cs.cancelled() != boost::asio::cancellation_type::none) co_return;
  }
  bool forgotten = co_await api.signOutWith(std::move(accessToken), std::move(refreshToken), std::move(publicKey));
  // On false the device gives up its key pair, so the next tunnelKeys call makes a new one and the
  // next registration uses it.
  if (!forgotten) {
    // The plans made for the old key go with it.
    auto dropping = modeldetail::keychainWork(pool, [k = std::move(keychain), lock = std::move(keysLock)]() mutable {
      // The same lock as in tunnelKeys, so no pair is read or created halfway through the removal.
      std::lock_guard held(*lock);
      k.remove(Keychain::Key::tunnelPrivateKey);
      k.remove(Keychain::Key::tunnelPublicKey);
      SharedStore::clearAllPlans(k);
    });
    co_await std::move(dropping);
    // A sign-in since may have saved a plan again: it went with the key.
    if (auto self = weak.lock()) self->setHasConfig(false);
  }
}

// The local half of signing out, shared with account deletion. It disconnects and empties the
// published state first, so the screens change before the slower keychain work, and then clears
// the stored records and syncs as a signed-out model.
boost::asio::awaitable<void> AppModel::signedOutLocally(bool keepDeviceKey, bool forgetConnectKeys) {
  auto self = shared_from_this();
  tunnel_.disconnect();
  setAccount(std::nullopt);
  setFleet({});
  setLatency({});
  setLatencyStale({});
  setDeviceSlots(std::nullopt);
  setWhoami(std::nullopt);
  setSetupFailed(false);
  setRoadsThatWorked({});
  defaults_.remove(keys::whoamiCache);
  needsFreshPlan_.clear();
  setHasConfig(false);
  // The account's records go in one call on the pool, after any fleet-cache write asked before.
  const std::uint64_t ticket = ++fleetWrites_->started;
  auto clearing = modeldetail::keychainWork(
      env_.blocking, [k = keychain_, order = fleetWrites_, ticket, keysLock = keysLock_, keepDeviceKey,
                      forgetConnectKeys]() mutable {
        std::lock_guard ordered(order->mutex);
        // Tickets grow with each request, and landed keeps the highest one done: with landed at 5
        // and this ticket at 7 it becomes 7, and max keeps it from falling back if a later one
        // landed first.
        order->landed = std::max(order->landed, ticket);
        if (forgetConnectKeys) ConnectKeys::forget(k);
        RoadMemory::forgetAll(k);
        SharedStore::clearAllPlans(k);
        SharedStore::clearLastHop(k);
        SharedStore::clearOutcome(k);
        k.remove(Keychain::Key::fleetCache);
        k.remove(Keychain::Key::portHint);
        k.remove(Keychain::Key::rotationState);
        if (!keepDeviceKey) {
          // Taken while the write-order mutex is held. Code that needs both locks must take them
          // in this order, or two pool threads could block each other.
          std::lock_guard held(*keysLock);
          k.remove(Keychain::Key::tunnelPrivateKey);
          k.remove(Keychain::Key::tunnelPublicKey);
        }
      });
  co_await std::move(clearing);
  // Comes after the clearing has finished, so nothing this sync stores is removed by it.
  co_await syncNow(true);
}

boost::asio::awaitable<void> AppModel::waitForSignOut() {
  if (!signOutJob_) co_return;
  // A copy of the handle, since another sign-out may replace the member during the wait.
  auto job = signOutJob_;
  try {
    co_await job.wait();
  } catch (...) {
    // A failed job counts as finished for the caller; only a cancellation is passed on.
    if (isOperationAborted(std::current_exception())) throw;
  }
}

boost::asio::awaitable<void> AppModel::switchAccount() {
  auto self = shared_from_this();
  setNotice(std::nullopt);
  co_await signOut();
  // This pending action asks for a sign-in, not a connect, so the commit task will go on to its
  // usual setup and not dial.
  setPendingAction(PendingAction::signIn());
}

// Local records are cleared only after the service has accepted the deletion. On a failure the
// account stays signed in, though the tunnel has already been disconnected.
boost::asio::awaitable<void> AppModel::deleteAccount() {
  auto self = shared_from_this();
  setBusy(true);
  tunnel_.disconnect();
  std::exception_ptr failure;
  try {
    co_await api_.deleteAccount();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) {
    setNotice(std::nullopt);
    // The false drops the device's key pair too, unlike a sign-out, so a later account starts with
    // a new one.
    co_await signedOutLocally(false);
  } else if (isOperationAborted(failure)) {
    setBusy(false);
    std::rethrow_exception(failure);
  } else if (auto text = errorText(failure)) {
    setNotice(Notice::error("Couldn’t delete the account", *text));
  }
  setBusy(false);
}

namespace {

// Not a coroutine: the call's closure must not be a temporary of a co_await expression.
boost::asio::awaitable<bool> eraseEverything(BlockingPool& pool, Keychain keychain) {
  // Success is judged by reading back: true needs every listed key and the request proof key to be
  // absent after the erase.
  return offload(pool, [keychain]() mutable {
    keychain.eraseEverythingThisAppCanReach();
    for (auto key : Keychain::Key::allCases) {
      if (keychain.data(key)) return false;
    }
    return !keychain.requestProofKey().has_value();
  });
}

}  // namespace

// Signs out, removes the system's VPN configuration, erases the keychain and settings, and
// restarts the app. The steps that use the keys and tokens come before the erase.
boost::asio::awaitable<std::optional<std::string>> AppModel::resetThisComputer() {
  auto self = shared_from_this();
  if (isSignedIn()) co_await signOut();
  // Needed even when already signed out, because an earlier job may still be running and would use
  // the keychain during the erase.
  co_await waitForSignOut();
  co_await tunnel_.removeConfiguration();
  // A keyring call may wait on the user: the erase and its check run on the blocking pool.
  auto erase = eraseEverything(env_.blocking, keychain_);
  bool erased = co_await std::move(erase);
  // Whatever the erase left, no plan is taken as saved: the next connect sets this computer up anew.
  setHasConfig(false);
  system_.removeAutostartEntry();
  defaults_.clear();
  if (groupDefaults_) groupDefaults_->clear();
  // The settings are cleared by now even if the keychain was not. The app keeps running in this
  // case, so that the message can be read and the reset tried again.
  if (!erased) {
    // The sign-out above took the account page away with its confirmation: the outcome is a notice,
    // which the window shows whatever the sign-in state.
    std::string text = "Some of this app’s data could not be erased. Try again.";
    setNotice(Notice::error("Couldn’t reset this computer", text));
    co_return text;
  }
  // The relaunch is asked for first, while this process is still there to do so.
  system_.relaunch();
  system_.quit();
  co_return std::nullopt;
}

}  // namespace wren
