#pragma once
// The seam between the API client's typed request and the way its request reaches the service. The
// client's own pipeline (probe, planning, road walk, backup roads, inbox) sits behind it; tests put a
// scripted one in its place, so the typed request, the start bundle and the operations are proven
// without a network.

#include "core/roads/Road.h"
#include "platform/bytes/Bytes.h"

#include <boost/asio/awaitable.hpp>

#include <optional>
#include <string>

namespace wren {

class ApiClient;

/// One request as the typed request hands it to the pipeline.
struct ApiCall {
  std::string method = "GET";
  /// Path with its query, e.g. "/v1/status?platform=linux".
  std::string path;
  /// Already encoded JSON; absent for GET and DELETE. Passed through unread.
  std::optional<Bytes> body;
  /// Carries the signed-in state: the pipeline adds the bearer token and the request proof.
  bool authenticated = false;
  /// Takes the place of the stored access token of an authenticated call.
  std::optional<std::string> bearer;

  friend bool operator==(const ApiCall&, const ApiCall&) = default;
};

class ApiPipeline {
 public:
  virtual ~ApiPipeline() = default;

  /// Carries `call` to the service and returns the reply of the road whose answer was taken, whatever
  /// its status. Runs on the client's strand (`client.executor()`); the client's state may be read
  /// and changed there between awaits. Throws `ApiError` (status 0, code "network") when no road
  /// answered, the header errors of `ApiClient::requestHeaders`, or what the caller's cancellation
  /// ends it with.
  virtual boost::asio::awaitable<RoadReply> perform(ApiClient& client, ApiCall call) = 0;
};

}  // namespace wren
