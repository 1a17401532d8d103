// The sync with the service and what it publishes: status and notices, sign-in methods, account,
// fleet and the selection, public locations.

#include "app/model/AppModel.h"

#include "app/model/OrderedWrites_p.h"

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/keys/ConnectKeys.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"
#include "platform/json/Json.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace keys = modelkeys;

namespace {

/// Ends a fetch whose answer was not taken: cancels it and waits for its end, whatever it ends with.
template <class T>
boost::asio::awaitable<void> drop(TaskHandle<T>& handle) {
  // `take` empties the handles it has finished with, so for those this does nothing.
  if (!handle) co_return;
  handle.cancel();
  try {
    co_await handle.join();
  } catch (...) {
  }
}

/// The fetch's answer, or none when it failed; an `ApiError` goes to `error`.
template <class T>
boost::asio::awaitable<std::optional<T>> take(TaskHandle<T>& handle, std::optional<ApiError>* error = nullptr) {
  try {
    auto value = co_await handle.join();
    // An empty handle marks the answer as taken, and the clean-up at the end of `syncNow` then
    // skips it.
    handle = {};
    co_return std::optional<T>(std::move(value));
  } catch (const ApiError& e) {
    if (error) *error = e;
  } catch (...) {
    // A cancellation is passed on rather than treated as a failed fetch. The handle stays set, so
    // `drop` still ends the fetch.
    if (isOperationAborted(std::current_exception())) throw;
  }
  handle = {};
  co_return std::nullopt;
}

}  // namespace

