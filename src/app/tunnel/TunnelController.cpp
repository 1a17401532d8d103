#include "app/tunnel/TunnelController.h"

#include <boost/system/system_error.hpp>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "app/tunnel/SetupGate.h"
#include "app/tunnel/TunnelRules.h"
#include "core/env/Environment.h"
#include "core/split/LocalSites.h"
#include "core/split/SkipList.h"
#include "core/store/Keychain.h"
#include "core/probe/LatencySignal.h"
#include "core/tunnel/SharedStore.h"
#include "core/tunnel/TunnelPlan.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/OnceEvent.h"
#include "platform/async/TaskHandle.h"
#include "platform/async/TaskSet.h"
#include "platform/bytes/Bytes.h"
#include "platform/vpn/VpnService.h"

namespace wren {

namespace asio = boost::asio;
using Kind = TunnelState::Kind;

namespace {

constexpr const char* kDescription = "Wren VPN";
constexpr int kInvalid = vpnStatusNumber(VpnStatus::invalid), kDisconnected = vpnStatusNumber(VpnStatus::disconnected),
              kConnected = vpnStatusNumber(VpnStatus::connected), kReasserting = vpnStatusNumber(VpnStatus::reasserting),
              kDisconnecting = vpnStatusNumber(VpnStatus::disconnecting);

bool upOrComing(const TunnelState& s) {
  return s.is(Kind::connecting) || s.is(Kind::connected) || s.is(Kind::reasserting);
}

}  // namespace

struct TunnelController::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::any_io_executor ex, Clock& c, BlockingPool& p, VpnService& s, Keychain k, TunnelFlag& f, SetupGate& g,
       std::string id, Timing t)
      : executor(ex),
        clock(c),
        pool(p),
        service(s),
        keychain(std::move(k)),
        flag(f),
        gate(g),
        tunnelId(std::move(id)),
        timing(t),
        tasks(ex) {}

  asio::any_io_executor executor;
  Clock& clock;
  BlockingPool& pool;
  VpnService& service;
  Keychain keychain;  // a value sharing the app's back end; used only on the pool
  TunnelFlag& flag;
  SetupGate& gate;
  const std::string tunnelId;
  const Timing timing;

  State state;
  std::optional<Clock::WallTime> connectedSince;
  std::optional<std::string> tunnelInterface;
  std::optional<SharedStore::Outcome> pendingOutcome;
  std::optional<VpnConfiguration> manager;
  bool holdUntilRoad = false;
  std::optional<Clock::MonoTime> switchAskedAt;
  TaskHandle<void> walkWatch;
  bool watching = false;
  std::uint64_t refreshTickets = 0;
  std::uint64_t appliedTicket = 0;
  // Counts the user's turn-offs: a connect that sees it move gives up where it stands.
  std::uint64_t turnOffs = 0;
  // The last keychain call asked for: each call waits for the one before it (see `onKeychain`).
  std::shared_ptr<OnceEvent> keychainTail;
  std::function<void()> changed;
  TaskSet tasks;

  void notify() {
    if (changed) changed();
  }
  void setState(State s) {
    state = std::move(s);
    notify();
  }

  // --- the keychain

  // Runs `fn(keychain)` on the blocking pool (a locked keyring may keep a call waiting for seconds;
  // this executor is the GUI thread in the app). Calls run one at a time in the order they are asked
  // for (the turn is taken here, not when the call is first awaited), so a deletion asked for before
  // a read is never overtaken by it. The call holds nothing of the controller.
  template <class F>
  asio::awaitable<std::invoke_result_t<F&, Keychain&>> onKeychain(F fn) {
    auto before = std::exchange(keychainTail, std::make_shared<OnceEvent>());
    return inTurn(std::move(before), Turn{keychainTail}, pool, keychain, std::move(fn));
  }

  // Ends a keychain call's turn when the call's frame goes, whether it ran or not.
  struct Turn {
    std::shared_ptr<OnceEvent> event;
    Turn(std::shared_ptr<OnceEvent> e) : event(std::move(e)) {}
    Turn(Turn&& other) noexcept = default;
    Turn(const Turn&) = delete;
    ~Turn() {
      if (event) event->set();
    }
  };

  template <class F>
  static asio::awaitable<std::invoke_result_t<F&, Keychain&>> inTurn(std::shared_ptr<OnceEvent> before,
                                                                     [[maybe_unused]] Turn turn,
                                                                     BlockingPool& pool, Keychain keychain, F fn) {
    if (before && !before->isSet()) co_await before->wait();
    // Named locals, not temporaries in the co_await expression: GCC 12 mishandles their lifetime.
    auto call = [k = std::move(keychain), fn = std::move(fn)]() mutable { return fn(k); };
    auto work = offload(pool, std::move(call));
    co_return co_await std::move(work);
  }

  asio::awaitable<std::optional<SharedStore::Outcome>> storedOutcome() {
    return onKeychain([](Keychain& k) { return SharedStore::loadOutcome(k); });
  }
  asio::awaitable<void> clearStoredOutcome() {
    return onKeychain([](Keychain& k) { SharedStore::clearOutcome(k); });
  }

  // --- status

  asio::awaitable<int> statusNow() {
    if (!manager) co_return kInvalid;
    try {
      co_return (co_await service.connectionInfo(tunnelId)).status;
    } catch (const VpnError&) {
      co_return kInvalid;  // no service, no tunnel
    }
  }

  static asio::awaitable<void> refresh(std::shared_ptr<Impl> self) {
    std::uint64_t ticket = ++self->refreshTickets;
    std::optional<VpnConnectionInfo> info;
    if (self->manager) {
      try {
        info = co_await self->service.connectionInfo(self->tunnelId);
      } catch (const VpnError&) {
        info = VpnConnectionInfo{};
      }
    }
    // Refreshes overlap while they wait on the service; only the latest reading may be applied.
    if (ticket < self->appliedTicket) co_return;
    self->appliedTicket = ticket;
    // Named before the awaitable is made: GCC 12 destroys a temporary inside a co_await operand twice
    // (the reading holds the device's name).
    std::optional<VpnConnectionInfo> reading = self->manager ? std::move(info) : std::nullopt;
    auto applying = apply(self, std::move(reading), ticket);
    co_await std::move(applying);
  }

  static asio::awaitable<void> apply(std::shared_ptr<Impl> self, std::optional<VpnConnectionInfo> info,
                                     std::uint64_t ticket) {
    // The device's name stays known once the service has said it: a device of ours that outlives a
    // reading (one that failed, or a tunnel on its way down) is still ours.
    if (info && info->interface) self->tunnelInterface = info->interface;
    if (!info) {
      self->setState(State::of(Kind::disconnected));
    } else if (auto mapped = TunnelRules::stateForStatus(info->status, self->holdUntilRoad)) {
      self->setState(*mapped);
      if (info->status == kConnected) {
        self->connectedSince = info->connectedDate;
        self->notify();
        self->startWalkWatch();
      }
    } else {
      co_await stopHandling(self, ticket);
    }
    self->flag.set(self->state.isOn(), self->clock.wallNow());
  }

  static asio::awaitable<void> stopHandling(std::shared_ptr<Impl> self, std::uint64_t ticket) {
    const State before = self->state;
    auto stored = TunnelRules::actionable(co_await self->storedOutcome());
    // A newer reading, or a connect, that came while the store was read wins.
    if (self->appliedTicket != ticket || !(self->state == before)) co_return;
    if (stored) {
      co_await applyDisconnected(self, stored);
    } else if (upOrComing(before)) {
      self->tasks.spawn(fetchOutcome(self, before));
    } else {
      co_await applyDisconnected(self, std::nullopt);
    }
  }

  static asio::awaitable<void> fetchOutcome(std::shared_ptr<Impl> self, State before) {
    std::optional<VpnError> error;
    try {
      error = co_await self->service.lastDisconnectError(self->tunnelId);
    } catch (const VpnError&) {
    }
    if (error) {
      if (auto outcome = TunnelRules::outcomeFromError(*error, self->tunnelId, self->clock.wallNow())) {
        auto saving = self->onKeychain([o = *outcome](Keychain& k) { SharedStore::save(o, k); });
        co_await std::move(saving);
      }
    }
    if (!(self->state == before)) co_return;
    int status = co_await self->statusNow();
    // A connect or a new status that came while the error was fetched wins; the outcome stays stored.
    if (!(self->state == before) || (status != kInvalid && status != kDisconnected)) co_return;
    auto stored = co_await self->storedOutcome();
    if (self->state == before) co_await applyDisconnected(self, stored);
  }

  // Sets the state a stop leads to from the stored outcome, at once; the deletion of an outcome that
  // became a failed state follows on the pool.
  static asio::awaitable<void> applyDisconnected(std::shared_ptr<Impl> self,
                                                 std::optional<SharedStore::Outcome> stored) {
    auto after = TunnelRules::afterStop(stored, self->state);
    if (after.publishPending) self->pendingOutcome = stored;
    self->state = after.state;
    self->connectedSince.reset();
    // Also when the stop handling ends after its refresh returned: the flag must not stay up over a
    // tunnel that has stopped.
    self->flag.set(self->state.isOn(), self->clock.wallNow());
    self->notify();
    if (after.clearStored) co_await self->clearStoredOutcome();
  }

  // --- the walk watch

  void startWalkWatch() {
    if (watching) return;
    watching = true;
    walkWatch = TaskHandle<void>::spawn(executor, watch(weak_from_this(), clock, timing.walkPoll));
  }

  // Sets the hold; refreshes only when it changed.
  static asio::awaitable<void> hold(std::shared_ptr<Impl> self, bool value) {
    if (self->holdUntilRoad == value) co_return;
    self->holdUntilRoad = value;
    co_await refresh(self);
  }

  // Less than the grace has passed since the provider accepted a switch (a negative time counts too).
  bool switchYoung() const {
    return switchAskedAt && clock.monoNow() - *switchAskedAt < timing.switchGrace;
  }

  static asio::awaitable<void> watch(std::weak_ptr<Impl> weak, Clock& clock, Clock::Duration poll) {
    bool walked = false;
    try {
      for (;;) {
        {
          auto self = weak.lock();
          if (!self) co_return;
          int status = co_await self->statusNow();
          if (!self->manager || (status != kConnected && status != kReasserting)) {
            if (self->holdUntilRoad) {
              self->holdUntilRoad = false;
              co_await refresh(self);
            }
            break;
          }
          auto raw = co_await self->service.sendProviderMessage(self->tunnelId, "walking", self->timing.messageDeadline);
          if (!raw) {
            // No answer by the deadline tells nothing: the provider may still be walking, and may
            // answer the next poll. Only the grace of a switch runs out meanwhile.
            if (!walked && self->switchAskedAt) co_await hold(self, self->switchYoung());
          } else if (TunnelRules::replyText(std::move(raw)) == TunnelRules::stillWalking) {
            co_await hold(self, true);
            walked = true;
          } else if (walked || !self->switchAskedAt) {
            co_await hold(self, false);
            break;
          } else {
            const bool young = self->switchYoung();
            co_await hold(self, young);
            if (!young) break;
          }
        }
        // The controller is held only while a round runs, never across the pause.
        co_await clock.sleep(poll);
      }
    } catch (const boost::system::system_error&) {
      // Cancelled: the controller is going away.
      co_return;
    }
    if (auto self = weak.lock()) self->watching = false;
  }

  // --- messages

  asio::awaitable<std::optional<std::string>> ask(std::string message, Clock::Duration deadline) {
    if (!manager) co_return std::nullopt;
    auto raw = co_await service.sendProviderMessage(tunnelId, std::move(message), deadline);
    co_return TunnelRules::replyText(std::move(raw));
  }

  // --- the configuration

  asio::awaitable<void> ensureManager(std::string serverDescription, bool onDemand, bool killSwitch, bool blockLan) {
    VpnConfiguration c = manager.value_or(VpnConfiguration{});
    c.providerIdentifier = tunnelId;
    c.serverAddress = std::move(serverDescription);
    c.includeAllNetworks = killSwitch;
    c.enforceRoutes = killSwitch;
    c.excludeLocalNetworks = !blockLan;
    c.localizedDescription = kDescription;
    c.enabled = true;
    c.onDemandEnabled = onDemand;
    c.onDemandConnectAnyInterface = onDemand;
    // A configuration already held keeps these values even when the save fails.
    if (manager) manager = c;
    co_await service.saveConfiguration(c);
    for (auto& saved : co_await service.loadConfigurations()) {
      if (saved.providerIdentifier == tunnelId) {
        c = std::move(saved);
        break;
      }
    }
    manager = std::move(c);
  }

  asio::awaitable<std::optional<VpnConfiguration>> findSaved() {
    for (auto& c : co_await service.loadConfigurations()) {
      if (c.providerIdentifier == tunnelId) co_return std::move(c);
    }
    co_return std::nullopt;
  }

  // The start options from the plan and the shared records as they stand now (read on the pool).
  asio::awaitable<VpnStartOptions> startOptions(const Plan& plan) {
    auto reading = onKeychain([](Keychain& k) {
      VpnStartOptions read;
      if (auto account = k.data(Keychain::Key::account)) read["account"] = asString(*account);
      if (auto country = k.data(Keychain::Key::networkCountry)) read["network_country"] = asString(*country);
      try {
        if (auto skip = SharedStore::loadSkip(k)) read["skip"] = json::encode(*skip);
      } catch (const json::Error&) {
      }
      try {
        if (auto local = SharedStore::loadLocalSites(k)) read["local_sites"] = json::encode(*local);
      } catch (const json::Error&) {
      }
      return read;
    });
    VpnStartOptions o = co_await std::move(reading);
    o["source"] = "app";
    if (plan.json) o["plan"] = *plan.json;
    co_return o;
  }

  asio::awaitable<void> pauseFor(Clock::Duration d) { co_await clock.sleep(d); }

  static asio::awaitable<void> connect(std::shared_ptr<Impl> self, Plan plan, bool onDemand, bool killSwitch,
                                       bool blockLan) {
    // A turn-off that comes while this connect waits wins: the connect stops at its next step and
    // starts nothing; when it had already saved or started, the stop runs once more after it.
    const std::uint64_t offsAtStart = self->turnOffs;
    auto turnedOff = [&self, offsAtStart] { return self->turnOffs != offsAtStart; };

    co_await self->gate.replaceIfDue();
    if (turnedOff()) {
      co_await gaveUp(self);
      co_return;
    }
    if (!self->gate.isReady()) {
      self->gate.present();
      // The tunnel may be running: show what the service reports rather than "disconnected".
      co_await refresh(self);
      co_return;
    }
    self->pendingOutcome.reset();
    self->notify();
    co_await self->clearStoredOutcome();
    if (turnedOff()) {
      co_await gaveUp(self);
      co_return;
    }

    if (self->state.is(Kind::connected)) {
      const auto askedAt = self->clock.monoNow();
      auto reply = co_await self->ask(TunnelRules::switchMessage(plan.json), self->timing.messageDeadline);
      if (turnedOff()) {
        co_await gaveUp(self);
        co_return;
      }
      if (reply == TunnelRules::switchAccepted) {
        self->holdUntilRoad = true;
        self->switchAskedAt = self->clock.monoNow();
        co_await refresh(self);
        co_return;
      }
      // No answer at once is a provider that is not there (a restart follows); one the whole
      // deadline long is a provider that holds the message.
      const bool held = !reply && self->clock.monoNow() - askedAt >= self->timing.messageDeadline;
      if (held && self->state.is(Kind::connected)) {
        // The provider kept the message past its deadline: it cannot be trusted with the tunnel. It
        // is stopped and the switch ends as a failure the user can retry from.
        co_await stopSilent(self, offsAtStart);
        co_return;
      }
    }

    if (upOrComing(self->state)) {
      if (self->manager) {
        try {
          co_await self->service.stop(self->tunnelId);
        } catch (const VpnError&) {
        }
        if (turnedOff()) {
          co_await gaveUp(self);
          co_return;
        }
      }
      for (int i = 0; i < self->timing.stopChecks; ++i) {
        bool stopped = self->manager && co_await self->statusNow() == kDisconnected;
        if (turnedOff()) {
          co_await gaveUp(self);
          co_return;
        }
        if (!stopped) co_await self->pauseFor(self->timing.stopPause);
        if (turnedOff()) {
          co_await gaveUp(self);
          co_return;
        }
      }
    }
    for (int i = 0; i < self->timing.settleChecks; ++i) {
      if (!self->manager) break;
      int status = co_await self->statusNow();
      if (turnedOff()) {
        co_await gaveUp(self);
        co_return;
      }
      bool wait = status == kDisconnecting ||
                  (self->state.is(Kind::disconnecting) && status != kInvalid && status != kDisconnected);
      if (!wait) break;
      co_await self->pauseFor(self->timing.settlePause);
      if (turnedOff()) {
        co_await gaveUp(self);
        co_return;
      }
    }

    self->setState(State::of(Kind::connecting));
    std::optional<VpnError> failure;
    try {
      co_await self->ensureManager(plan.serverName, onDemand, killSwitch, blockLan);
      if (turnedOff()) {
        // The save may have landed after the turn-off's own: on demand goes off again.
        co_await stopInBackground(self);
        co_await gaveUp(self);
        co_return;
      }
      auto options = co_await self->startOptions(plan);
      if (turnedOff()) {
        co_await stopInBackground(self);
        co_await gaveUp(self);
        co_return;
      }
      co_await self->service.start(self->tunnelId, std::move(options));
      if (turnedOff()) {
        co_await stopInBackground(self);
        co_await gaveUp(self);
        co_return;
      }
    } catch (const VpnError& e) {
      failure = e;
    }
    if (failure) {
      if (turnedOff()) {
        co_await gaveUp(self);
        co_return;
      }
      self->setState(State::failed(failure->code() == VpnError::configurationRefused
                                       ? std::string(TunnelRules::permissionMessage)
                                       : failure->description(),
                                   false));
    }
  }

  // A connect that a turn-off cut short: the state follows what the service reports now, since a
  // turn-off that found nothing running leaves no status change behind to read it from.
  // (While a stop is under way, its status events set the state.)
  static asio::awaitable<void> gaveUp(std::shared_ptr<Impl> self) {
    const int status = co_await self->statusNow();
    if (status == kDisconnected || status == kInvalid) co_await refresh(self);
  }

  // Stops a provider that did not answer a switch in time, waits (bounded) for the stop and then
  // shows the failure; a stop that follows keeps it (see `TunnelRules::afterStop`).
  static asio::awaitable<void> stopSilent(std::shared_ptr<Impl> self, std::uint64_t offsAtStart) {
    auto turnedOff = [&self, offsAtStart] { return self->turnOffs != offsAtStart; };
    self->setState(State::of(Kind::disconnecting));
    if (self->manager) {
      try {
        co_await self->service.stop(self->tunnelId);
      } catch (const VpnError&) {
      }
    }
    for (int i = 0; i < self->timing.stopChecks; ++i) {
      if (turnedOff()) co_return;
      int status = co_await self->statusNow();
      if (status == kDisconnected || status == kInvalid) break;
      co_await self->pauseFor(self->timing.stopPause);
    }
    if (turnedOff()) co_return;
    self->connectedSince.reset();
    self->setState(State::failed(std::string(TunnelRules::switchUnanswered), false));
    self->flag.set(false, self->clock.wallNow());
  }

  static asio::awaitable<void> stopInBackground(std::shared_ptr<Impl> self) {
    if (!self->manager) co_return;
    auto c = *self->manager;
    c.onDemandEnabled = false;
    self->manager->onDemandEnabled = false;
    try {
      co_await self->service.saveConfiguration(c);
    } catch (const VpnError&) {
      // The tunnel is stopped all the same.
    }
    try {
      co_await self->service.stop(self->tunnelId);
    } catch (const VpnError&) {
    }
  }
};

