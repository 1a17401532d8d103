// Keeping the plans the user is likely to dial fresh: the other locations' plans once the tunnel is
// up, the connect-key lease while it is half used, and the active plan when it has grown old.

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/keys/ConnectKeys.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"
#include "platform/async/Within.h"

namespace wren {

// Refreshes tunnel plans before they are dialled, with keychain reads and writes on the blocking
// pool. Since state can change during an await, the methods look again at the tunnel or at their
// own marks before they go on. warmLeaseIfDue decides whether a warm-up is needed and hands it to
// leaseWarmTask, and awaitLeaseWarm lets a caller wait for it through leaseWarm_, for a limited
// time. A failed provision is dropped, while a cancellation is passed on to the caller.
boost::asio::awaitable<void> AppModel::renewOtherLocations() {
  auto self = shared_from_this();
  if (renewingOthers_) co_return;
  Fleet online;
  for (const auto& s : fleet_) {
    if (s.isOnline()) online.push_back(s);
  }
  IdSet ids;
  for (const auto& s : online) ids.insert(s.id);
  auto checking = modeldetail::keychainWork(env_.blocking, [k = keychain_, ids]() mutable {
    for (const auto& id : ids) {
      if (!SharedStore::cachedPlan(id, k)) return false;
    }
    return true;
  });
  bool allCached = co_await std::move(checking);
  // Tested a second time because another call may have set the flag while the keychain was read.
  if (renewingOthers_) co_return;
  // One missing plan is enough to run again at once; the spacing holds back only a pass that would
  // find every online location cached. With no location online the check counts as all cached.
  if (lastRenewedOthers_ && allCached && now() - *lastRenewedOthers_ < timing_.renewOthersSpacing) co_return;
  renewingOthers_ = true;
  IdSet received;
  try {
    auto keys = tunnelKeys();
    auto [privateKey, publicKey] = co_await std::move(keys);
    std::optional<std::string> network;
    if (!networkLabel_.empty()) network = networkLabel_;
    std::map<std::string, DeviceProfile> profiles;
    bool answered = false;
    // A failed batch does not end the pass: received stays empty, and each online location is
    // provisioned singly below.
    try {
      profiles = co_await api_.registerBatch(publicKey, system_.deviceLabel(), network);
      answered = true;
    } catch (...) {
      if (isOperationAborted(std::current_exception())) throw;
    }
    if (answered) {
      // The closure takes copies of the model's fields, as it runs on the pool while the main
      // executor may change them; only the clock is shared.
      auto caching = modeldetail::keychainWork(
          env_.blocking, [k = keychain_, profiles, key = privateKey, label = networkLabel_, mtu = packetSize_,
                          clock = &clock_]() mutable {
            for (const auto& [id, profile] : profiles) {
              auto at = clock->wallNow();
              SharedStore::cache(planFor(profile, key, label, mtu, ReferenceDate::from(at), k, at), id, k);
            }
          });
      co_await std::move(caching);
      for (const auto& [id, profile] : profiles) {
        // Cleared after the plans are written, so a location keeps its mark until a new plan is
        // really cached.
        needsFreshPlan_.erase(id);
        received.insert(id);
      }
    }
    for (const auto& s : online) {
      // With A, B and C online and a batch that answered for A and B, only C is provisioned here.
      if (received.count(s.id)) continue;
      try {
        co_await provision(s);
      } catch (...) {
        if (isOperationAborted(std::current_exception())) throw;
      }
    }
  } catch (...) {
    // The flag must also fall when an exception leaves, or later passes would return at the first
    // test. lastRenewedOthers_ keeps its old value, so a broken-off pass does not count for the
    // spacing.
    renewingOthers_ = false;
    throw;
  }
  lastRenewedOthers_ = now();
  renewingOthers_ = false;
}

boost::asio::awaitable<void> AppModel::renewOthersTask(std::weak_ptr<AppModel> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->renewOtherLocations();
}

boost::asio::awaitable<void> AppModel::warmLeaseIfDue() {
  auto self = shared_from_this();
  if (!isSignedIn()) co_return;
  const auto& state = tunnel_.state();
  if (state.isOn() || state.isBusy()) co_return;
  auto at = now();
  struct Lease {
    bool due = false;
    bool stale = false;
    std::optional<TunnelPlan> active;
  };
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_, at] {
    Lease l;
    l.due = ConnectKeys::warmDue(k, at);
    // The further keychain reads are made only when a warm-up is due.
    if (l.due) {
      l.stale = ConnectKeys::leaseStale(k, at);
      l.active = SharedStore::loadPlan(k);
    }
    return l;
  });
  auto lease = co_await std::move(reading);
  if (!lease.due) co_return;
  // Looked at again after the read: another warm-up may have started meanwhile.
  if (at - lastLeaseWarm_ <= timing_.leaseWarmSpacing) co_return;
  auto server = selectedServer();
  if (!server) {
    // With no selected server, the active plan names the location, provided the fleet still lists
    // it.
    const auto& plan = lease.active;
    if (!plan) co_return;
    for (const auto& s : fleet_) {
      if (s.id == plan->profile.server.id) {
        server = s;
        break;
      }
    }
    if (!server) co_return;
  }
  // Set before the next await, so a second call that resumes meanwhile stops at the spacing test.
  lastLeaseWarm_ = at;
  bool stale = lease.stale;
  if (stale) {
    // The other plans' keys hang on the same lease.
    auto forgetting = modeldetail::keychainWork(env_.blocking, [k = keychain_, id = server->id]() mutable {
      SharedStore::forgetOtherCachedPlans(id, k);
    });
    co_await std::move(forgetting);
  }
  // The work runs in the model's task set; the handle only waits for it, so a later warm-up that
  // replaces the handle does not cancel this one.
  auto done = std::make_shared<OnceEvent>();
  spawn(leaseWarmTask(weak_from_this(), *server, stale, done));
  leaseWarm_ = SharedTask<void>::spawn(main_, [](std::shared_ptr<OnceEvent> d) -> boost::asio::awaitable<void> {
    co_await d->wait();
  }(done));
}

