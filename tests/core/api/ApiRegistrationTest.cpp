// Registration, batch registration, lease renewal and key rotation: what each keeps of the service's
// answer. Post-quantum answers come from the independent ML-KEM implementation under Node.

#include "core/api/ApiClientSend_p.h"
#include "core/api/RotateAnswer.h"
#include "core/keys/ConnectKeys.h"
#include "core/tunnel/SharedStore.h"
#include "platform/deploy/Deployment.h"

#include "support/NodeScript.h"
#include "support/core/ApiClientRig.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wren {
namespace apiRegistrationTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using test::FakePipeline;

constexpr std::string_view kKey = "mV3P0lrGQJ5ZpXkY8bT2cE1wq9sHfU4dKxNaRjLoVyA=";
// Plays the key that a rotation changes to. A post-quantum answer is tied to one tunnel key, so an
// answer made for this one does not open with kKey.
constexpr std::string_view kNewKey = "Zk9+b/3xQ1wq9sHfU4dKxNaRjLoVyAmV3P0lrGQJ5ZA=";

// Repeatable test bytes that differ by tag. With tag 1 they start 10, 41, 72, and at index 8 the
// sum 258 wraps to 2.
Bytes pattern(std::size_t size, std::uint8_t tag) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + tag * 7 + 3);
  return b;
}

// The service's post-quantum answer for the "pq_kem" key of `requestBody`, made by @noble/post-quantum:
// {"alg","ct","salt","wrapped"} hiding `psk` for the tunnel key `deviceKey`.
std::string pqAnswer(const Bytes& requestBody, std::string_view deviceKey, const Bytes& psk) {
  auto body = nlohmann::json::parse(asString(requestBody));
  // at() and value() throw when the request brought no readable post-quantum key, so a client that
  // leaves it out cannot get a valid answer.
  auto pk = base64::decode(body.at("pq_kem").at("pk").get<std::string>()).value();
  Bytes salt = pattern(32, 9);
  Bytes info = toBytes(Deployment::compiled().pqPskLabel);
  // The key goes in as its base64 text, not decoded, right after the label. This ties the answer
  // to `deviceKey`: the client has to use the same text or the secret does not open.
  info.insert(info.end(), deviceKey.begin(), deviceKey.end());
  auto lines = test::nodeLines("post-quantum.mjs", {"psk-answer", hex::encode(pk), hex::encode(pattern(32, 4)),
                                                    hex::encode(salt), hex::encode(info), hex::encode(psk)});
  // One line with two fields is expected, the ciphertext and the wrapped secret. Anything else
  // gives an object without members, so the trouble shows up in the test that asked for the
  // answer.
  if (lines.size() != 1 || lines[0].size() != 2) return "{}";
  return R"({"alg":"ML-KEM-768","ct":")" + base64::encode(hex::decode(lines[0][0]).value()) + R"(","salt":")" +
         base64::encode(salt) + R"(","wrapped":")" + base64::encode(hex::decode(lines[0][1]).value()) + "\"}";
}

// `pq` and `terms` are spliced in as raw JSON and so must be valid by themselves; nullopt leaves
// the member out altogether.
std::string profileJson(std::string_view server, std::optional<std::string> pq, std::optional<std::string> terms) {
  std::string out = R"({"device_id":7,"address":"10.64.0.7/32","server":{"id":")" + std::string(server) +
                    R"(","public_key":"U1JW"})";
  if (pq) out += R"(,"pq_psk":)" + *pq;
  if (terms) out += R"(,"connect_keys":)" + *terms;
  return out + "}";
}

// Seconds as a double, in the form in which the lease record keeps renewedAt. The tests compare
// the two exactly, which works only while the rig's clock stands still between the request and the
// check.
double unixNow(const ApiClientRig& rig) {
  return std::chrono::duration<double>(rig.clock.wallNow().time_since_epoch()).count();
}