TunnelController::TunnelController(asio::any_io_executor main, Clock& clock, BlockingPool& pool, VpnService& service,
                                   Keychain& keychain, TunnelFlag& flag, SetupGate& gate, std::string tunnelBundleId,
                                   Timing timing)
    : impl_(std::make_shared<Impl>(std::move(main), clock, pool, service, keychain, flag, gate,
                                   std::move(tunnelBundleId), timing)) {
  std::weak_ptr<Impl> weak = impl_;
  service.setStatusListener([weak](const std::string& provider) {
    auto self = weak.lock();
    if (!self || (!provider.empty() && provider != self->tunnelId)) return;
    // Without a configuration there is no tunnel to follow: a dropped service or another provider's
    // event must not replace what the controller shows (a refused first save stays failed).
    if (!self->manager) return;
    // Each change is refreshed in a task of its own, never inside the listener.
    self->tasks.spawn(Impl::refresh(self));
  });
}

TunnelController::TunnelController(asio::any_io_executor main, const Environment& env, VpnService& service,
                                   Keychain& keychain, SetupGate& gate, std::string tunnelBundleId, Timing timing)
    : TunnelController(std::move(main), env.clock, env.blocking, service, keychain,
                       env.tunnelFlag ? *env.tunnelFlag
                                      : throw std::invalid_argument("the environment holds no tunnel flag"),
                       gate, std::move(tunnelBundleId), timing) {}

