// The model's side of the tunnel's state: the reaction to every new state and the small tasks it
// starts, the tunnel ping while connected and the knock while connecting.

#include "app/model/AppModel.h"

#include <boost/asio/this_coro.hpp>

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/prefs/ReviewAsk.h"
#include "core/probe/TunnelPing.h"
#include "core/store/ControlFlag.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"
#include "platform/async/Cancelled.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace keys = modelkeys;

namespace {

using Kind = TunnelState::Kind;

// A sleep whose cancellation is no error: the caller decides what a cut-short wait means.
boost::asio::awaitable<bool> sleepOrCut(Clock& clock, Clock::Duration d) {
  try {
    co_await clock.sleep(d);
    co_return true;
  } catch (const boost::system::system_error&) {
    // Asio reports a cancelled wait as a system_error. It becomes false here, so a caller that
    // must stop on cancellation has to ask `cancelled()` itself afterwards.
    co_return false;
  }
}

}  // namespace

void AppModel::setControlFlag(bool on) {
  // Only the app group's own settings: a model without them (tests, tools) writes nothing.
  if (groupDefaults_) ControlFlag::set(on, *groupDefaults_);
}

boost::asio::awaitable<void> AppModel::tunnelStateChanged(TunnelState state) {
  // Holds the model alive over every co_await below, since the coroutine keeps using its members.
  auto self = shared_from_this();
  const bool connectingNow = state.is(Kind::connecting);
  const bool reasserting = state.is(Kind::reasserting);
  if (!state.is(Kind::disconnected) && signInStep_) setSignInStep(std::nullopt);
  if (!connectingNow && !reasserting) endSwitch();
  if (connectingNow) {
    auto phase = co_await tunnel_.fetchPhase();
    // A newer state may have come meanwhile; its reaction has run, and this one is stale.
    if (!tunnel_.state().is(Kind::connecting)) co_return;
    setConnectDetail(std::move(phase));
  } else if (connectDetail_) {
    setConnectDetail(std::nullopt);
  }
  if (connectingNow) {
    // The handle is kept even after the task has finished, so repeated connecting states neither
    // restart the wait nor make a second offer. Only leaving the connecting state clears it.
    if (!tryInsteadTask_) tryInsteadTask_ = TaskHandle<void>::spawn(main_, tryInsteadLoop(weak_from_this()));
  } else {
    tryInsteadTask_.cancel();
    tryInsteadTask_ = {};
    if (tryInsteadServer_) setTryInsteadServer(std::nullopt);
  }
  if (connectingNow || reasserting) knockWhileConnecting();
  // Stopping first matters: `startTunnelPing` returns early while a loop is running, so a repeated
  // connected state would otherwise keep the old loop and its old reading.
  stopTunnelPing();
  if (state.isOn()) startTunnelPing();

  switch (state.kind) {
    case Kind::connecting:
    case Kind::disconnecting:
    case Kind::reasserting: co_return;
    case Kind::connected: {
      // A working connection ends the automatic run: the next failure counts its hops from zero
      // again.
      autoStarted_ = false;
      autoHops_ = 0;
      if (selectedServerId_) {
        unreachable_.erase(*selectedServerId_);
        needsFreshPlan_.erase(*selectedServerId_);
      }
      // The flag is stored before the event is counted, so later connections with the same
      // settings don't count again.
      if (!defaults_.getBool(keys::firstConnectCounted).value_or(false)) {
        defaults_.set(keys::firstConnectCounted, true);
        api_.funnel("first_connect");
      }
      setControlFlag(true);
      onTunnelUp();
      spawn(goodConnectionTask(weak_from_this()));
      spawn(renewOthersTask(weak_from_this()));
      // These three run strictly in turn. The address refresh may wait through several attempts,
      // and the hop is pulled before it is reported.
      co_await refreshWhoAmI(true);
      co_await tunnel_.pullLastHop();
      co_await reportWorkingHop();
      co_return;
    }
    case Kind::disconnected:
      co_await consumePendingOutcome();
      setControlFlag(false);
      onTunnelDown();
      co_await refreshWhoAmI(true);
      co_return;
    case Kind::failed: break;
  }

  // The failure.
  if (selectedServerId_) {
    // Both marks stay until this server connects, when the connected case erases them. The time is
    // noted only for an unreachable server, not for other failures.
    needsFreshPlan_.insert(*selectedServerId_);
    if (state.unreachable) unreachable_[*selectedServerId_] = now();
  }
  if (tunnel_.permissionRefused()) defaults_.set(keys::userTurnedOff, true);
  setControlFlag(false);
  onTunnelDown();
  // The roads that worked on this network, read afresh on the pool for the fallback.
  if (state.unreachable) co_await readRoadsThatWorked();
  // The automatic move: the one rule of auto-connect decides whether and where.
  auto move = nextAutoMove(state.unreachable);
  if (move) {
    // Hops add up over successive failures, as only a connection resets them: two failed moves in
    // a row leave 2. `autoStarted_` is left alone here, so the run still counts as automatic if
    // the next server fails too.
    ++autoHops_;
    setAutoMoved(std::move(move->moved));
    spawn(autoMoveTask(weak_from_this(), move->to.id));
  }
  // With nowhere left to move, the automatic run is over and its notice is withdrawn.
  if (!move && autoStarted_) {
    autoStarted_ = false;
    setAutoMoved(std::nullopt);
  }
  co_await refreshWhoAmI(true);
}

