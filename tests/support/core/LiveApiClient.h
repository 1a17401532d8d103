#pragma once
// An API client in real time whose requests reach the service (the loopback simulator, by the
// deployment's resolve table) over the client's own pinned URL session on the base road, as the
// request pipeline takes it while the direct road answers. Each client has its own keychain and
// user defaults, so several play several devices of one account.

#include "core/api/ApiClient.h"
#include "core/api/ApiPipeline.h"
#include "core/store/Keychain.h"
#include "platform/async/SystemClock.h"
#include "platform/net/Resolver.h"
#include "platform/settings/SettingsStore.h"

#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

namespace wren::test {

/// The base road alone: the headers the client builds, sent on `client.useSession()` to the first
/// candidate URL of the path. A transport failure is the network error, as when no road answered.
class BaseRoadPipeline final : public ApiPipeline {
 public:
  boost::asio::awaitable<RoadReply> perform(ApiClient& client, ApiCall call) override;
};

class LiveApiClient {
 public:
  /// A client of the app's configuration (the deployment's API base URL) with the base-road pipeline.
  LiveApiClient();
  /// The same with `seams` in place of the product's where given (their pipeline defaults to the base
  /// road, the network key to "wifi").
  explicit LiveApiClient(ApiClient::Seams seams);
  /// A client of `config` with `seams` as given (a null pipeline is the client's own, a null network
  /// key "wifi") whose names are looked up by `names` (its override table must outlive the client).
  LiveApiClient(ApiClient::Config config, ApiClient::Seams seams, net::ResolverConfig names = {});
  ~LiveApiClient();
  LiveApiClient(const LiveApiClient&) = delete;
  LiveApiClient& operator=(const LiveApiClient&) = delete;

  /// Runs `op` on the client's strand in real time until it ends (at most `limit`); returns its result
  /// or rethrows.
  template <class T>
  T run(boost::asio::awaitable<T> op, std::chrono::milliseconds limit = std::chrono::seconds(30));

  boost::asio::io_context ctx;
  SystemClock clock;
  TestEnvironment environment{clock};
  TempDir dir;
  Keychain keychain;
  std::unique_ptr<SettingsStore> defaults;
  std::unique_ptr<ApiClient> client;

 private:
  /// Runs handlers until `done` or `limit`; false when the limit passed first.
  bool drive(const bool& done, std::chrono::milliseconds limit);
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
};

template <class T>
T LiveApiClient::run(boost::asio::awaitable<T> op, std::chrono::milliseconds limit) {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(client->executor(), std::move(op), [&](std::exception_ptr e) {
      done = true;
      error = e;
    });
  } else {
    boost::asio::co_spawn(client->executor(), std::move(op), [&](std::exception_ptr e, T v) {
      done = true;
      error = e;
      if (!e) value.emplace(std::move(v));
    });
  }
  if (!drive(done, limit)) throw std::runtime_error("the operation did not end in time");
  // The outcomes the operation left for the client to record are written before the test reads them.
  bool written = false;
  boost::asio::co_spawn(client->executor(), client->recordsWritten(), [&](std::exception_ptr) { written = true; });
  if (!drive(written, limit)) throw std::runtime_error("the records were not written in time");
  if (error) std::rethrow_exception(error);
  if constexpr (!std::is_void_v<T>) return std::move(*value);
}

}  // namespace wren::test