TunnelController::~TunnelController() {
  impl_->service.setStatusListener(nullptr);
  impl_->changed = nullptr;
  impl_->walkWatch.cancel();
  impl_->tasks.cancelAll();
}

const TunnelController::State& TunnelController::state() const { return impl_->state; }
std::optional<Clock::WallTime> TunnelController::connectedSince() const { return impl_->connectedSince; }
const std::optional<std::string>& TunnelController::tunnelInterface() const { return impl_->tunnelInterface; }
const std::optional<SharedStore::Outcome>& TunnelController::pendingOutcome() const { return impl_->pendingOutcome; }
const std::string& TunnelController::tunnelBundleId() const { return impl_->tunnelId; }
void TunnelController::onChange(std::function<void()> changed) { impl_->changed = std::move(changed); }

bool TunnelController::permissionRefused() const {
  return impl_->state.is(Kind::failed) && impl_->state.message.starts_with(TunnelRules::permissionPrefix);
}

asio::awaitable<void> TunnelController::load() {
  auto self = impl_;
  try {
    self->manager = co_await self->findSaved();
    co_await Impl::refresh(self);
  } catch (const VpnError&) {
    // The configuration stays as it was; the stored outcome is still read.
  }
  auto stored = co_await self->storedOutcome();
  if (stored && stored->kind == TunnelRules::pendingKind) {
    self->pendingOutcome = stored;
    self->notify();
  }
}

