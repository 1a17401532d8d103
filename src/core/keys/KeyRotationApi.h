#pragma once
// The one call of the API client that tunnel-key rotation makes. The API client implements it; tests
// hand in a fake.

#include <boost/asio/awaitable.hpp>

#include <map>
#include <optional>
#include <string>

#include "core/records/DeviceProfile.h"

namespace wren {

class KeyRotationApi {
 public:
  virtual ~KeyRotationApi() = default;

  /// Asks the service to register `newPublicKey` (standard base64) beside the device's current key
  /// on every server it is registered on (POST /v1/devices/rotate; `network` is sent only when present
  /// and not empty). Returns the profiles for the new key, by server identifier.
  /// Throws ApiError: status 0 when no road reached the service, the reply's status and code when the
  /// service refused. Runs on the API client's executor; cancelling the awaiting coroutine abandons
  /// the request (it then ends with `operation_aborted`).
  virtual boost::asio::awaitable<std::map<std::string, DeviceProfile>> rotateKey(
      std::string currentPublicKey, std::string newPublicKey, std::optional<std::string> network) = 0;
};

}  // namespace wren