TEST(ApiRegistration, OpensThePostQuantumAnswerAndStoresTheClampedLease) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc");
  Bytes psk = pattern(32, 1);
  // The answer has to be computed from each request, because it is made for the post-quantum key
  // found in that request's body.
  rig.pipeline->script([&](const ApiCall& call, const RoadHeaders&) {
    return FakePipeline::Answer::reply(
        200, profileJson("de-1", pqAnswer(*call.body, kKey, psk), R"({"lease_seconds":200000,"renew_seconds":5})"));
  });
  DeviceProfile profile = rig.run(rig.client->registerDevice(std::string(kKey), "de-1", "L", std::nullopt));
  // The opened secret moves into presharedKey as base64, and the sealed form is gone from the
  // profile afterwards.
  EXPECT_EQ(profile.presharedKey, base64::encode(psk));
  EXPECT_FALSE(profile.pqPsk);
  // The record lists the renewal interval first, then the lease, then the time. The 5 seconds
  // asked for are raised to 60 and the 200000 are cut to 86400.
  EXPECT_EQ(ConnectKeys::load(rig.keychain), (ConnectKeys::Record{60, 86400, unixNow(rig)}));
}

TEST(ApiRegistration, LeaseRecordFollowsTheTermsAndOnlyASuccess) {
  struct Case {
    const char* name;
    int status;
    std::optional<std::string> terms;
    // A renewedAt of -1 stands for "now", which is known only once the row's rig exists and is
    // filled in before the comparison.
    ConnectKeys::Record expected;
  };
  // Differs from the result of the rows that store new terms in every field, so a record that was
  // kept cannot be mistaken for a new one.
  const ConnectKeys::Record before{120, 600, 5};
  const Case cases[] = {
      {"clamped low and high", 200, R"({"lease_seconds":100000,"renew_seconds":10})", {60, 86400, -1}},
      {"inside the range", 200, R"({"lease_seconds":7200,"renew_seconds":1800})", {1800, 7200, -1}},
      {"no terms: kept", 200, std::nullopt, before},
      {"failed request: kept", 503, R"({"lease_seconds":7200,"renew_seconds":1800})", before},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc");
    ConnectKeys::save(before, rig.keychain);
    // The 503 answer carries valid terms as well, so that row shows that the terms of a failed
    // request are ignored.
    rig.pipeline->on("/v1/devices", FakePipeline::Answer::reply(c.status, profileJson("de-1", std::nullopt, c.terms)));
    // Spawned and not run, because run() would throw the error of the failing row, while here it
    // is kept to be looked at.
    auto out = rig.spawn(rig.client->registerDevice(std::string(kKey), "de-1", "L", "wifi"));
    rig.driveUntil([&] { return out->done; });
    EXPECT_EQ(out->error != nullptr, c.status != 200);
    auto expected = c.expected;
    if (expected.renewedAt < 0) expected.renewedAt = unixNow(rig);
    EXPECT_EQ(ConnectKeys::load(rig.keychain), expected);
  }
}

TEST(ApiRegistration, AnAnswerThatCannotBeOpenedFailsAndStoresNothing) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc");
  std::string bad = R"({"alg":"ML-KEM-768","ct":"AAAA","salt":"AAAA","wrapped":"AAAA"})";
  // The answer includes lease terms, so a client that stored them before opening the key would
  // leave a record behind and fail the last check.
  rig.pipeline->on("/v1/devices", FakePipeline::Answer::reply(200, profileJson("de-1", bad, R"({"lease_seconds":7200})")));
  try {
    rig.run(rig.client->registerDevice(std::string(kKey), "de-1", "L", std::nullopt));
    ADD_FAILURE() << "no error";
  } catch (const ApiError& e) {
    // The status is 0 although the service answered 200, because the failure happens in the
    // client.
    EXPECT_EQ(e, ApiError(0, "pq_failed", "Could not open the post-quantum key."));
  }
  EXPECT_FALSE(ConnectKeys::load(rig.keychain));
}

