// The sealed inbox end to end: the client's own last road, sealed under the public seed and posted
// over secure WebSockets to a Nostr relay on loopback that plays the inbox service (it opens the
// request with the service's keys and answers it there, signed).

#include "core/nostr/WebSocketRelays.h"
#include "platform/deploy/Deployment.h"

#include "support/NostrRelayPeer.h"
#include "support/SeededRandom.h"
#include "support/core/LiveApiClient.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wren {
namespace apiClientInboxLoopbackTest {
namespace {

using namespace std::chrono_literals;

TEST(ApiClientInboxLoopback, OneRequestAnsweredThroughARelayThatPlaysTheService) {
  nlohmann::json config;
  config["notes"] = nlohmann::json::array();
  config["inbox"] = {{"status", 201}, {"body", R"({"tickets":[]})"}};
  test::NostrRelayPeer relay(test::NostrRelayPeer::Kind::library, config.dump());

  const auto& deployment = Deployment::compiled();
  test::SeededRandom random{15};
  WebSocketRelays::Options sockets;
  sockets.socket.trust = test::NostrRelayPeer::trust();
  sockets.socket.resolve = relay.resolve(deployment.inboxRelays);
  sockets.socket.requestTimeout = 5s;
  sockets.socket.resourceTimeout = 10s;
  ApiClient::Seams seams;
  seams.inboxRelays = std::make_shared<WebSocketRelays>(random, deployment, sockets);
  NostrExchange::Options exchange;
  exchange.seal.powBits = 8;
  exchange.perRelay = 3s;
  exchange.tick = 200ms;
  seams.inboxOptions = exchange;
  seams.timing.inboxWait = 15s;
  seams.backupMirrors = std::vector<std::string>{"nostr:board1.relays.test"};
  test::LiveApiClient device(std::move(seams));
  device.keychain.set(std::optional<std::string>("acc"), Keychain::Key::accessToken);

  auto reply = device.run(device.client->throughInbox("POST", "/v1/devices/lease", toBytes("{}"), true, std::nullopt),
                          30s);
  ASSERT_TRUE(reply) << "no answer came";
  EXPECT_EQ(reply->status, 201);
  EXPECT_EQ(asString(reply->body), R"({"tickets":[]})");
  EXPECT_EQ(reply->url, deployment.apiBaseUrl + "/v1/devices/lease");
  const auto seen = relay.waitForLine("request ");
  ASSERT_TRUE(seen);
  EXPECT_NE(seen->find(" POST /v1/devices/lease 1"), std::string::npos) << *seen << ": the day tag of the public seed";
}

}  // namespace
}  // namespace apiClientInboxLoopbackTest
}  // namespace wren
