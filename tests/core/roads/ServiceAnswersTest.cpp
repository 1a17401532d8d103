// The client's own crypto and records against the service simulator's independent side: request
// proofs the client signs verify at the service (and a proof over another request does not), and
// the service's registration, device-list and rotation answers read as the client's records, their
// post-quantum answers opening with the client's ML-KEM to the key the service made.
#include "core/keys/PqKey.h"
#include "core/keys/RequestProof.h"
#include "core/records/DeviceProfile.h"
#include "core/records/DeviceSlots.h"
#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "platform/async/SystemClock.h"
#include "platform/http/UrlSession.h"
#include "platform/json/Json.h"

#include "support/ServiceSimulator.h"
#include "support/TempDir.h"
#include "support/UrlFetch.h"
#include "support/core/TestEnvironment.h"

#include <gtest/gtest.h>

#include <variant>

namespace wren {
namespace serviceAnswersTest {
namespace {

using namespace std::chrono_literals;

// Members are built in the order written and destroyed in reverse. The order matters: the keychain
// takes its folder from `dir`, and `env` is built on `clock`, so each has to follow what it uses.
class ServiceAnswers : public ::testing::Test {
 protected:
  test::ServiceSimulator sim{test::ServiceSimulator::Options{.ports = {443}}};
  test::TempDir dir;
  Keychain keychain{"wren-test", std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
  SystemClock clock;
  test::TestEnvironment env{clock};
  std::string access;

  // Signing in hands the service the public half of the proof key kept in `keychain`. It must come
  // before `call`, which sends the token stored here and signs with that same keychain.
  void SetUp() override {
    access = sim.signIn("keys@wren.test", {}, {}, RequestProof::publicKey(keychain)).accessToken;
  }

  // One authenticated call signed by the client's proof key; `signedPath` stands in for the target
  // in the proof when given.
  http::Response call(const std::string& method, const std::string& target, const std::string& body,
                      const std::string& signedPath = {}) {
    const Bytes bytes(body.begin(), body.end());
    // The proof is made over the method, the path and the body. Signer and request share one
    // `bytes` buffer, so the body that is signed is the body that is sent.
    const auto proof =
        RequestProof::sign(keychain, env, method, signedPath.empty() ? target : signedPath, bytes);
    http::Request r{method, test::ServiceSimulator::url(target), {{"Authorization", "Bearer " + access}}, bytes};
    for (const auto& [k, v] : proof.asDictionary()) r.headers.emplace_back(k, v);
    if (!body.empty()) r.headers.emplace_back("Content-Type", "application/json");
    http::SessionConfig c;
    c.requestTimeout = 10s;
    c.resolve = sim.resolveMap();
    http::UrlSession session(c);
    auto out = test::fetch(session, r);
    // A transport error is thrown and fails the test. An HTTP refusal such as 401 is still a
    // response and is returned, so tests can check its status and text.
    if (auto* e = std::get_if<http::UrlError>(&out)) throw *e;
    return std::get<http::Response>(out);
  }

  static std::string text(const http::Response& r) { return std::string(r.body.begin(), r.body.end()); }
};

TEST_F(ServiceAnswers, ClientProofsVerifyAtTheServiceAndOnlyForTheirRequest) {
  EXPECT_EQ(call("GET", "/v1/account", "").status, 200);
  EXPECT_EQ(call("POST", "/v1/port-hint", R"({"port":2053})").status, 200);
  // The token, method and empty body equal those of the first call; just the signed path differs,
  // so the 401 can be put down to the proof.
  const auto other = call("GET", "/v1/account", "", "/v1/fleet");
  EXPECT_EQ(other.status, 401);
  EXPECT_NE(text(other).find(R"("error":"invalid_proof")"), std::string::npos) << text(other);
}

TEST_F(ServiceAnswers, RegistrationAndRotationAnswersReadAndOpenWithTheClientsKeys) {
  const std::string tunnelKey = "AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI=";
  auto pair = PqKey::fresh();
  ASSERT_TRUE(pair);
  const std::string pq = PqKey::request(*pair).dump();
  // `pq` is already JSON text from `dump`, so it goes in without quotes, while the tunnel key is
  // plain text and needs them.
  const auto registered = call("POST", "/v1/devices",
                               R"({"keep_others":true,"key_rotation":1,"label":"Desk","platform":"linux","pq_kem":)" +
                                   pq + R"(,"public_key":")" + tunnelKey + R"(","server_id":"de-fra-1"})");
  ASSERT_EQ(registered.status, 200) << text(registered);
  const auto profile = json::decode<DeviceProfile>(text(registered));
  // A double holds 9007199254740992 but not this number, so an id read through floating point
  // would compare unequal here.
  EXPECT_EQ(profile.deviceId, 9007199254740993);  // beyond 2^53, exact
  EXPECT_EQ(profile.server.id, "de-fra-1");
  // The secret arrives in the wrapped field and the plain one stays empty. ASSERT ends the test
  // before the empty optional could be dereferenced below.
  ASSERT_TRUE(profile.pqPsk);
  EXPECT_FALSE(profile.presharedKey);
  // Unwrapping needs both the tunnel key that was registered and the pair whose request was sent.
  // `lastPsk` gives the latest secret, so compare it before the next request makes another.
  EXPECT_EQ(PqKey::unwrap(*profile.pqPsk, tunnelKey, *pair), sim.command({{"cmd", "lastPsk"}}).at("psk"));

  // The query carries `tunnelKey` again, its closing = written as %3D.
  const auto slots = json::decode<DeviceSlots>(text(call("GET", "/v1/devices?public_key=AgICAgICAgICAgICAgICAgICAgICAgICAgICAgICAgI%3D", "")));
  ASSERT_EQ(slots.devices.size(), 1u);
  EXPECT_EQ(slots.devices[0].id, 9007199254740993);
  EXPECT_TRUE(slots.devices[0].current);
  EXPECT_TRUE(slots.currentRegistered);

  // A rotation's profiles are bound to the new key.
  const std::string newKey = "CQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQkJCQk=";
  auto pair2 = PqKey::fresh();
  // The request names both keys: `tunnelKey` for the device registered above, `newKey` for its
  // replacement. The answer therefore unwraps with `newKey` and `pair2`, not with the first pair.
  const auto rotated = call("POST", "/v1/devices/rotate", R"({"key_rotation":1,"new_public_key":")" + newKey +
                                                              R"(","pq_kem":)" + PqKey::request(*pair2).dump() +
                                                              R"(,"public_key":")" + tunnelKey + R"("})");
  ASSERT_EQ(rotated.status, 200) << text(rotated);
  // The checks run inside the callback, so a failed ASSERT there leaves the lambda and not the
  // whole test.
  json::parse(text(rotated), [&](const json::Value& v) {
    const auto p = DeviceProfile::read(v.at("profiles").at("de-fra-1"));
    ASSERT_TRUE(p.pqPsk);
    EXPECT_EQ(PqKey::unwrap(*p.pqPsk, newKey, *pair2), sim.command({{"cmd", "lastPsk"}}).at("psk"));
    EXPECT_EQ(v.at("rotation").at("new_public_key"), newKey);
  });
}

}  // namespace
}  // namespace serviceAnswersTest
}  // namespace wren