asio::awaitable<void> TunnelController::installConfiguration(bool killSwitch, bool blockLan) {
  auto self = impl_;
  if (!self->manager) self->manager = co_await self->findSaved();
  std::string description =
      self->manager && !self->manager->serverAddress.empty() ? self->manager->serverAddress : kDescription;
  co_await self->ensureManager(description, false, killSwitch, blockLan);
  co_await Impl::refresh(self);
}

asio::awaitable<void> TunnelController::updateRules(bool onDemand, bool killSwitch, bool blockLan,
                                                    std::string serverDescription) {
  auto self = impl_;
  try {
    co_await self->ensureManager(std::move(serverDescription), onDemand, killSwitch, blockLan);
  } catch (const VpnError&) {
  }
}

asio::awaitable<void> TunnelController::removeConfiguration() {
  auto self = impl_;
  if (self->manager) {
    try {
      co_await self->service.stop(self->tunnelId);
    } catch (const VpnError&) {
    }
  }
  std::vector<VpnConfiguration> saved;
  try {
    saved = co_await self->service.loadConfigurations();
  } catch (const VpnError&) {
  }
  for (const auto& c : saved) {
    if (c.providerIdentifier != self->tunnelId) continue;
    try {
      co_await self->service.removeConfiguration(c.providerIdentifier);
    } catch (const VpnError&) {
    }
  }
  self->manager.reset();
  self->state = State::of(Kind::disconnected);
  self->connectedSince.reset();
  self->notify();
}

