// A large registration over the client's own pipeline against the service simulator on loopback: it
// goes in pieces whose finishing request the service checks (digest and request proof of the whole
// call) and runs; when the service refuses the finishing request, the body goes once more, whole.

#include "core/keys/RequestProof.h"
#include "platform/deploy/Deployment.h"

#include "support/ServiceSimulator.h"
#include "support/core/LiveApiClient.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace wren {
namespace apiClientLargeBodyLoopbackTest {
namespace {

// A registration body of exactly `size` bytes (the label fills it up), sorted keys.
Bytes registration(std::size_t size) {
  const std::string head = R"({"keep_others":true,"key_rotation":1,"label":")";
  const std::string tail = R"(","platform":"linux","public_key":"AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=",)"
                           R"("server_id":"de-fra-1"})";
  return toBytes(head + std::string(size - head.size() - tail.size(), 'L') + tail);
}

// The simulator's log of POSTs to the pieces and to the target, in order.
std::vector<nlohmann::json> uploads(const test::ServiceSimulator& sim) {
  std::vector<nlohmann::json> out;
  for (const auto& r : sim.requests()) {
    const std::string target = r.at("target");
    if (r.at("method") == "POST" && (target.starts_with("/v1/pieces/") || target == "/v1/devices")) out.push_back(r);
  }
  return out;
}

struct ApiClientPiecesLoopback : ::testing::Test {
  ApiClientPiecesLoopback() : sim(options()) {
    device.client->setPipeline(nullptr);
    auto session = sim.signIn("pieces@wren.test", {}, {}, RequestProof::publicKey(device.keychain));
    device.keychain.set(std::optional<std::string>(session.accessToken), Keychain::Key::accessToken);
  }
  static test::ServiceSimulator::Options options() {
    test::ServiceSimulator::Options o;
    o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
    return o;
  }
  RoadReply post(const Bytes& body) { return device.run(device.client->perform("POST", "/v1/devices", body, true, {})); }

  test::ServiceSimulator sim;
  test::LiveApiClient device;
};

TEST_F(ApiClientPiecesLoopback, A3001ByteRegistrationGoesInPiecesThatTheServiceRuns) {
  const Bytes body = registration(3001);
  ASSERT_EQ(body.size(), 3001u);
  RoadReply reply = post(body);
  EXPECT_EQ(reply.status, 200) << asString(reply.body);
  EXPECT_NE(asString(reply.body).find(R"("id":"de-fra-1")"), std::string::npos) << "the registration's own reply";

  const auto log = uploads(sim);
  ASSERT_EQ(log.size(), 3u) << "two pieces and the finishing request; no whole body";
  std::smatch m;
  const std::string finishing = log[2].at("target");
  ASSERT_TRUE(std::regex_match(finishing, m, std::regex("/v1/pieces/([A-Za-z0-9_-]{32})/send")));
  const std::string id = m[1];
  std::set<std::string> pieces{log[0].at("target"), log[1].at("target")};
  EXPECT_EQ(pieces, (std::set<std::string>{"/v1/pieces/" + id + "/0", "/v1/pieces/" + id + "/1"}));
  for (const auto& piece : {log[0], log[1]}) {
    EXPECT_FALSE(piece.at("headers").contains("authorization"));
    EXPECT_FALSE(piece.at("headers").contains("x-wren-proof-signature"));
  }
  EXPECT_EQ(log[2].at("body"), R"({"n":2,"sha256":")" + ApiClient::sha256Hex(body) + R"(","to":"/v1/devices"})");
  EXPECT_TRUE(log[2].at("headers").contains("x-wren-proof-signature"));
}

TEST_F(ApiClientPiecesLoopback, AFinishingRequestRefusedWith404SendsTheBodyWholeOnce) {
  sim.pieces(false);
  const Bytes body = registration(3001);
  RoadReply reply = post(body);
  EXPECT_EQ(reply.status, 200) << asString(reply.body);

  const auto log = uploads(sim);
  ASSERT_EQ(log.size(), 4u);
  EXPECT_TRUE(std::string(log[2].at("target")).ends_with("/send"));
  EXPECT_EQ(log[3].at("target"), "/v1/devices");
  EXPECT_EQ(log[3].at("body"), asString(body));
}

}  // namespace
}  // namespace apiClientLargeBodyLoopbackTest
}  // namespace wren
