// The actions whose bodies are still to come: the connect road, registration, leases, the tunnel
// reactions, pause and switching. Each ends with
// `AppModel::NotYet`, so a screen that calls one learns it did nothing.

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

boost::asio::awaitable<void> AppModel::connect(std::optional<std::string>) { throw NotYet("connect"); co_return; }
boost::asio::awaitable<void> AppModel::toggle() { throw NotYet("toggle"); co_return; }
boost::asio::awaitable<void> AppModel::disconnect() { throw NotYet("disconnect"); co_return; }
boost::asio::awaitable<void> AppModel::select(std::string) { throw NotYet("select"); co_return; }
boost::asio::awaitable<void> AppModel::pause(int) { throw NotYet("pause"); co_return; }
boost::asio::awaitable<void> AppModel::resume() { throw NotYet("resume"); co_return; }
boost::asio::awaitable<TunnelPlan> AppModel::provision(FleetServer) { throw NotYet("provision"); co_return TunnelPlan{}; }
boost::asio::awaitable<void> AppModel::ensureProvisioned() { throw NotYet("ensureProvisioned"); co_return; }
boost::asio::awaitable<void> AppModel::retrySetup() { throw NotYet("retrySetup"); co_return; }
boost::asio::awaitable<void> AppModel::warmLeaseIfDue() { throw NotYet("warmLeaseIfDue"); co_return; }
boost::asio::awaitable<void> AppModel::renewLeaseIfStale() { throw NotYet("renewLeaseIfStale"); co_return; }
boost::asio::awaitable<void> AppModel::renewOtherLocations() { throw NotYet("renewOtherLocations"); co_return; }
boost::asio::awaitable<void> AppModel::tunnelStateChanged(TunnelState) { throw NotYet("tunnelStateChanged"); co_return; }

void AppModel::startTunnelPing() {
  // Only a connected tunnel is pinged; the ping itself is still to come.
  if (!tunnel_.state().isOn()) return;
  throw NotYet("startTunnelPing");
}

void AppModel::stopTunnelPing() {
  tunnelPingTask_.cancel();
  tunnelPingTask_ = {};
  setTunnelPingMs(std::nullopt);
}

TunnelState AppModel::shownState() const {
  if (switchHeld_) return TunnelState::of(TunnelState::Kind::connected);
  if (starting_) return TunnelState::of(TunnelState::Kind::connecting);
  return tunnel_.state();
}

}  // namespace wren