TunnelController::Plan TunnelController::planFor(const TunnelPlan& plan) {
  Plan out;
  out.serverName = plan.profile.server.name;
  try {
    out.json = json::encode(plan);
  } catch (const json::Error&) {
    // A plan that does not encode starts without its "plan" key and switches with the bare word.
  }
  return out;
}

asio::awaitable<void> TunnelController::connect(const TunnelPlan& plan, bool onDemand, bool killSwitch,
                                                bool blockLan) {
  co_await Impl::connect(impl_, planFor(plan), onDemand, killSwitch, blockLan);
}

asio::awaitable<void> TunnelController::connect(Plan plan, bool onDemand, bool killSwitch, bool blockLan) {
  co_await Impl::connect(impl_, std::move(plan), onDemand, killSwitch, blockLan);
}

void TunnelController::disconnect() {
  auto& self = *impl_;
  if (!self.manager) {
    ++self.turnOffs;
    self.setState(State::of(Kind::disconnected));
    return;
  }
  ++self.turnOffs;
  if (self.state.isBusy() || self.state.isOn()) self.setState(State::of(Kind::disconnecting));
  self.tasks.spawn(Impl::stopInBackground(impl_));
}

void TunnelController::consumeOutcome() {
  impl_->pendingOutcome.reset();
  impl_->notify();
  // Deleted on the pool, ahead of any keychain call asked for after this one.
  impl_->tasks.spawn(impl_->clearStoredOutcome());
}