// One profile that cannot be opened does not fail a batch, unlike a single registration or a
// rotation. Of the four servers, a-1 opens, b-2 cannot be opened and is dropped, c-3 has no
// post-quantum answer and stays without a preshared key, and d-4 was refused by the service.
TEST(ApiRegistration, BatchDropsProfilesItCannotOpenAndKeepsOneWholeLease) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc");
  Bytes psk = pattern(32, 2);
  std::string bad = R"({"alg":"ML-KEM-768","ct":"AAAA","salt":"AAAA","wrapped":"AAAA"})";
  rig.pipeline->script([&](const ApiCall& call, const RoadHeaders&) {
    std::string good = pqAnswer(*call.body, kKey, psk);
    return FakePipeline::Answer::reply(
        200, R"({"profiles":{"a-1":)" + profileJson("a-1", good, R"({"lease_seconds":7200,"renew_seconds":1800})") +
                 R"(,"b-2":)" + profileJson("b-2", bad, std::nullopt) + R"(,"c-3":)" +
                 profileJson("c-3", std::nullopt, R"({"lease_seconds":50,"renew_seconds":9000})") +
                 R"(},"failed":{"d-4":"full"}})");
  });
  auto result = rig.run(rig.client->registerBatch(std::string(kKey), "L", std::nullopt));
  ASSERT_EQ(result.size(), 2u);
  EXPECT_EQ(result.at("a-1").presharedKey, base64::encode(psk));
  EXPECT_FALSE(result.at("a-1").pqPsk);
  EXPECT_FALSE(result.at("c-3").presharedKey);
  EXPECT_EQ(result.count("b-2") + result.count("d-4"), 0u);
  // Both terms are clamped whole; which one stays is not settled, a mix never is.
  auto record = ConnectKeys::load(rig.keychain);
  ASSERT_TRUE(record);
  // For c-3 the renewal interval goes from 9000 down to 3600 and the lease from 50 up to 120; the
  // terms of a-1 are within the limits. A mix such as 3600 with 7200 would match neither record.
  const ConnectKeys::Record a{1800, 7200, unixNow(rig)}, c{3600, 120, unixNow(rig)};
  EXPECT_TRUE(*record == a || *record == c);
  // A batch is for all servers, so its body may not name one.
  EXPECT_EQ(asString(*rig.pipeline->seen().front().call.body).find("server_id"), std::string_view::npos);
}

TEST(ApiRegistration, EmptyBatchWritesNoLease) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc");
  rig.pipeline->on("/v1/devices/batch", FakePipeline::Answer::reply(200, R"({"profiles":{}})"));
  EXPECT_TRUE(rig.run(rig.client->registerBatch(std::string(kKey), "L", std::nullopt)).empty());
  // Without a profile there are no terms, and no record with default values may appear in their
  // place.
  EXPECT_FALSE(ConnectKeys::load(rig.keychain));
}

// Only the server and the terms vary. The fixed address lets a test see that the rest of a cached
// plan survived a renewal.
TunnelPlan planFor(std::string_view server, std::optional<ConnectKeys::Terms> terms) {
  DeviceProfile p;
  p.deviceId = 3;
  p.address = "10.64.0.3/32";
  p.server.id = std::string(server);
  p.server.host = "203.0.113.4";
  p.server.ports = {51820};
  p.connectKeys = std::move(terms);
  return TunnelPlan(p, "k", "wifi", ReferenceDate{1});
}

