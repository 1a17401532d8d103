// The connect road: from the wish to have the VPN on at a location to the tunnel controller's
// connect, choosing the plan on the way (cached, woken, raced against a fresh registration, waited
// for a lease, or registered anew), and the dialling of that plan for the current network.

#include "app/model/AppModel.h"

#include <utility>

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/geo/CountryName.h"
#include "core/keys/ConnectKeys.h"
#include "core/keys/RequestProof.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/RelayMemory.h"
#include "core/tunnel/SharedStore.h"
#include "core/tunnel/StallMemory.h"
#include "core/text/TextLookup.h"
#include "core/wake/WrenWake.h"
#include "platform/async/Aborted.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace keys = modelkeys;

/// The network race's outcome, shared by the connect and its registration task.
struct AppModel::RaceBox {
  // Stays empty when the registration failed or the model was gone.
  std::optional<TunnelPlan> plan;
  // Set however the task ends, so the waiting loop in connectRoad() can stop before its deadline.
  bool done = false;
};

// Called without a model from the blocking pool in connectRoad(), which is why label, packet size,
// keychain and time come in as arguments.
TunnelPlan AppModel::dialWith(const TunnelPlan& plan, const std::string& networkLabel, std::int64_t packetSize,
                              const Keychain& keychain, WallTime now) {
  // Without a label for the current network, the memories are looked up under the network the plan
  // was made for.
  const std::string& network = networkLabel.empty() ? plan.network : networkLabel;
  std::string host = plan.profile.server.memoryKey();
  TunnelPlan::Memories memories;
  memories.rememberedPort = PortMemory::port(network, host, keychain, now);
  memories.rememberedRelay = RelayMemory::relay(network, host, keychain, now);
  memories.stalled = StallMemory::stalled(network, host, keychain, now);
  memories.chosenPort = chosenPort;
  memories.mtu = packetSize;
  // The fetch date is carried over unchanged: dialling again must not make an old plan look fresh
  // to olderThan().
  return TunnelPlan(plan.profile, plan.privateKey, network, plan.fetchedAt, memories);
}

// Dials with the model's current network and packet size, and does not save the result.
TunnelPlan AppModel::dialPlan(const TunnelPlan& plan) const {
  return dialWith(plan, networkLabel_, packetSize_, keychain_, now());
}

namespace {

// Returns false when the plan has no ticket or wake key, or no signer can be had; connectRoad()
// then goes on to its other ways of getting a plan. The plan is taken by value so that the
// reference to its terms stays valid across the waits.
boost::asio::awaitable<bool> wakeWith(const Environment& env, Keychain keychain, TunnelPlan plan) {
  const auto& terms = plan.profile.connectKeys;
  if (!terms || !terms->ticket || !terms->wakePub) co_return false;
  // The key is found on the blocking pool; the packets are then signed without the keychain.
  auto finding = modeldetail::keychainWork(env.blocking, [keychain]() mutable -> std::optional<RequestProof::Signer> {
    try {
      return RequestProof::signer(keychain);
    } catch (const std::exception&) {
      // A key that cannot be read only rules out waking; it must not fail the whole connect.
      return std::nullopt;
    }
  });
  auto found = co_await std::move(finding);
  if (!found) co_return false;
  WrenWake::ProofKey key{[signer = *found] { return signer.publicKeyDER(); },
                         [signer = *found](ByteView message) { return signer.signRaw(message); }};
  co_return co_await WrenWake::wakeAll(env, plan, key);
}

bool olderThan(const TunnelPlan& plan, Clock::WallTime now, Clock::Duration age) {
  auto fetched = plan.fetchedAt.timePoint();
  // A date the clock cannot hold is no date to trust.
  if (!fetched) return true;
  // Strictly greater: a plan exactly as old as the limit still counts as young enough.
  return now - *fetched > age;
}

}  // namespace

AppModel::Wake AppModel::defaultWake(const Environment& env, Keychain keychain) {
  // The keychain access group is a platform notion this build has no use for.
  return [&env, keychain](TunnelPlan plan, std::optional<std::string>) { return wakeWith(env, keychain, std::move(plan)); };
}

