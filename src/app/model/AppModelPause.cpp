// Turning the VPN off (a pause that ends by itself, the user's disconnect, the toggle) and picking a
// location, with the hold that keeps a switch between locations looking connected.

#include "app/model/AppModel.h"

#include <boost/asio/this_coro.hpp>

#include <ctime>

#include "app/model/AppModelKeys_p.h"
#include "core/geo/CountryName.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace keys = modelkeys;

namespace {

using Kind = TunnelState::Kind;

// The time of day, hours and minutes, in the local time zone.
std::string shortTime(Clock::WallTime t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&tt, &local);
  char text[16] = {};
  std::strftime(text, sizeof text, "%H:%M", &local);
  return text;
}

}  // namespace

// ---- pause, disconnect, toggle ----------------------------------------------------------------------

bool AppModel::canPause() const { return !killSwitch_ && tunnel_.state().isOn() && !pausedUntil_; }

boost::asio::awaitable<void> AppModel::pause(int minutes) {
  if (!canPause()) co_return;
  auto end = now() + std::chrono::minutes(minutes);
  endPause();
  // A location change still on its way must not undo the pause.
  cutConnectRoad();
  endSwitch();
  tunnel_.disconnect();
  watchPause(end);
}

void AppModel::endPause() {
  pauseTask_.cancel();
  pauseTask_ = {};
  if (pausedUntil_) setPausedUntil(std::nullopt);
}

void AppModel::watchPause(WallTime end) {
  pauseTask_.cancel();
  setPausedUntil(end);
  pauseTask_ = TaskHandle<void>::spawn(main_, pauseLoop(weak_from_this(), end));
}

boost::asio::awaitable<void> AppModel::pauseLoop(std::weak_ptr<AppModel> weak, WallTime end) {
  Clock* clock = nullptr;
  Clock::Duration poll{};
  {
    auto self = weak.lock();
    if (!self) co_return;
    clock = &self->clock_;
    poll = self->timing_.pausePoll;
  }
  while (clock->wallNow() < end) {
    try {
      co_await clock->sleep(poll);
    } catch (const boost::system::system_error&) {
      co_return;
    }
    auto cs = co_await boost::asio::this_coro::cancellation_state;
    if (cs.cancelled() != boost::asio::cancellation_type::none) co_return;
  }
  auto self = weak.lock();
  if (!self) co_return;
  if (self->pausedUntil_ != end) co_return;
  self->setPausedUntil(std::nullopt);
  // The connect runs on its own: the next pause or disconnect must not cut it through this
  // task's handle, which is left to finish.
  self->spawn(connectTask(weak, std::nullopt));
}

boost::asio::awaitable<void> AppModel::resume() {
  if (!pausedUntil_) co_return;
  spawn(connectTask(weak_from_this(), std::nullopt));
}

std::optional<std::string> AppModel::pausedText() const {
  if (!pausedUntil_) return std::nullopt;
  return fill(L("Back on at {0}"), {std::string_view(shortTime(*pausedUntil_))});
}

boost::asio::awaitable<void> AppModel::disconnect() {
  defaults_.set(keys::userTurnedOff, true);
  autoStarted_ = false;
  if (autoMoved_) setAutoMoved(std::nullopt);
  endPause();
  endSwitch();
  // The user's last word wins at every step of a connect, a switch or the end of a pause: the
  // road gives up at its next check, and the controller, once it holds the plan, starts nothing.
  if (connecting_ && !cutConnectRoad()) co_return;
  tunnel_.disconnect();
  co_return;
}

bool AppModel::cutConnectRoad() {
  if (!connecting_) return false;
  cancelStart_ = true;
  queuedConnect_.reset();
  setStarting(false);
  const auto& state = tunnel_.state();
  // Only being prepared, with an idle tunnel: nothing to tell the controller.
  if (!handingOver_ && !state.isOn() && !state.isBusy()) return false;
  cancelReachedTunnel_ = true;
  return true;
}

boost::asio::awaitable<void> AppModel::toggle() {
  auto self = shared_from_this();
  const auto& state = tunnel_.state();
  if (state.isOn() || state.isBusy() || starting_) {
    co_await disconnect();
    co_return;
  }
  co_await connect(std::nullopt);
}

// ---- selection and switching ------------------------------------------------------------------------

boost::asio::awaitable<void> AppModel::select(std::string serverId) {
  auto self = shared_from_this();
  if (!isSignedIn()) {
    setPendingAction(PendingAction::signIn());
    co_return;
  }
  std::optional<FleetServer> server;
  for (const auto& s : fleet_) {
    if (s.id == serverId) {
      server = s;
      break;
    }
  }
  if (!server) co_return;
  if (!server->isOnline()) {
    setNotice(Notice::locationDown(countryName(server->country), server->unavailableReason().value_or("")));
    co_return;
  }
  setSelectedServerId(serverId);
  const auto& state = tunnel_.state();
  if (state.isOn() || state.is(Kind::connecting) || state.is(Kind::reasserting)) {
    setConnectDetail(fill(L("Switching to {0}"), {std::string_view(L(server->name))}));
    if (state.isOn()) beginSwitch(server->name);
    co_await connect(serverId);
    if (tunnel_.state().isOn()) endSwitch();
    co_return;
  }
  co_await connect(serverId);
}

void AppModel::beginSwitch(const std::string& name) {
  setSwitchingTo(name);
  setSwitchHeld(true);
  switchHoldTask_.cancel();
  switchHoldTask_ = TaskHandle<void>::spawn(main_, switchHoldTask(weak_from_this()));
}

boost::asio::awaitable<void> AppModel::switchHoldTask(std::weak_ptr<AppModel> weak) {
  Clock* clock = nullptr;
  Clock::Duration hold{};
  {
    auto self = weak.lock();
    if (!self) co_return;
    clock = &self->clock_;
    hold = self->timing_.switchHold;
  }
  try {
    co_await clock->sleep(hold);
  } catch (const boost::system::system_error&) {
    co_return;
  }
  auto cs = co_await boost::asio::this_coro::cancellation_state;
  if (cs.cancelled() != boost::asio::cancellation_type::none) co_return;
  auto self = weak.lock();
  if (!self) co_return;
  self->setSwitchHeld(false);
}

void AppModel::endSwitch() {
  switchHoldTask_.cancel();
  switchHoldTask_ = {};
  if (switchHeld_) setSwitchHeld(false);
  if (switchingTo_) setSwitchingTo(std::nullopt);
}

TunnelState AppModel::shownState() const {
  const TunnelState& state = tunnel_.state();
  if (switchHeld_ && switchingTo_ && (state.is(Kind::reasserting) || state.is(Kind::connecting))) {
    return TunnelState::of(Kind::connected);
  }
  if (starting_) {
    if (state.isOn()) return state;
    if (!state.isBusy()) return TunnelState::of(Kind::connecting);
  }
  return state;
}

std::optional<std::string> AppModel::switchingText() const {
  if (!switchingTo_) return std::nullopt;
  return fill(L("Switching to {0}"), {std::string_view(L(*switchingTo_))});
}

}  // namespace wren
