// Device registration, one server at a time or in one batch: the body both share, the post-quantum
// preshared key and the lease terms that come with each profile.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"
#include "core/api/BatchAnswer.h"
#include "core/keys/ConnectKeys.h"
#include "core/keys/PqKey.h"
#include "platform/async/BlockingPool.h"

namespace wren {

namespace {

constexpr std::string_view devicesPath = "/v1/devices";
constexpr std::string_view batchPath = "/v1/devices/batch";

// The profile with its post-quantum answer opened; every failure is "pq_failed" (a ciphertext the
// decapsulation refuses included), so the caller sees one kind of error for an answer it cannot use.
DeviceProfile opened(const DeviceProfile& profile, std::string_view publicKey, const PqKey::Pair* pair) {
  try {
    return PqKey::resolve(profile, publicKey, pair);
  } catch (const ApiError&) {
    throw;
  } catch (const std::exception&) {
    throw PqKey::openError();
  }
}

}  // namespace

boost::asio::awaitable<JSONValue::Object> ApiClient::registrationBody(std::string publicKey,
                                                                      std::optional<std::string> serverId,
                                                                      std::string label,
                                                                      std::optional<std::string> network) {
  JSONValue::Object body{{"public_key", std::move(publicKey)},
                         {"label", std::move(label)},
                         {"platform", config_.platform},
                         {"keep_others", true},
                         {"key_rotation", 1}};
  if (serverId) body["server_id"] = std::move(*serverId);
  if (network && !network->empty()) body["network"] = std::move(*network);
  auto country = co_await networkCountry();
  if (country) body["cc"] = *country;
  auto asking = offload(env_.blocking, [keychain = keychain_.keychain()] { return ConnectKeys::offered(keychain); });
  bool offered = co_await std::move(asking);
  if (offered) body["connect_keys"] = true;
  co_return body;
}

boost::asio::awaitable<DeviceProfile> ApiClient::registerDevice(std::string publicKey, std::string serverId,
                                                                std::string label,
                                                                std::optional<std::string> network) {
  auto building = registrationBody(publicKey, std::move(serverId), std::move(label), std::move(network));
  JSONValue::Object body = co_await std::move(building);
  auto pair = PqKey::fresh();
  if (pair) body["pq_kem"] = PqKey::request(*pair);
  auto request = send<DeviceProfile>("POST", std::string(devicesPath), apiops::encodeBody(body), true);
  DeviceProfile answer = co_await std::move(request);
  DeviceProfile profile = opened(answer, publicKey, pair.get());
  auto now = env_.clock.wallNow();
  auto remembering = offload(env_.blocking, [keychain = keychain_.keychain(), terms = profile.connectKeys, now]() mutable {
    ConnectKeys::rememberRegistration(terms, keychain, now);
  });
  co_await std::move(remembering);
  co_return profile;
}

boost::asio::awaitable<std::map<std::string, DeviceProfile>> ApiClient::registerBatch(
    std::string publicKey, std::string label, std::optional<std::string> network) {
  auto building = registrationBody(publicKey, std::nullopt, std::move(label), std::move(network));
  JSONValue::Object body = co_await std::move(building);
  auto pair = PqKey::fresh();
  if (pair) body["pq_kem"] = PqKey::request(*pair);
  auto request = send<BatchAnswer>("POST", std::string(batchPath), apiops::encodeBody(body), true);
  BatchAnswer answer = co_await std::move(request);

  std::map<std::string, DeviceProfile> result;
  std::optional<ConnectKeys::Terms> lastTerms;
  for (auto& [serverId, profile] : answer.profiles) {
    if (profile.pqPsk) {
      // A server whose answer this call cannot use is left out; the others still count.
      if (!pair) continue;
      try {
        profile.presharedKey = PqKey::unwrap(*profile.pqPsk, publicKey, *pair);
      } catch (const std::exception&) {
        continue;
      }
      profile.pqPsk.reset();
    }
    if (profile.connectKeys) lastTerms = profile.connectKeys;
    result.emplace(serverId, std::move(profile));
  }
  // One record for the installation: every profile with terms would overwrite it in turn, so only
  // the last one's terms are written, whole.
  if (lastTerms) {
    auto now = env_.clock.wallNow();
    auto remembering = offload(env_.blocking, [keychain = keychain_.keychain(), terms = lastTerms, now]() mutable {
      ConnectKeys::rememberRegistration(terms, keychain, now);
    });
    co_await std::move(remembering);
  }
  co_return result;
}

}  // namespace wren