// Checks sign-in, disclosure, selection and availability in that order, and each may end the call
// before a start begins. Only one start runs at a time; a request that comes during it either
// revives it or is queued for connectEnded().
boost::asio::awaitable<void> AppModel::connect(std::optional<std::string> serverId) {
  auto self = shared_from_this();
  // A start that does not come from auto-connect drops the automatic state, so nextAutoMove()
  // offers no move for it.
  if (!autoConnecting_) {
    autoStarted_ = false;
    setAutoMoved(std::nullopt);
  }
  endPause();
  if (!isSignedIn()) {
    setPendingAction(PendingAction::connect(serverId));
    co_return;
  }
  if (!disclosureAccepted()) {
    // The callback is stored in the model itself, so a shared pointer in it would keep the model
    // alive for good.
    std::weak_ptr<AppModel> weak = weak_from_this();
    afterDisclosure_ = [weak, serverId] {
      if (auto model = weak.lock()) model->spawn(connectTask(weak, serverId));
    };
    setShowDisclosure(true);
    co_return;
  }
  // Without an id the current selection stays and is used below. With one, the selection changes
  // even if a running start makes this request wait.
  if (serverId) setSelectedServerId(serverId);
  auto server = selectedServer();
  if (!server) {
    setNotice(Notice::error("No location yet", "Pick a location to connect."));
    co_return;
  }
  if (!server->isOnline()) {
    setNotice(Notice::locationDown(countryName(server->country), server->unavailableReason().value_or("")));
    co_return;
  }
  if (connecting_) {
    // Reviving works only while the cancel has not reached the tunnel controller and no location
    // is named; otherwise a new start has to follow this one.
    if (!serverId && cancelStart_ && !cancelReachedTunnel_) {
      // The user cancelled the running start and asks again: it goes on as if never cancelled.
      cancelStart_ = false;
      setStarting(true);
      co_return;
    }
    // Holds one request, the latest: asking for A and then B during a start leaves only B to run.
    queuedConnect_ = QueuedConnect{serverId};
    co_return;
  }
  connecting_ = true;
  cancelStart_ = false;
  cancelReachedTunnel_ = false;
  setStarting(true);
  setBusy(true);
  // Asking to connect takes back an earlier turning off, which would otherwise keep auto-connect
  // from running.
  defaults_.set(keys::userTurnedOff, false);
  try {
    // The server is passed as a copy, so a selection changed during the waits does not alter this
    // start.
    co_await connectRoad(*server);
  } catch (...) {
    if (busy_) setBusy(false);
    connectEnded();
    throw;
  }
  connectEnded();
}

// The flag falls before the queued request is spawned, since connect() would otherwise queue it
// again. The exchange empties the queue first, so a request runs once.
void AppModel::connectEnded() {
  connecting_ = false;
  cancelReachedTunnel_ = false;
  setStarting(false);
  if (auto queued = std::exchange(queuedConnect_, std::nullopt)) spawn(connectTask(weak_from_this(), queued->serverId));
}

