// The built-in fetch of signed endpoint lists behind `warmBackup` and `freshBackupRoads`: every
// source raced at once (web copies, the DNS-over-HTTPS record, the boards named by the last accepted
// list), through the environment's clock, resolver and randomness.

#include "core/api/ApiClient.h"

#include "platform/deploy/Deployment.h"

namespace wren {

namespace {

boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>> fetchLists(const Environment* env,
                                                                                BackupFetchRequest request) {
  BackupEndpoints::RaceInputs inputs;
  inputs.now = request.now;
  inputs.minVersion = request.minVersion;
  inputs.keys = std::move(request.keys);
  if (request.download) {
    inputs.download = std::move(request.download);
  } else {
    BackupEndpoints::DownloadOptions options;
    options.resolver = &env->resolver;
    inputs.download = BackupEndpoints::downloader(std::move(options));
  }
  inputs.groupKey = std::move(request.groupKey);
  inputs.nostrRead = NostrMirror::reader(env->clock, env->random, Deployment::compiled());
  auto sources = BackupEndpoints::withSignedBoards(request.mirrors, request.signedBoards);
  auto fetching = BackupEndpoints::fetch(env->clock, std::move(sources), std::move(inputs));
  co_return co_await std::move(fetching);
}

}  // namespace

BackupFetch ApiClient::defaultBackupFetch(const Environment& env) {
  return [env = &env](BackupFetchRequest request) { return fetchLists(env, std::move(request)); };
}

}  // namespace wren
