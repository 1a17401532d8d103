#pragma once
// One API client in virtual time for a test: a virtual clock over a context of its own, a file-backed
// keychain and user defaults in a temporary directory, and a scripted pipeline in place of the roads.
// `run` drives a coroutine on the client's strand to its end; keychain calls away on the blocking
// pool are waited for before time moves on (they are real work, not virtual time).

#include "core/api/ApiClient.h"
#include "core/api/ApiClientSend_p.h"
#include "core/records/JSONValue.h"
#include "core/store/Keychain.h"
#include "platform/async/VirtualClock.h"
#include "platform/settings/SettingsStore.h"

#include "support/TempDir.h"
#include "support/core/FakePipeline.h"
#include "support/core/TestEnvironment.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace wren {

namespace test {

/// What a spawned coroutine ended with, filled in as its context runs.
template <class T>
struct Outcome {
  bool done = false;
  std::exception_ptr error;
  std::optional<std::conditional_t<std::is_void_v<T>, std::monostate, T>> value;
};

/// Starts `op` on `executor` (a client's strand); the outcome fills in as the context runs.
template <class T>
std::shared_ptr<Outcome<T>> spawnOn(const boost::asio::any_io_executor& executor, boost::asio::awaitable<T> op) {
  auto out = std::make_shared<Outcome<T>>();
  if constexpr (std::is_void_v<T>) {
    boost::asio::co_spawn(executor, std::move(op), [out](std::exception_ptr e) {
      out->done = true;
      out->error = e;
      if (!e) out->value.emplace();
    });
  } else {
    boost::asio::co_spawn(executor, std::move(op), [out](std::exception_ptr e, T v) {
      out->done = true;
      out->error = e;
      if (!e) out->value.emplace(std::move(v));
    });
  }
  return out;
}

/// A file-backed keychain in `dir`, reporting nothing.
Keychain fileKeychain(const TempDir& dir, std::string service = "test.wren.api");

/// Any JSON reply, to see which body a request got.
struct AnyJson {
  JSONValue value;
  static AnyJson read(const json::Value& v) { return {JSONValue::read(v)}; }
};

class ApiClientRig {
 public:
  /// The configuration of the tests: base "https://api.wren.test", the default fallback ports,
  /// version "1.2.3", platform "linux".
  static ApiClient::Config testConfig();

  /// A client that owns its session (unless `givenSession`) with the rig's fake pipeline.
  explicit ApiClientRig(ApiClient::Config config = testConfig(), bool givenSession = false,
                        ApiClient::Seams seams = {});
  /// Keychain over a store of the test's own (e.g. one whose writes fail).
  ApiClientRig(std::shared_ptr<SecretStore> store, ApiClient::Config config = testConfig());
  ~ApiClientRig();
  ApiClientRig(const ApiClientRig&) = delete;
  ApiClientRig& operator=(const ApiClientRig&) = delete;

  /// Starts `op` on the client's strand; the outcome fills in as the rig is driven.
  template <class T>
  std::shared_ptr<Outcome<T>> spawn(boost::asio::awaitable<T> op) {
    return spawnOn(client->executor(), std::move(op));
  }
  /// Drives until `done` holds: runs what is ready, waits for the blocking pool, then moves virtual
  /// time to the next timer. False when nothing is left to wait for or `limit` passed first.
  bool driveUntil(const std::function<bool()>& done, Clock::Duration limit = std::chrono::hours(1));
  /// Runs what is ready (and what the blocking pool hands back) without moving time.
  void settle();
  /// Moves virtual time by `d`, settling on the way.
  void advance(Clock::Duration d);
  /// Spawns `op`, drives it to its end and returns its result or rethrows.
  template <class T>
  T run(boost::asio::awaitable<T> op, Clock::Duration limit = std::chrono::hours(1));

  /// Writes or deletes a keychain item directly.
  void put(Keychain::Key key, std::optional<std::string> text);
  std::optional<std::string> item(Keychain::Key key) const;

  boost::asio::io_context ctx;
  VirtualClock clock{ctx};
  TestEnvironment environment{clock};
  TempDir dir;
  Keychain keychain;
  std::unique_ptr<SettingsStore> defaults;
  std::shared_ptr<FakePipeline> pipeline;
  std::unique_ptr<ApiClient> client;

 private:
  void build(ApiClient::Config config, bool givenSession, ApiClient::Seams seams);
};

template <class T>
T ApiClientRig::run(boost::asio::awaitable<T> op, Clock::Duration limit) {
  auto out = spawn(std::move(op));
  if (!driveUntil([&] { return out->done; }, limit)) throw std::runtime_error("the operation never ended");
  if (out->error) std::rethrow_exception(out->error);
  if constexpr (!std::is_void_v<T>) return std::move(*out->value);
}

}  // namespace test
}  // namespace wren