// Settles on a plan first, then dials it, saves it and hands it to the tunnel controller. On its
// normal returns it clears the busy state itself; for an exception connect() does that.
boost::asio::awaitable<void> AppModel::connectRoad(FleetServer server) {
  const std::string id = server.id;
  // Asked afresh each time: a renewal may land meanwhile.
  auto leaseStale = [this]() -> boost::asio::awaitable<bool> {
    auto asking = modeldetail::keychainWork(env_.blocking, [k = keychain_, at = now()] { return ConnectKeys::leaseStale(k, at); });
    co_return co_await std::move(asking);
  };
  auto readCached = [this, &id]() -> boost::asio::awaitable<std::optional<TunnelPlan>> {
    auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_, id]() mutable { return SharedStore::cachedPlan(id, k); });
    co_return co_await std::move(reading);
  };

  // Choosing the plan.
  std::optional<TunnelPlan> candidate;
  std::optional<TunnelPlan> setAside;
  // Ids marked as needing a fresh plan skip the cache and go to registration.
  if (!needsFreshPlan_.count(id)) candidate = co_await readCached();
  if (candidate && olderThan(*candidate, now(), timing_.cachedPlanMaxAge)) {
    // A plan past its age limit is kept aside, because it is still the fallback if the service
    // answers with a 5xx status.
    setAside = std::move(candidate);
    candidate.reset();
  }
  bool woke = false;
  // A wake is tried only for a stale lease, and success skips the race and the waiting below.
  if (candidate && co_await leaseStale() && WrenWake::usable(*candidate, now()) && wake_) {
    woke = co_await wake_(*candidate, api_.accessGroup());
  }
  if (!woke) {
    if (candidate && !networkLabel_.empty() && !candidate->network.empty() && candidate->network != networkLabel_ &&
        !co_await leaseStale()) {
      // The box is shared because the task is not stopped at the deadline and may finish after
      // this loop has given up on it.
      auto box = std::make_shared<RaceBox>();
      spawn(raceTask(weak_from_this(), server, box));
      auto deadline = clock_.monoNow() + timing_.networkRace;
      while (!box->done) {
        auto left = deadline - clock_.monoNow();
        if (left <= Clock::Duration::zero()) break;
        // Never sleeps past the deadline: with 30 ms left and a poll of 100 ms it sleeps 30 ms.
        co_await clock_.sleep(std::min(left, timing_.networkRacePoll));
      }
      if (box->plan) {
        candidate = box->plan;
      } else {
        // The service's hints were for the other network.
        candidate->profile.server.doorHint.reset();
        candidate->profile.server.portFirst.reset();
      }
    }
    if (candidate && co_await leaseStale()) {
      // The plan is read again after the wait, as a renewal may have stored another one. If none
      // is found, registration follows.
      co_await awaitLeaseWarm(timing_.leaseWait);
      candidate = co_await readCached();
    }
    if (candidate && co_await leaseStale()) {
      // Still stale after the wait: register anew, but keep this plan for the fallback below.
      setAside = std::move(candidate);
      candidate.reset();
      auto forgetting = modeldetail::keychainWork(env_.blocking, [k = keychain_, id]() mutable {
        SharedStore::forgetOtherCachedPlans(id, k);
      });
      co_await std::move(forgetting);
    }
  }

  if (!candidate) {
    // The exception is carried out of the handler because co_await is not allowed inside a catch
    // block, and the recovery below has to wait.
    std::exception_ptr failure;
    try {
      candidate = co_await provision(server);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      // An abort means the work is being stopped, so it is passed on and not shown as a failed
      // connect.
      if (isOperationAborted(failure)) std::rethrow_exception(failure);
      auto asApi = [](std::exception_ptr e) -> std::optional<ApiError> {
        try {
          std::rethrow_exception(e);
        } catch (const ApiError& error) {
          return error;
        } catch (...) {
        }
        return std::nullopt;
      };
      auto error = asApi(failure);
      // Status 0 with a plan set aside earns one second attempt. If that fails too, its error
      // replaces the first for all that follows.
      if (error && error->status == 0 && setAside) {
        failure = nullptr;
        try {
          candidate = co_await provision(server);
        } catch (...) {
          failure = std::current_exception();
        }
        if (failure) {
          if (isOperationAborted(failure)) std::rethrow_exception(failure);
          error = asApi(failure);
        }
      }
      if (failure) {
        auto couldNot = [this](std::string message) {
          setNotice(Notice::error("Couldn’t connect", std::move(message)));
          setBusy(false);
        };
        if (!error) {
          std::string text;
          try {
            std::rethrow_exception(failure);
          } catch (const std::exception& e) {
            text = e.what();
          } catch (...) {
            text = "An unknown error occurred.";
          }
          couldNot(std::move(text));
          co_return;
        }
        bool handled = co_await handleRegistrationError(*error, server);
        if (!handled) {
          // For an unhandled error, status 0 falls back to the cache and 5xx to the plan set
          // aside. A 503 can thus still connect with an old plan, while a 404 leaves no candidate
          // and shows the message.
          if (error->status == 0) {
            candidate = co_await readCached();
          } else if (error->status >= 500) {
            candidate = setAside;
          }
          if (!candidate) {
            couldNot(L(error->message));
            co_return;
          }
        } else if (error->code == "key_in_use" || error->code == "key_rotation_required") {
          // These two codes may still go on with a cached plan, unless the id is marked as needing
          // a fresh one. Without a plan the start ends here with no further notice.
          if (!needsFreshPlan_.count(id)) candidate = co_await readCached();
          if (!candidate) {
            setBusy(false);
            co_return;
          }
        } else {
          setBusy(false);
          co_return;
        }
      }
    }
  }

  // Dialling.
  if (olderThan(*candidate, now(), timing_.freshWhileWalkingAfter)) spawn(freshPlanWatch(weak_from_this(), server));
  // The job works on copies and does not touch the model from the blocking pool. Plan and skip
  // list are both stored before the controller is asked to connect.
  auto writing = modeldetail::keychainWork(
      env_.blocking, [k = keychain_, plan = *candidate, label = networkLabel_, mtu = packetSize_,
                      skip = SkipUpdate{skipList_, skipAddresses_}, clock = &clock_]() mutable {
        auto dialled = dialWith(plan, label, mtu, k, clock->wallNow());
        SharedStore::save(dialled, k);
        SharedStore::save(skip, k);
        return dialled;
      });
  TunnelPlan dialled = co_await std::move(writing);
  setHasConfig(true);
  setExitHidden(dialled.profile.server.isHidden());
  setSetupFailed(false);
  co_await prepareLocalSites();
  // Nothing has been handed to the controller by this start yet, so a cancel seen here needs no
  // disconnect.
  if (cancelStart_) {
    cancelStart_ = false;
    setBusy(false);
    co_return;
  }
  // Up only during the controller's connect, and lowered on the exception path as well.
  handingOver_ = true;
  try {
    co_await tunnel_.connect(dialled, onDemand_, killSwitch_, blockLan_);
  } catch (...) {
    handingOver_ = false;
    throw;
  }
  handingOver_ = false;
  if (cancelStart_) {
    // The user turned the VPN off while the controller was taking the plan: the off wins. The
    // controller was told at once and started nothing after it.
    cancelStart_ = false;
    // Disconnects only if the cancel has not already reached the controller, so the off is not
    // sent twice.
    if (!std::exchange(cancelReachedTunnel_, false)) tunnel_.disconnect();
    setBusy(false);
    co_return;
  }
  if (!skipList_.empty()) spawn(skipPushTask(weak_from_this()));
  if (!defaults_.getBool(keys::askedNotifications).value_or(false)) {
    // Desktop notifications need no permission here; the question is only marked as asked.
    defaults_.set(keys::askedNotifications, true);
  }
  setBusy(false);
}