boost::asio::awaitable<void> AppModel::leaseWarmTask(std::weak_ptr<AppModel> weak, FleetServer server, bool stale,
                                                     std::shared_ptr<OnceEvent> done) {
  // The destructor sets the event on each way out, an early return or an exception included, so a
  // waiter on leaseWarm_ is not left hanging.
  struct Signal {
    std::shared_ptr<OnceEvent> done;
    ~Signal() { done->set(); }
  } signal{done};
  auto self = weak.lock();
  if (!self) co_return;
  // A lease that is not stale is only renewed, and success ends the task without a new plan. A
  // stale one goes straight to provisioning.
  if (!stale) {
    auto keys = self->tunnelKeys();
    auto publicKey = (co_await std::move(keys)).second;
    ModelApi& api = self->api_;
    // The renewal does not keep the model alive.
    self.reset();
    std::exception_ptr failure;
    try {
      co_await api.renewLease(publicKey);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) co_return;
    self = weak.lock();
    if (!self) co_return;
    if (isOperationAborted(failure)) std::rethrow_exception(failure);
    bool gone = false;
    // Rethrown only to get at the std::exception that leaseGone examines; a failure of another
    // type leaves gone false.
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      gone = ConnectKeys::leaseGone(e);
    } catch (...) {
    }
    if (gone) {
      auto forgetting = modeldetail::keychainWork(self->env_.blocking, [k = self->keychain_, id = server.id]() mutable {
        SharedStore::forgetOtherCachedPlans(id, k);
      });
      co_await std::move(forgetting);
    }
  }
  // Reached with a stale lease or after a renewal that failed for whatever reason; gone decides
  // only whether the other plans are forgotten first.
  std::optional<TunnelPlan> plan;
  try {
    plan = co_await self->provision(server);
  } catch (...) {
    if (isOperationAborted(std::current_exception())) throw;
    co_return;
  }
  const auto& state = self->tunnel_.state();
  // The tunnel may have started while the plan was fetched; the stored active plan is then left
  // alone.
  if (state.isOn() || state.isBusy()) co_return;
  auto saving = modeldetail::keychainWork(self->env_.blocking, [k = self->keychain_, p = std::move(*plan), id = server.id]() mutable {
    // Read again just before the write: the active plan is replaced only if it still belongs to
    // this server, not when another location has taken its place.
    auto active = SharedStore::loadPlan(k);
    if (active && active->profile.server.id == id) SharedStore::save(p, k);
  });
  co_await std::move(saving);
}

boost::asio::awaitable<void> AppModel::awaitLeaseWarm(Clock::Duration limit) {
  if (!leaseWarm_) co_return;
  // A copy of the handle, since a later warm-up may replace leaseWarm_ during the wait.
  auto warm = leaseWarm_;
  try {
    co_await within(clock_, limit, warm.wait());
  } catch (...) {
    // The deadline ends only the wait; the warm-up goes on.
    if (isOperationAborted(std::current_exception())) throw;
  }
}

boost::asio::awaitable<void> AppModel::renewLeaseIfStale() {
  auto self = shared_from_this();
  if (!isSignedIn()) co_return;
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_] { return SharedStore::loadPlan(k); });
  auto active = co_await std::move(reading);
  if (!active) co_return;
  auto fetched = active->fetchedAt.timePoint();
  // A plan without a usable fetch time is left as it is, and so is one whose age exactly equals
  // the limit.
  if (!fetched || now() - *fetched <= timing_.cachedPlanMaxAge) co_return;
  std::optional<FleetServer> server;
  for (const auto& s : fleet_) {
    if (s.id == active->profile.server.id) {
      server = s;
      break;
    }
  }
  if (!server) co_return;
  std::optional<TunnelPlan> plan;
  try {
    plan = co_await provision(*server);
  } catch (...) {
    if (isOperationAborted(std::current_exception())) throw;
    co_return;
  }
  // A tunnel that came up during the fetch keeps the stored plan it has.
  if (tunnel_.state().isOn()) co_return;
  auto saving = modeldetail::keychainWork(env_.blocking, [k = keychain_, p = std::move(*plan)]() mutable { SharedStore::save(p, k); });
  co_await std::move(saving);
  // Published only once the save has finished.
  setHasConfig(true);
}

}  // namespace wren