asio::awaitable<void> TunnelController::applySkip(const SkipUpdate& update) {
  auto self = impl_;
  if (!self->state.is(Kind::connected) && !self->state.is(Kind::reasserting)) co_return;
  std::string body;
  try {
    body = json::encode(update);
  } catch (const json::Error&) {
    co_return;
  }
  co_await self->ask("skip\n" + body, self->timing.messageDeadline);
}

asio::awaitable<void> TunnelController::pullLastHop() {
  auto self = impl_;
  auto reply = co_await self->ask("lasthop", self->timing.messageDeadline);
  if (!reply) co_return;
  std::optional<SharedStore::LastHop> hop;
  try {
    hop = json::decode<SharedStore::LastHop>(*reply);
  } catch (const json::Error&) {
    // An unreadable answer leaves the stored hop as it was.
    co_return;
  }
  auto saving = self->onKeychain([h = std::move(*hop)](Keychain& k) { SharedStore::save(h, k); });
  co_await std::move(saving);
}

asio::awaitable<std::optional<std::string>> TunnelController::fetchPhase() {
  co_return co_await impl_->ask("phase", impl_->timing.messageDeadline);
}

asio::awaitable<std::optional<TunnelController::Counters>> TunnelController::fetchCounters() {
  auto reply = co_await impl_->ask("runtime", impl_->timing.pollDeadline);
  if (!reply) co_return std::nullopt;
  auto [rx, tx] = TunnelRules::parseCounters(*reply);
  co_return Counters{rx, tx};
}