TEST(ApiLease, TicketsGoIntoTheirServersCachedPlansUnderTheStoreLock) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc");
  // Only a-1 starts with terms, and their values differ from those that b-2 ends up with, so the
  // rows below can tell kept terms from filled-in ones.
  ConnectKeys::Terms held;
  held.leaseSeconds = 7200;
  held.renewSeconds = 600;
  held.ticket = "old";
  SharedStore::cache(planFor("a-1", held), "a-1", rig.keychain);
  SharedStore::cache(planFor("b-2", std::nullopt), "b-2", rig.keychain);
  SharedStore::cache(planFor("c-3", std::nullopt), "c-3", rig.keychain);
  ConnectKeys::save({60, 600, 5}, rig.keychain);
  rig.pipeline->on("/v1/devices/lease",
                   FakePipeline::Answer::reply(200, R"({"tickets":[{"server_id":"a-1","ticket":"T1","wake_pub":"W1"},)"
                                                    R"({"server_id":"b-2","ticket":"T2","wake_pub":"W2"},)"
                                                    R"({"server_id":"z-9","ticket":"T9","wake_pub":"W9"}]})"));
  rig.run(rig.client->renewLease(std::string(kKey)));

  // Expected terms after the renewal. a-1 keeps its 7200 and 600 and changes only its ticket and
  // wake key; b-2 had no terms and gets 1800 and 300 with its ticket; c-3 was not in the answer
  // and stays without.
  struct Row {
    const char* server;
    std::optional<ConnectKeys::Terms> terms;
  };
  const Row rows[] = {
      {"a-1", ConnectKeys::Terms{7200, 600, "T1", "W1"}},
      {"b-2", ConnectKeys::Terms{1800, 300, "T2", "W2"}},
      {"c-3", std::nullopt},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.server);
    auto plan = SharedStore::cachedPlan(r.server, rig.keychain);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->profile.connectKeys, r.terms);
    EXPECT_EQ(plan->profile.address, "10.64.0.3/32");
  }
  // A ticket for a server without a cached plan is dropped and does not create one.
  EXPECT_FALSE(SharedStore::cachedPlan("z-9", rig.keychain));
  // Only renewedAt moves, from 5 to now; the stored 60 and 600 stay.
  EXPECT_EQ(ConnectKeys::load(rig.keychain), (ConnectKeys::Record{60, 600, unixNow(rig)}));
}

