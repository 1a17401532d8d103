// The service's side of a tunnel-key rotation: start one (profiles for the new key), confirm it, or
// abandon it.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"
#include "core/api/RotateAnswer.h"
#include "core/keys/PqKey.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace wren {

namespace {

// Sends the three authenticated POSTs of a key rotation, each naming the old and the new public
// key and carrying key_rotation 1. The start returns device profiles for the new key, while
// confirm and abort only report failure, by throwing. rotateKey runs rotateKeyAnswer on the strand
// and passes on just the profiles.
Bytes rotationBody(std::string oldKey, std::string newKey) {
  return apiops::encodeBody({{"public_key", std::move(oldKey)}, {"new_public_key", std::move(newKey)}, {"key_rotation", 1}});
}

}  // namespace

boost::asio::awaitable<ApiClient::RotateAnswer> ApiClient::rotateKeyAnswer(std::string currentPublicKey,
                                                                           std::string newPublicKey,
                                                                           std::optional<std::string> network) {
  // The new key is copied, not moved, because unwrapping the preshared keys below needs it again.
  JSONValue::Object body{{"public_key", std::move(currentPublicKey)}, {"new_public_key", newPublicKey}, {"key_rotation", 1}};
  if (network && !network->empty()) body["network"] = std::move(*network);
  auto pair = PqKey::fresh();
  // Without a fresh pair the request still goes out, just without asking for a post-quantum key.
  if (pair) body["pq_kem"] = PqKey::request(*pair);
  auto request = send<RotateAnswer>("POST", "/v1/devices/rotate", apiops::encodeBody(body), true);
  RotateAnswer answer = co_await std::move(request);
  // All or nothing: the caller stores these profiles as the new key's, so a missing preshared key
  // would leave a server it could never reach.
  for (auto& [serverId, profile] : answer.profiles) {
    // A profile without a wrapped key keeps the preshared key it came with. A wrapped one that
    // arrives when no pair was made cannot be opened, so the whole rotation answer fails.
    if (!profile.pqPsk) continue;
    if (!pair) throw PqKey::notAskedError();
    try {
      profile.presharedKey = PqKey::unwrap(*profile.pqPsk, newPublicKey, *pair);
    } catch (const ApiError&) {
      // An ApiError passes through unchanged; any other exception becomes the one open error, so
      // callers handle a single type.
      throw;
    } catch (const std::exception&) {
      throw PqKey::openError();
    }
    profile.pqPsk.reset();
  }
  co_return answer;
}

boost::asio::awaitable<std::map<std::string, DeviceProfile>> ApiClient::rotateKey(std::string currentPublicKey,
                                                                                  std::string newPublicKey,
                                                                                  std::optional<std::string> network) {
  // Spawned on the strand, so a caller on another executor can await it; the caller resumes on its
  // own executor.
  auto starting = boost::asio::co_spawn(
      strand_, rotateKeyAnswer(std::move(currentPublicKey), std::move(newPublicKey), std::move(network)),
      boost::asio::use_awaitable);
  RotateAnswer answer = co_await std::move(starting);
  co_return std::move(answer.profiles);
}

boost::asio::awaitable<void> ApiClient::confirmRotation(std::string oldPublicKey, std::string newPublicKey) {
  auto request = send<EmptyReply>("POST", "/v1/devices/rotate/confirm",
                                  rotationBody(std::move(oldPublicKey), std::move(newPublicKey)), true);
  co_await std::move(request);
}

boost::asio::awaitable<void> ApiClient::abortRotation(std::string oldPublicKey, std::string newPublicKey) {
  auto request = send<EmptyReply>("POST", "/v1/devices/rotate/abort",
                                  rotationBody(std::move(oldPublicKey), std::move(newPublicKey)), true);
  co_await std::move(request);
}

}  // namespace wren