asio::awaitable<std::optional<std::optional<std::int64_t>>> TunnelController::probeOutside(
    std::optional<std::string> request) {
  auto self = impl_;
  if (!request) co_return std::optional<std::int64_t>();
  if (!self->manager) co_return std::nullopt;
  auto raw = co_await self->service.sendProviderMessage(self->tunnelId, std::move(*request), self->timing.probeDeadline);
  co_return TunnelRules::probeResult(raw);
}

asio::awaitable<std::optional<std::optional<std::int64_t>>> TunnelController::probeOutside(
    const std::vector<LatencySignal::Candidate>& candidates) {
  std::optional<std::string> request;
  if (!candidates.empty()) request = LatencySignal::encodeRequest(candidates);
  co_return co_await probeOutside(std::move(request));
}

asio::awaitable<std::optional<Clock::WallTime>> TunnelController::pause(int minutes) {
  auto reply = co_await impl_->ask("pause\n" + std::to_string(minutes), impl_->timing.messageDeadline);
  co_return TunnelRules::pauseEnd(reply, 0);
}

asio::awaitable<void> TunnelController::resumePause() {
  co_await impl_->ask("resume", impl_->timing.messageDeadline);
}

asio::awaitable<std::optional<Clock::WallTime>> TunnelController::pausedUntil() {
  auto reply = co_await impl_->ask("paused", impl_->timing.messageDeadline);
  co_return TunnelRules::pauseEnd(reply, TunnelRules::unixSeconds(impl_->clock.wallNow()));
}

asio::awaitable<void> TunnelController::shutdown() {
  auto self = impl_;
  self->service.setStatusListener(nullptr);
  self->walkWatch.cancel();
  if (self->walkWatch) {
    try {
      co_await self->walkWatch.join();
    } catch (const std::exception&) {
    }
  }
  co_await self->tasks.stop();
}

}  // namespace wren
