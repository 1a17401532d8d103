// Facts reported to the service and forgotten: the install referrer, and which road of the tunnel
// worked on a network.

#include "core/api/ApiClientSend_p.h"

#include "core/api/ApiOperations_p.h"

#include <nlohmann/json.hpp>

namespace wren {

namespace {

constexpr std::string_view hintPath = "/v1/port-hint";

}  // namespace

boost::asio::awaitable<bool> ApiClient::recordAttribution(std::string referrer) {
  try {
    auto request =
        send<EmptyReply>("POST", "/v1/attribution", apiops::encodeBody({{"referrer", std::move(referrer)}}), true);
    co_await std::move(request);
  } catch (const std::exception&) {
    co_return false;
  }
  co_return true;
}

boost::asio::awaitable<void> ApiClient::portHint(std::optional<std::int64_t> port, std::optional<std::string> network,
                                                 std::optional<std::string> node, std::optional<std::string> relay) {
  if (!port && !relay) co_return;
  // The port goes out as the exact integer it is.
  json::Ordered doc = json::Ordered::object();
  if (port) doc["port"] = *port;
  if (network) doc["network"] = std::move(*network);
  if (node) doc["node"] = std::move(*node);
  if (relay) doc["relay"] = std::move(*relay);
  try {
    auto body = toBytes(json::dump(doc, json::Style::sorted));
    auto request = send<std::optional<EmptyReply>>("POST", std::string(hintPath), std::move(body), true);
    co_await std::move(request);
  } catch (const std::exception&) {
    // A hint that did not arrive is only a hint lost.
  }
}

boost::asio::awaitable<void> ApiClient::tcpDoorHint(std::string network, std::string node,
                                                    std::optional<std::string> relay) {
  JSONValue::Object members{{"network", std::move(network)}, {"node", std::move(node)}};
  if (relay) {
    members["tcp_relay"] = std::move(*relay);
  } else {
    members["tcp"] = true;
  }
  try {
    auto request = send<std::optional<EmptyReply>>("POST", std::string(hintPath), apiops::encodeBody(members), true);
    co_await std::move(request);
  } catch (const std::exception&) {
  }
}

}  // namespace wren