void AppModel::onTunnelUp() { spawn(probeLater(weak_from_this(), timing_.probeAfterConnect)); }

void AppModel::onTunnelDown() { spawn(probeLater(weak_from_this(), Clock::Duration::zero())); }

// The model is locked just long enough to fetch the clock, so a pending delay does not keep it
// alive. The clock is used while no reference is held and must therefore outlive the model.
boost::asio::awaitable<void> AppModel::probeLater(std::weak_ptr<AppModel> weak, Clock::Duration delay) {
  if (delay > Clock::Duration::zero()) {
    Clock* clock = nullptr;
    {
      auto self = weak.lock();
      if (!self) co_return;
      clock = &self->clock_;
    }
    co_await sleepOrCut(*clock, delay);
  }
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->probeLatencies(true);
}

boost::asio::awaitable<void> AppModel::goodConnectionTask(std::weak_ptr<AppModel> weak) {
  Clock* clock = nullptr;
  Clock::Duration hold{};
  {
    auto self = weak.lock();
    if (!self) co_return;
    clock = &self->clock_;
    hold = self->timing_.goodConnectionHold;
  }
  co_await sleepOrCut(*clock, hold);
  auto self = weak.lock();
  // The state is read again after the hold, so a tunnel that has gone off by then doesn't count as
  // a good connection.
  if (!self || !self->tunnel_.state().isOn()) co_return;
  ReviewAsk::onGoodConnection(self->defaults_, self->now());
}

boost::asio::awaitable<void> AppModel::autoMoveTask(std::weak_ptr<AppModel> weak, std::string serverId) {
  auto self = weak.lock();
  if (!self) co_return;
  // The flag covers exactly the span of `connect` and is lowered on both ways out, so an exception
  // can't leave it raised.
  self->autoConnecting_ = true;
  try {
    co_await self->connect(std::move(serverId));
  } catch (...) {
    self->autoConnecting_ = false;
    throw;
  }
  self->autoConnecting_ = false;
}

// Despite its name this makes one pass: wait, read the roads, offer a server if the tunnel is
// still connecting.
boost::asio::awaitable<void> AppModel::tryInsteadLoop(std::weak_ptr<AppModel> weak) {
  Clock* clock = nullptr;
  Clock::Duration wait{};
  {
    auto self = weak.lock();
    if (!self) co_return;
    clock = &self->clock_;
    wait = self->timing_.tryInsteadAfter;
  }
  co_await sleepOrCut(*clock, wait);
  // `sleepOrCut` swallows the cancellation, so without this check a cancelled task would go on as
  // if its wait were over.
  if (co_await cancelled()) co_return;
  auto self = weak.lock();
  if (!self || !self->tunnel_.state().is(Kind::connecting)) co_return;
  co_await self->readRoadsThatWorked();
  if (co_await cancelled()) co_return;
  // The state may have changed during the read. Its reaction has then withdrawn the offer, and
  // setting one now would bring it back.
  if (!self->tunnel_.state().is(Kind::connecting)) co_return;
  self->setTryInsteadServer(self->fallbackServer());
}

// ---- the tunnel ping and the knock ------------------------------------------------------------------

boost::asio::awaitable<std::optional<std::int64_t>> AppModel::roundTripWith(RoundTrip fn, const Environment& env,
                                                                            std::string resolver, int tries,
                                                                            double timeout) {
  if (fn) co_return co_await fn(std::move(resolver), tries, timeout);
  co_return co_await TunnelPing::measure(env, std::move(resolver), tries, timeout);
}

boost::asio::awaitable<std::optional<std::int64_t>> AppModel::roundTrip(std::string resolver) const {
  // Not a coroutine itself: the arguments are copied into the returned awaitable at once. It no
  // longer needs the model, only the environment, so `tunnelPingLoop` can let go of the model
  // before awaiting it.
  return roundTripWith(roundTrip_, env_, std::move(resolver), timing_.roundTripTries, timing_.roundTripTimeout);
}

void AppModel::startTunnelPing() {
  // A loop that ended by itself leaves a finished handle behind: that counts as none.
  if (tunnelPingTask_ && !tunnelPingTask_.done()) return;
  if (!tunnel_.state().isOn()) return;
  tunnelPingTask_ = TaskHandle<void>::spawn(main_, tunnelPingLoop(weak_from_this(), ++tunnelPingGen_));
}