// One pass: status first, then, if the service is live or its status unknown, the sign-in methods,
// and after them either account and fleet or the public locations. Failed fetches leave the
// published values as they were.
boost::asio::awaitable<void> AppModel::syncNow(bool force) {
  auto self = shared_from_this();
  auto started = now();
  // An interval exactly equal to the throttle still skips; a forced call never does.
  if (!force && started - lastSync_ <= timing_.syncThrottle) co_return;
  // Set before any fetch, so overlapping calls are throttled too, and a failed pass counts like a
  // good one.
  lastSync_ = started;
  // The lambda captures nothing on purpose: its parameters live in the coroutine frame, whereas
  // captures would die with the temporary lambda while the task still runs.
  spawn([](ModelApi& api, WallTime at) -> boost::asio::awaitable<void> { co_await api.warmBackup(at); }(api_, started));

  // Both fetches start at once and are awaited in turn, which costs the time of the slower one
  // rather than the sum.
  auto statusFetch = TaskHandle<PlatformStatus>::spawn(main_, api_.status());
  auto methodsFetch = TaskHandle<SignInMethods>::spawn(main_, api_.methods());
  TaskHandle<Account> accountFetch;
  TaskHandle<Fleet> fleetFetch;
  // `co_await` is not allowed inside a catch block, so the exception is kept here, the fetches are
  // ended below, and it is thrown again last.
  std::exception_ptr failure;
  try {
    auto status = co_await take(statusFetch);
    std::optional<SignInMethods> methods;
    // A signed-in, unforced pass does not wait for the methods; their fetch is dropped at the end.
    if (!isSignedIn() || force) methods = co_await take(methodsFetch);

    bool gated = false;
    // A failed status fetch does not gate: the pass goes on as if the service were live.
    if (status) {
      setStatus(*status);
      if (status->isLive()) {
        // Only a maintenance notice is lifted; a notice of another kind is left standing.
        if (notice_ && notice_->is<Notice::Maintenance>()) setNotice(std::nullopt);
      } else {
        // A service that is not live also ends a running or starting tunnel, before the notice
        // explains why.
        if (tunnel_.state().isOn() || tunnel_.state().isBusy()) tunnel_.disconnect();
        if (status->mode == "retired") {
          setNotice(Notice::retired(status->message.value_or("This version has been withdrawn. Please update Wren VPN."),
                                    status->updateUrl));
        } else {
          setNotice(Notice::maintenance(status->title.value_or("Wren is under maintenance"),
                                        status->message.value_or("We are working on the service and will be back shortly."),
                                        status->until));
        }
        // Skips everything below, so the account, fleet and locations keep their last values.
        gated = true;
      }
    }
    if (!gated) {
      if (methods) {
        setMethods(*methods);
        try {
          defaults_.set(keys::methodsJson, toBytes(json::encode(*methods)));
        } catch (const std::exception&) {
          // If the methods cannot be encoded, the stored copy is removed, so the next read does
          // not find an outdated one.
          defaults_.remove(keys::methodsJson);
        }
        auto remembering = modeldetail::keychainWork(
            env_.blocking, [k = keychain_, offered = methods->connectKeys]() mutable { ConnectKeys::rememberOffer(offered, k); });
        co_await std::move(remembering);
      }
      if (isSignedIn()) {
        // Copied before the fetch, because `publishAccount` compares the old device limit with the
        // new.
        auto previous = account_;
        accountFetch = TaskHandle<Account>::spawn(main_, api_.account());
        // Started alongside the account to save time, but its answer is used only once the account
        // has arrived.
        fleetFetch = TaskHandle<Fleet>::spawn(main_, api_.fleet());
        std::optional<ApiError> error;
        auto account = co_await take(accountFetch, &error);
        if (account) {
          publishAccount(std::move(*account), previous);
          auto fleet = co_await take(fleetFetch, &error);
          if (fleet) publishFleet(std::move(*fleet));
        }
        if (error) {
          // A lost sign-in ends the session, with the fleet fetch stopped first so that it does
          // not outlive the session. Other service errors go to `gate`.
          if (error->isAuthLoss()) {
            co_await drop(fleetFetch);
            co_await sessionEnded(*error);
          } else {
            gate(*error);
          }
        }
      } else {
        try {
          auto list = co_await api_.locations();
          bool empty = list.empty();
          // Encoded before the list is moved into the model. An empty string stands for a failed
          // encoding, as a JSON list has at least its brackets.
          std::string encoded;
          if (!empty) {
            try {
              encoded = json::encodeList(list);
            } catch (const std::exception&) {
            }
          }
          setPublicLocations(std::move(list));
          // An empty answer is published but leaves the stored copy alone; a list that failed to
          // encode removes it.
          if (!empty) {
            if (encoded.empty()) {
              defaults_.remove(keys::publicLocationsJson);
            } else {
              defaults_.set(keys::publicLocationsJson, toBytes(encoded));
            }
          }
        } catch (const ApiError&) {
        } catch (...) {
          if (isOperationAborted(std::current_exception())) throw;
        }
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // Runs on both the normal and the failing path, so no fetch started here is still running when
  // the pass ends.
  co_await drop(statusFetch);
  co_await drop(methodsFetch);
  co_await drop(accountFetch);
  co_await drop(fleetFetch);
  if (failure) std::rethrow_exception(failure);
}

// The model is not kept alive during the fetch; it is locked again just to publish. A failed fetch
// is ignored and the present fleet stays.
boost::asio::awaitable<void> AppModel::fleetTask(std::weak_ptr<AppModel> weak) {
  ModelApi* api = nullptr;
  {
    auto self = weak.lock();
    if (!self) co_return;
    api = &self->api_;
  }
  Fleet fleet;
  try {
    fleet = co_await api->fleet();
  } catch (...) {
    co_return;
  }
  if (auto self = weak.lock()) self->publishFleet(std::move(fleet));
}

// The id is taken by value because the task may start after the caller's string is gone.
boost::asio::awaitable<void> AppModel::connectTask(std::weak_ptr<AppModel> weak, std::optional<std::string> serverId) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->connect(std::move(serverId));
}

boost::asio::awaitable<void> AppModel::probeTask(std::weak_ptr<AppModel> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->probeLatencies(true);
}

namespace {

// Drops every cached plan (on the blocking pool); then, when `reconnect` holds and the account is
// still signed in, connects.
boost::asio::awaitable<void> dropCachedPlans(std::weak_ptr<AppModel> weak, bool reconnect) {
  auto self = weak.lock();
  if (!self) co_return;
  auto dropping = modeldetail::keychainWork(self->environment().blocking, [k = self->keychain()]() mutable {
    k.remove(Keychain::Key::planCache);
  });
  // The connect waits for the removal, so it cannot pick up a plan made under the old limit.
  co_await std::move(dropping);
  if (reconnect && self->isSignedIn()) co_await self->connect(std::nullopt);
}

}  // namespace

void AppModel::publishAccount(Account account, const std::optional<Account>& previous) {
  // Read before `account` is moved from.
  std::int64_t limit = account.deviceLimit;
  setAccount(std::move(account));
  // The first account has no earlier limit to compare with, so nothing is dropped for it.
  if (!previous || previous->deviceLimit == limit) return;
  // The cached plans were made under the old limit; a connect the device-limit notice held back
  // starts once they are gone.
  bool reconnect = notice_ && notice_->is<Notice::DeviceLimit>() && limit > previous->deviceLimit;
  if (reconnect) setNotice(std::nullopt);
  spawn(dropCachedPlans(weak_from_this(), reconnect));
  spawn(fleetTask(weak_from_this()));
}

// Joins the fields whose change calls for new latency probes. With whole-number values, id `a`,
// host `h`, a relay `r` adding 20 and no estimate give `a|h|r:20|0`. A missing estimate equals 0,
// and the order of servers and relays counts. A change in online state alone does not alter the
// key.
std::string AppModel::probeKey(const Fleet& fleet) {
  std::string key;
  for (std::size_t i = 0; i < fleet.size(); ++i) {
    const auto& s = fleet[i];
    if (i) key += '\n';
    key += s.id;
    key += '|';
    key += s.host;
    for (const auto& via : s.relayCandidates()) {
      key += '|';
      key += via.host;
      key += ':';
      key += std::to_string(via.addMs);
    }
    key += '|';
    key += std::to_string(s.estMs.value_or(0));
  }
  return key;
}

void AppModel::publishFleet(Fleet fleet) {
  // An empty answer is ignored, so it cannot wipe the known fleet or its cache.
  if (fleet.empty()) return;
  // Compared, like the encoding below, before `fleet` is moved into the model.
  bool targetsChanged = probeKey(fleet) != probeKey(fleet_);
  std::optional<std::string> encoded;
  try {
    encoded = json::encodeList(fleet);
  } catch (const std::exception&) {
  }
  setFleet(std::move(fleet));
  // Written on the pool (a keyring call may wait seconds), in the order asked; a sign-out's clearing
  // asked for later lands after it.
  spawn(modeldetail::orderedWrite(env_.blocking, fleetWrites_, [k = keychain_, encoded]() mutable {
    if (encoded) {
      k.set(encoded, Keychain::Key::fleetCache);
    } else {
      // A fleet that cannot be encoded removes the cache, so a restart does not bring back an
      // older list.
      k.remove(Keychain::Key::fleetCache);
    }
  }));
  // Must follow `setFleet`, as it picks from `fleet_`.
  reconcileSelection();
  spawn(roadsTask(weak_from_this()));
  if (targetsChanged) spawn(probeTask(weak_from_this()));
}

// Keeps the selection on a usable server. With A offline, B and C online and A selected, the
// choice moves to B, the first online one in fleet order. Both pointers point into `fleet_`, so it
// must not change while they are in use.
void AppModel::reconcileSelection() {
  const FleetServer* selected = nullptr;
  if (selectedServerId_) {
    for (const auto& s : fleet_) {
      if (s.id == *selectedServerId_) {
        selected = &s;
        break;
      }
    }
  }
  const FleetServer* firstUsable = nullptr;
  for (const auto& s : fleet_) {
    if (s.isOnline()) {
      firstUsable = &s;
      break;
    }
  }
  if (selected) {
    if (selected->isOnline()) return;
    // The offline server's cached plan is forgotten even when there is no other server to move to.
    // The id is copied into the task, as the pointer may not be valid by the time it runs.
    spawn(modeldetail::keychainWork(env_.blocking, [k = keychain_, id = selected->id]() mutable {
      SharedStore::forgetCachedPlan(id, k);
    }));
    // With no server online, the selection stays where it is.
    if (!firstUsable) return;
    std::string id = firstUsable->id;
    setSelectedServerId(id);
    auto kind = tunnel_.state().kind;
    // The tunnel follows the new selection only if it is up or coming up; otherwise just the
    // choice changes.
    if (kind == TunnelState::Kind::connected || kind == TunnelState::Kind::connecting) {
      spawn(connectTask(weak_from_this(), id));
    }
    return;
  }
  // An empty fleet does not show that the selected server is gone, so the choice is kept.
  if (selectedServerId_ && fleet_.empty()) return;
  // Reached when nothing is selected or the selected id is not in the fleet. Without an online
  // server the selection is left as it is.
  if (firstUsable) setSelectedServerId(firstUsable->id);
}

}  // namespace wren