boost::asio::awaitable<void> AppModel::raceTask(std::weak_ptr<AppModel> weak, FleetServer server,
                                                std::shared_ptr<RaceBox> box) {
  // The destructor runs on every way out, also when the model is gone or the registration throws.
  // It runs after the plan is stored, so a reader that sees done also sees the plan.
  struct Done {
    std::shared_ptr<RaceBox> box;
    ~Done() { box->done = true; }
  } done{box};
  auto self = weak.lock();
  if (!self) co_return;
  try {
    box->plan = co_await self->provision(std::move(server));
  } catch (...) {
    // Other failures end quietly with an empty plan, and connectRoad() goes on with the old one
    // minus its hints.
    if (isOperationAborted(std::current_exception())) throw;
  }
}

// Fetches a new plan for a start that drags on with an older one. The model is held only briefly
// before the sleep, so waiting does not keep it alive.
boost::asio::awaitable<void> AppModel::freshPlanWatch(std::weak_ptr<AppModel> weak, FleetServer server) {
  Clock* clock = nullptr;
  Clock::Duration wait{};
  {
    auto self = weak.lock();
    if (!self) co_return;
    clock = &self->clock_;
    wait = self->timing_.freshWhileWalkingAfter;
  }
  try {
    co_await clock->sleep(wait);
  } catch (const boost::system::system_error&) {
  }
  auto self = weak.lock();
  if (!self) co_return;
  // After the wait a new plan matters only if the tunnel is still connecting and the same location
  // is still selected.
  if (!self->tunnel_.state().is(TunnelState::Kind::connecting)) co_return;
  if (self->selectedServerId_ != server.id) co_return;
  try {
    co_await self->provision(std::move(server));
  } catch (...) {
    if (isOperationAborted(std::current_exception())) throw;
  }
}

// Waits without holding the model, like freshPlanWatch(), and pushes the skip list only if the
// model still exists afterwards.
boost::asio::awaitable<void> AppModel::skipPushTask(std::weak_ptr<AppModel> weak) {
  Clock* clock = nullptr;
  Clock::Duration wait{};
  {
    auto self = weak.lock();
    if (!self) co_return;
    clock = &self->clock_;
    wait = self->timing_.skipPushDelay;
  }
  try {
    co_await clock->sleep(wait);
  } catch (const boost::system::system_error&) {
  }
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->pushSkip();
}

}  // namespace wren