void AppModel::stopTunnelPing() {
  // Outdates a loop that is still waiting, even if its cancellation comes too late. Say a loop
  // runs with generation 4: stopping makes it 5, the next start 6, and the old loop's late result
  // is dropped because 4 is not 6.
  ++tunnelPingGen_;
  tunnelPingTask_.cancel();
  tunnelPingTask_ = {};
  setTunnelPingMs(std::nullopt);
  liveRoadId_.reset();
}

boost::asio::awaitable<void> AppModel::tunnelPingLoop(std::weak_ptr<AppModel> weak, std::uint64_t generation) {
  for (;;) {
    if (co_await cancelled()) co_return;
    std::shared_ptr<AppModel> self = weak.lock();
    if (!self || !self->tunnel_.state().isOn()) co_return;
    // The plan is read anew on each pass, so a changed resolver is picked up. The lambda has its
    // own copy of the keychain handle and never touches the model from the pool.
    auto reading = modeldetail::keychainWork(self->env_.blocking, [k = self->keychain_] { return SharedStore::loadPlan(k); });
    // Nothing holds the model across a wait: a frame that ends late must not be its last owner.
    self.reset();
    auto plan = co_await std::move(reading);
    if (!plan) co_return;
    if (co_await cancelled()) co_return;
    self = weak.lock();
    // Anything may have happened during the wait, so the model, the generation and the state are
    // all checked again.
    if (!self || self->tunnelPingGen_ != generation || !self->tunnel_.state().isOn()) co_return;
    auto resolver = TunnelPing::resolver(plan->profile.dns);
    if (!resolver) co_return;
    auto measuring = self->roundTrip(*resolver);
    Clock* clock = &self->clock_;
    Clock::Duration period = self->timing_.tunnelPingPeriod;
    self.reset();
    auto ms = co_await std::move(measuring);
    if (co_await cancelled()) co_return;
    self = weak.lock();
    if (!self || self->tunnelPingGen_ != generation) co_return;
    // A failed measurement leaves the last reading in place, and the loop tries again after the
    // period.
    if (ms) {
      self->setTunnelPingMs(*ms);
      if (auto id = self->selectedServerId_) {
        // The map is copied, changed and handed back whole, so the change goes through the setter.
        auto latency = self->latency_;
        latency[*id] = *ms;
        self->setLatency(std::move(latency));
        if (self->latencyStale_.count(*id)) {
          auto stale = self->latencyStale_;
          stale.erase(*id);
          self->setLatencyStale(std::move(stale));
        }
        self->liveRoadId_ = *id;
      }
    }
    self.reset();
    co_await sleepOrCut(*clock, period);
  }
}

void AppModel::knockWhileConnecting() {
  // One loop serves all connecting and reasserting states. `tunnelStateChanged` doesn't cancel it;
  // the loop ends itself when it next looks and finds neither state.
  if (knockTask_ && !knockTask_.done()) return;
  knockTask_ = TaskHandle<void>::spawn(main_, knockLoop(weak_from_this()));
}

boost::asio::awaitable<void> AppModel::knockLoop(std::weak_ptr<AppModel> weak) {
  // The resolver of the active plan, read once (away from the main executor).
  std::string resolver;
  {
    auto self = weak.lock();
    if (!self) co_return;
    auto reading = modeldetail::keychainWork(self->env_.blocking, [k = self->keychain_] { return SharedStore::loadPlan(k); });
    auto plan = co_await std::move(reading);
    if (!plan) co_return;
    auto found = TunnelPing::resolver(plan->profile.dns);
    if (!found) co_return;
    resolver = std::move(*found);
  }
  for (;;) {
    if (co_await cancelled()) co_return;
    auto self = weak.lock();
    if (!self) co_return;
    const auto& state = self->tunnel_.state();
    if (!state.is(Kind::connecting) && !state.is(Kind::reasserting)) co_return;
    // Fired and forgotten: nothing waits for these round trips or reads their results.
    for (int i = 0; i < self->timing_.knocksPerPass; ++i) {
      // The trip is a parameter, not a capture: parameters move into the coroutine's frame, while
      // captures would die with this temporary lambda before the trip ended.
      self->spawn([](boost::asio::awaitable<std::optional<std::int64_t>> trip) -> boost::asio::awaitable<void> {
        co_await std::move(trip);
      }(roundTripWith(self->roundTrip_, self->env_, resolver, self->timing_.roundTripTries,
                      self->timing_.roundTripTimeout)));
    }
    Clock* clock = &self->clock_;
    Clock::Duration period = self->timing_.knockPeriod;
    self.reset();
    // The pause doesn't depend on the round trips, so a new pass may start while earlier ones are
    // still under way.
    co_await sleepOrCut(*clock, period);
  }
}

}  // namespace wren
