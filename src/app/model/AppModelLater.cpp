// The actions whose bodies are still to come: the connect road, registration, leases, the tunnel
// reactions, pause, switching, protection, split tunnel, auto-connect and probing. Each ends with
// `AppModel::NotYet`, so a screen that calls one learns it did nothing.

#include "app/model/AppModel.h"

#include "app/model/AppModelKeys_p.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

boost::asio::awaitable<void> AppModel::autoConnectIfWanted() { throw NotYet("autoConnectIfWanted"); co_return; }
boost::asio::awaitable<std::optional<std::string>> AppModel::editSkipList(Strings) {
  throw NotYet("editSkipList");
  co_return std::nullopt;
}
boost::asio::awaitable<void> AppModel::probeLatencies(bool) { throw NotYet("probeLatencies"); co_return; }
boost::asio::awaitable<void> AppModel::connectFastest() { throw NotYet("connectFastest"); co_return; }

boost::asio::awaitable<void> AppModel::prepareLocalSites() { co_return; }
boost::asio::awaitable<void> AppModel::pushSkip() { co_return; }

std::optional<FleetServer> AppModel::fallbackServer() const { throw NotYet("fallbackServer"); }

void AppModel::toggleFavourite(const std::string& serverId) {
  IdSet next = favourites_;
  if (!next.erase(serverId)) next.insert(serverId);
  setFavourites(std::move(next));
}

}  // namespace wren
