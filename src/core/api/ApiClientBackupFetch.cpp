// The built-in fetch of signed endpoint lists behind `warmBackup` and `freshBackupRoads`: the race
// over the mirrors, the DNS-over-HTTPS record and the Nostr boards (those of the last accepted list
// first).

#include "core/api/ApiClient.h"

namespace wren {
namespace {

boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>> fetchLists(const Environment& env,
                                                                                BackupFetchRequest request) {
  BackupEndpoints::RaceInputs inputs;
  inputs.now = request.now;
  inputs.minVersion = request.minVersion;
  inputs.keys = std::move(request.keys);
  inputs.download = std::move(request.download);
  inputs.groupKey = std::move(request.groupKey);
  auto sources = BackupEndpoints::withSignedBoards(request.mirrors, request.signedBoards);
  auto fetching = BackupEndpoints::fetch(env, std::move(sources), std::move(inputs));
  co_return co_await std::move(fetching);
}

}  // namespace

BackupFetch ApiClient::defaultBackupFetch(const Environment& env) {
  // The environment outlives the client, and so every fetch the client starts.
  return [&env](BackupFetchRequest request) { return fetchLists(env, std::move(request)); };
}

}  // namespace wren