TEST(ApiLease, EdgeCasesOfTheRenewal) {
  struct Case {
    const char* name;
    int status;
    std::string reply;
    // The plan is cached under another build's mark. The renewal then removes the whole cache item
    // but still moves the lease record on.
    bool otherBuild;
    bool recordStored;
    bool planChanged;     // a-1 got ticket T
    bool cacheKept;       // the cache item still exists
    bool recordBeaten;    // renewedAt moved to now
  };
  const Case cases[] = {
      {"empty reply", 200, "{}", false, true, false, true, true},
      {"empty tickets", 200, R"({"tickets":[]})", false, true, false, true, true},
      {"no record stored", 200, R"({"tickets":[{"server_id":"a-1","ticket":"T","wake_pub":"W"}]})", false, false, true,
       true, false},
      {"cache of another build", 200, R"({"tickets":[{"server_id":"a-1","ticket":"T","wake_pub":"W"}]})", true, true,
       false, false, true},
      {"ticket without wake key", 200, R"({"tickets":[{"server_id":"a-1","ticket":"T"}]})", false, true, false, true,
       false},
      {"failed request", 500, R"({"error":"lease_gone"})", false, true, false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc");
    SharedStore::cache(planFor("a-1", std::nullopt), "a-1", rig.keychain, c.otherBuild ? "other-build" : SharedStore::appBuild());
    if (c.recordStored) ConnectKeys::save({60, 600, 5}, rig.keychain);
    rig.pipeline->on("/v1/devices/lease", FakePipeline::Answer::reply(c.status, c.reply));
    auto out = rig.spawn(rig.client->renewLease(std::string(kKey)));
    rig.driveUntil([&] { return out->done; });
    // The row without a wake key fails in spite of its status 200, as the answer cannot be
    // decoded. It is recognised by its name, so renaming that row means changing this line too.
    EXPECT_EQ(out->error != nullptr, c.status != 200 || std::string(c.name) == "ticket without wake key");
    // Looks at the stored item itself, because a missing plan alone would not tell whether the
    // cache was removed or just not readable.
    EXPECT_EQ(rig.item(Key::planCache).has_value(), c.cacheKept);
    if (c.cacheKept) {
      auto plan = SharedStore::cachedPlan("a-1", rig.keychain);
      ASSERT_TRUE(plan);
      EXPECT_EQ(plan->profile.connectKeys.has_value(), c.planChanged);
    }
    auto record = ConnectKeys::load(rig.keychain);
    // A renewal updates a record but never creates one: without a stored record the ticket still
    // reaches the plan, and the record stays absent.
    EXPECT_EQ(record.has_value(), c.recordStored);
    if (record) {
      EXPECT_EQ(record->renewedAt, c.recordBeaten ? unixNow(rig) : 5.0);
    }
  }
}

// A rotation is all or nothing: one profile that does not open fails the call, even when the
// others are fine, where a batch would just drop it.
TEST(ApiRotation, OpensEveryAnswerWithTheNewKeyOrFailsWhole) {
  Bytes psk = pattern(32, 5);
  {
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc");
    rig.pipeline->script([&](const ApiCall& call, const RoadHeaders&) {
      // The answer is made for the new key, so the check of the preshared key below passes only if
      // the client opens it with that key and not with the old one.
      return FakePipeline::Answer::reply(
          200, R"({"rotation":{"id":9007199254740993,"state":"pending","new_public_key":"n"},"profiles":{"a-1":)" +
                   profileJson("a-1", pqAnswer(*call.body, kNewKey, psk), std::nullopt) + R"(,"b-2":)" +
                   profileJson("b-2", std::nullopt, std::nullopt) + "}}");
    });
    auto answer = rig.run(rig.client->rotateKeyAnswer(std::string(kKey), std::string(kNewKey), std::nullopt));
    // 2^53 + 1 again: an id read through a double would come out as 9007199254740992.
    EXPECT_EQ(answer.rotation.id, 9007199254740993);
    EXPECT_EQ(answer.profiles.at("a-1").presharedKey, base64::encode(psk));
    EXPECT_FALSE(answer.profiles.at("a-1").pqPsk);
    EXPECT_FALSE(answer.dropped);
    EXPECT_FALSE(ConnectKeys::load(rig.keychain));
  }
  struct Case {
    const char* name;
    std::string reply;
    std::string code;
  };
  std::string bad = R"({"alg":"ML-KEM-768","ct":"AAAA","salt":"AAAA","wrapped":"AAAA"})";
  const Case cases[] = {
      {"one answer cannot be opened",
       R"({"rotation":{"id":1,"state":"p","new_public_key":"n"},"profiles":{"a-1":)" + profileJson("a-1", bad, std::nullopt) +
           R"(,"b-2":)" + profileJson("b-2", std::nullopt, std::nullopt) + "}}",
       "pq_failed"},
      {"no rotation", R"({"profiles":{}})", "bad_reply"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc");
    rig.pipeline->on("/v1/devices/rotate", FakePipeline::Answer::reply(200, c.reply));
    try {
      // The network is an empty string here, where the successful call above passes none at all.
      rig.run(rig.client->rotateKeyAnswer(std::string(kKey), std::string(kNewKey), ""));
      ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code, c.code);
    }
  }
}

// The key-rotation service calls in from its own executor; the call enters the client's strand.
TEST(ApiRotation, TheRotationInterfaceAnswersFromAnyExecutor) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc");
  rig.pipeline->on("/v1/devices/rotate",
                   FakePipeline::Answer::reply(200, R"({"rotation":{"id":1,"state":"p","new_public_key":"n"},"profiles":{"a-1":)" +
                                                        profileJson("a-1", std::nullopt, std::nullopt) +
                                                        R"(},"dropped":["x"]})"));
  // Called through the interface, which hands back only the map of profiles; the rotation's id and
  // the "dropped" list do not come through.
  KeyRotationApi& api = *rig.client;
  std::optional<std::map<std::string, DeviceProfile>> profiles;
  bool done = false;
  boost::asio::co_spawn(rig.ctx, api.rotateKey(std::string(kKey), std::string(kNewKey), "wifi"),
                        [&](std::exception_ptr e, std::map<std::string, DeviceProfile> p) {
                          // Set on failure too, so the two ASSERTs below tell a call that never
                          // ended from one that ended with an error.
                          done = true;
                          if (!e) profiles = std::move(p);
                        });
  ASSERT_TRUE(rig.driveUntil([&] { return done; }));
  ASSERT_TRUE(profiles);
  EXPECT_EQ(profiles->size(), 1u);
  EXPECT_EQ(profiles->at("a-1").server.id, "a-1");
}

}  // namespace
}  // namespace apiRegistrationTest
}  // namespace wren
