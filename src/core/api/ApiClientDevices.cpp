// The account's device list, the replacement of one device by this one, and the sign-out of the
// others; the forget call that reports only whether it worked.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"

#include <nlohmann/json.hpp>

namespace wren {

boost::asio::awaitable<DeviceSlots> ApiClient::devices(std::string publicKey) {
  auto request = get<DeviceSlots>("/v1/devices?public_key=" + apiops::queryValue(publicKey), true);
  co_return co_await std::move(request);
}

boost::asio::awaitable<void> ApiClient::replaceDevice(std::int64_t deviceId, std::string currentPublicKey) {
  // Written directly rather than through JSONValue, whose numbers are doubles: a slot identifier
  // above 2^53 must reach the service as the very integer it came as.
  json::Ordered doc = json::Ordered::object();
  doc["current_public_key"] = std::move(currentPublicKey);
  doc["device_id"] = deviceId;
  auto body = toBytes(json::dump(doc, json::Style::sorted));
  auto request = send<EmptyReply>("POST", "/v1/devices/replace", std::move(body), true);
  co_await std::move(request);
}

boost::asio::awaitable<void> ApiClient::signOutOtherDevices(std::string currentPublicKey) {
  auto body = apiops::encodeBody({{"current_public_key", std::move(currentPublicKey)}});
  auto request = send<EmptyReply>("POST", "/v1/sessions/logout-others", std::move(body), true);
  co_await std::move(request);
}

boost::asio::awaitable<bool> ApiClient::forgetDevice(std::string publicKey) {
  try {
    auto request =
        send<EmptyReply>("POST", "/v1/devices/forget", apiops::encodeBody({{"public_key", std::move(publicKey)}}), true);
    co_await std::move(request);
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

}  // namespace wren
