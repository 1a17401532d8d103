// The built-in fetch of signed endpoint lists behind `warmBackup` and `freshBackupRoads`.

#include "core/api/ApiClient.h"

namespace wren {

BackupFetch ApiClient::defaultBackupFetch(const Environment&) {
  // No source transport is built into this client yet: a fetch finds no list, as when every source
  // is unreachable.
  return [](BackupFetchRequest) -> boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>> {
    co_return std::nullopt;
  };
}

}  // namespace wren
