// Endpoint lists signed by an independent implementation: tests/data/endpoints/make-fixtures.py
// (python3-cryptography) wrote every envelope here, one per rule, under test keys of its own.

#include "core/endpoints/BackupEndpoints.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/deploy/Deployment.h"
#include "platform/json/KeyTable.h"
#include "support/ChildProcess.h"
#include "support/NodeScript.h"
#include "support/TempDir.h"

namespace wren {
namespace backupEndpointsTest {
namespace {

using namespace std::chrono_literals;
using Time = std::chrono::system_clock::time_point;

// Unix seconds. The time tests count from this value, so it has to stay equal to the "issued_at"
// that was signed into the fixtures.
constexpr std::int64_t issued = 1767225600;  // the fixtures' "issued_at"
// Seven days is 604800 seconds, which gives 1767830400. AcceptedListIsCleaned compares this with
// the expiry read from valid.json, so a new lifetime means regenerating the fixtures as well.
constexpr std::int64_t expires = issued + 7 * 86400;

Time at(std::int64_t unix) { return Time(std::chrono::seconds(unix)); }

// Reads in binary so the text keeps its exact bytes, which the size and raw-text checks depend on.
// A file that can't be opened records a failure with its name, but the check isn't fatal: the
// caller carries on with an empty string.
std::string fixture(const std::string& name) {
  std::ifstream in(test::dataPath("endpoints/" + name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_TRUE(in.good() || in.eof()) << name;
  return text.str();
}

// The rules of a deployment whose signer keys are the fixtures' own.
Deployment fixtureDeployment() {
  // Only the fields set here differ from a default Deployment. The edge suffixes keep their
  // leading dot, and valid.json has one edge under each of the four.
  Deployment d;
  d.serviceDomain = "wren.test";
  d.edgeSuffixes = {".apps-a.test", ".apps-b.test", ".containers-c.test", ".workers-d.test"};
  // Key ids map to base64 text, not raw bytes. KeyTableProblems looks up "k1" and "k2" with at(),
  // so keys.json must hold both.
  json::parse(fixture("keys.json"), [&](const json::Value& v) {
    for (const auto& [kid, key] : v.items()) d.endpointSignerKeys[kid] = key.get<std::string>();
  });
  return d;
}

// Turns a call to verify() into a plain string, so the tests can be tables of input and expected
// reason. GoogleTest builds a new object for each test, so keys.json is read again each time and
// no state carries over.
class BackupEndpointsTest : public ::testing::Test {
 protected:
  // The reason of the refusal, or "" for an accepted list.
  std::string outcome(const std::string& text, Time now, std::int64_t minVersion = 0, bool forBoards = false,
                      const BackupEndpoints::KeyTable* keys = nullptr) {
    // Only Refused is turned into a reason. Any other exception leaves this function and
    // GoogleTest reports it as a failure, so a parser error that escapes verify() can't pass for a
    // refusal.
    try {
      // The key table comes in by pointer so that null can mean "the fixtures' keys". An empty
      // table is still a table: KeyTableProblems passes one and expects "unknown key id", not a
      // fallback.
      BackupEndpoints::verify(text, now, minVersion, keys ? *keys : deployment.endpointSignerKeys, forBoards,
                              deployment);
      return "";
    } catch (const BackupEndpoints::Refused& e) {
      return e.reason;
    }
  }

  const Deployment deployment = fixtureDeployment();
};

TEST_F(BackupEndpointsTest, EachRuleRefusesItsFixture) {
  struct Case {
    const char* file;
    const char* reason;
  };
  // Limits appear as pairs on both sides of the edge: 16384 is accepted and 16385 is too large,
  // port 65535 is accepted and 65536 is a bad port. A version written as a whole float passes,
  // while one with a fraction is malformed.
  const Case cases[] = {
      {"size-16385.json", "too large"},
      {"malformed-not-object.json", "malformed"},
      {"malformed-kid-number.json", "malformed"},
      {"malformed-no-sig.json", "malformed"},
      {"malformed-payload-base64.json", "malformed"},
      {"unknown-format.json", "unknown format"},
      {"unknown-format-missing.json", "unknown format"},
      {"unknown-kid.json", "unknown key id"},
      {"bad-signature-no-format-line.json", "bad signature"},
      {"bad-signature-other-key.json", "bad signature"},
      {"bad-signature-short.json", "bad signature"},
      {"malformed-payload-not-json.json", "malformed payload"},
      {"malformed-payload-missing-relays.json", "malformed payload"},
      {"malformed-payload-relays-not-list.json", "malformed payload"},
      {"malformed-payload-fraction-version.json", "malformed payload"},
      {"malformed-payload-version-beyond-64-bits.json", "malformed payload"},
      {"malformed-payload-negative-version.json", "malformed payload"},
      {"malformed-payload-negative-issued.json", "malformed payload"},
      {"malformed-payload-issued-equals-expires.json", "malformed payload"},
      {"malformed-payload-edge-not-text.json", "malformed payload"},
      {"expired.json", "expired"},
      {"dated-in-the-future.json", "dated in the future"},
      {"older-version.json", "older than the cached list"},
      {"too-many-bases.json", "too many entries"},
      {"too-many-relays.json", "too many entries"},
      {"base-not-https.json", "base not https"},
      {"base-has-path.json", "base has a path"},
      {"base-has-user.json", "base has a path"},
      {"bad-port-0.json", "bad port"},
      {"bad-port-65536.json", "bad port"},
      {"bad-port-empty.json", "bad port"},
      {"bad-port-signed.json", "bad port"},
      {"base-host-upper-case.json", "base host not allowed"},
      {"base-host-service-domain.json", "base host not allowed"},
      {"base-host-foreign.json", "base host not allowed"},
      {"relay-leading-zero.json", "relay not ip:port"},
      {"relay-port-0.json", "relay not ip:port"},
      {"relay-host-name.json", "relay not ip:port"},
      // Accepted at the edges of the same rules.
      {"size-16384.json", ""},
      {"valid-k2.json", ""},
      {"bases-nine-with-trailing-slash-twin.json", ""},
      {"port-65535.json", ""},
      {"whole-float-version.json", ""},
  };
  // Every accepted fixture carries version 7; the cached list here has version 5.
  for (const auto& c : cases) {
    // One minute after issue, with a minimum of 5, a version 7 list with the usual dates passes
    // the time and version rules, so a refusal comes from what is special about the fixture.
    EXPECT_EQ(outcome(fixture(c.file), at(issued + 60), 5), c.reason) << c.file;
  }
}

TEST_F(BackupEndpointsTest, TimeAndVersionBoundaries) {
  struct Case {
    const char* what;
    Time now;
    std::int64_t minVersion;
    bool forBoards;
    const char* reason;
  };
  // Expiry is exclusive for roads: the list works at expires - 1 and fails at expires. Boards
  // ignore the signed expiry and count from issue, inclusively: 60 * 86400 = 5184000 seconds is
  // accepted, one more is not. The allowance for a list dated ahead is 2 * 86400 = 172800 seconds,
  // also inclusive, and applies to both. Where expiry and version are both wrong, the reason shows
  // which check runs first.
  const Case cases[] = {
      {"roads: a second before expiry", at(expires - 1), 0, false, ""},
      {"roads: a fraction before expiry rounds down", at(expires) - 1ms, 0, false, ""},
      {"roads: at expiry", at(expires), 0, false, "expired"},
      {"boards: long after expiry, within 60 days", at(issued + 5184000), 0, true, ""},
      {"boards: a second past 60 days", at(issued + 5184001), 0, true, "expired"},
      {"issued two days ahead", at(issued - 172800), 0, false, ""},
      {"issued a second more ahead", at(issued - 172801), 0, false, "dated in the future"},
      {"boards: issued too far ahead", at(issued - 172801), 0, true, "dated in the future"},
      {"version equal to the minimum", at(issued), 7, false, ""},
      {"version below the minimum", at(issued), 8, false, "older than the cached list"},
      {"expiry is judged before the version", at(expires), 8, false, "expired"},
  };
  // One envelope serves all the rows, so a different result can only come from the clock, the
  // minimum version or the boards flag.
  const std::string text = fixture("valid.json");
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(text, c.now, c.minVersion, c.forBoards), c.reason) << c.what;
  }
}

TEST_F(BackupEndpointsTest, KeyTableProblems) {
  const std::string text = fixture("valid.json");
  const std::string k1 = deployment.endpointSignerKeys.at("k1");
  // Decoded so that a byte can be cut off. The result is dereferenced unchecked, which relies on
  // k1 in keys.json being valid base64.
  const Bytes k1Raw = *base64::decode(k1);
  // Encoded again after the cut, so the text still decodes and the key fails on its length. That
  // is why its row expects "bad signature" while text that isn't base64 expects "malformed".
  const auto shortKey = base64::encode(ByteView(k1Raw).first(31));
  struct Case {
    const char* what;
    BackupEndpoints::KeyTable keys;
    const char* reason;
  };
  // valid.json names k1 as its signer. The key is looked up by that id alone: a table with only k2
  // is refused before any signature check, and k2's key filed under k1 is found but doesn't match.
  const Case cases[] = {
      {"empty table", {}, "unknown key id"},
      {"only the other key", {{"k2", deployment.endpointSignerKeys.at("k2")}}, "unknown key id"},
      {"key text not base64", {{"k1", "not base64!"}}, "malformed"},
      {"key of 31 bytes", {{"k1", shortKey}}, "bad signature"},
      {"k2's key under k1", {{"k1", deployment.endpointSignerKeys.at("k2")}}, "bad signature"},
      {"the right key", {{"k1", k1}}, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(text, at(issued), 0, false, &c.keys), c.reason) << c.what;
  }
}

TEST_F(BackupEndpointsTest, AcceptedListIsCleaned) {
  const std::string text = fixture("valid.json");
  const auto list = BackupEndpoints::verify(text, at(issued), 0, deployment.endpointSignerKeys, false, deployment);
  // The whole struct is compared, so a field added to EndpointList and its equality needs an
  // expected value here too.
  BackupEndpoints::EndpointList expected;
  expected.version = 7;
  expected.issuedAt = issued;
  expected.expiresAt = expires;
  expected.apiBases = {"https://api2.wren.test", "https://api3.wren.test:8443"};
  expected.relays = {"203.0.113.7:2095", "198.51.100.20:443"};
  expected.edges = {"one.apps-a.test", "two.apps-b.test", "three.containers-c.test", "four.workers-d.test"};
  // The envelope is kept byte for byte, because the signature can be checked again only on the
  // original text.
  expected.raw = text;
  expected.nostrSign = {"board1.relays.test"};
  // Continues from board1 above, so the list ends at board16, in that order.
  for (int i = 2; i <= 16; ++i) expected.nostrSign.push_back("board" + std::to_string(i) + ".relays.test");
  expected.nostrInbox = {"inbox1.relays.test", "inbox2.relays.test"};
  EXPECT_EQ(list, expected);

  // What a caller stores verifies again to the same list.
  EXPECT_EQ(BackupEndpoints::verify(list.raw, at(issued + 3600), 0, deployment.endpointSignerKeys, false, deployment),
            list);
  // A base that differs from another only by its trailing slash is dropped as a duplicate, so nine
  // entries come out as eight.
  EXPECT_EQ(BackupEndpoints::verify(fixture("bases-nine-with-trailing-slash-twin.json"), at(issued), 0,
                                    deployment.endpointSignerKeys, false, deployment)
                .apiBases.size(),
            8u);
}

TEST_F(BackupEndpointsTest, BoardRuleTakesTheNameAsGiven) {
  struct Case {
    std::string name;
    bool allowed;
  };
  // Nothing is trimmed or lower-cased first, so a leading space or a capital is enough to refuse a
  // name. The last two rows pin the total length: 60 + 1 + 31 + 8 = 100 characters is allowed, 101
  // is not. Their labels stay below the DNS limit of 63, so the total is what decides.
  const Case cases[] = {
      {"board1.relays.test", true},
      {" board1.relays.test", false},
      {"Board1.relays.test", false},
      {"10.0.0.1", false},
      {"relay.local", false},
      {"relay.internal", false},
      {"relays.wren.test", false},
      {"otherwren.test", false},  // compared as plain text, no dot needed
      {"single", false},
      {std::string(60, 'a') + "." + std::string(31, 'b') + ".relay.t", true},  // 100 characters
      {std::string(60, 'a') + "." + std::string(32, 'b') + ".relay.t", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BackupEndpoints::boardAllowed(c.name, "wren.test"), c.allowed) << c.name;
  }
}

TEST(BackupEndpointsEd25519, PublishedVectorAndSizes) {
  // RFC 8032 section 7.1, test 1 (the empty message).
  const Bytes key = *hex::decode("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  // The two literals join into one 64-byte signature.
  const Bytes sig = *hex::decode(
      "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24"
      "655141438e7a100b");
  EXPECT_TRUE(BackupEndpoints::ed25519Valid(key, {}, sig));
  EXPECT_FALSE(BackupEndpoints::ed25519Valid(key, toBytes("x"), sig));
  // A key or signature one byte short must give false, not throw or read past the end of the view.
  EXPECT_FALSE(BackupEndpoints::ed25519Valid(ByteView(key).first(31), {}, sig));
  EXPECT_FALSE(BackupEndpoints::ed25519Valid(key, {}, ByteView(sig).first(63)));
}

// The local deployment's own signer keys against the private halves the service simulator holds.
TEST(BackupEndpointsLocal, SimulatorSignsListsTheLocalUnitAccepts) {
  const Deployment& d = Deployment::compiled();
  // GTEST_SKIP returns from the test, so Node isn't started for other deployments.
  if (d.name != "local") GTEST_SKIP() << "only the local unit's keys are the simulator's";
  // The path climbs out of the test data directory, and lexically_normal() folds the ".." parts
  // without touching the disk.
  const std::string script = (test::dataPath("../../tools/service/endpoint-signers.mjs")).lexically_normal().string();
  // The base is built from the unit's own service domain, because verify() checks hosts against
  // the deployment. The payload has no edges or board names and is still accepted, so those may be
  // absent. Its lifetime is one day, 86400 seconds.
  const std::string payload = R"({"api_bases":["https://api2.)" + d.serviceDomain +
                              R"("],"relays":["127.0.80.1:2095"],"version":1,"issued_at":1767225600,"expires_at":1767312000})";
  // Both ids are tried, so a mismatch in either key pair shows up, not just in the first.
  for (const char* kid : {"k1", "k2"}) {
    const auto signed_ = test::runProgram({test::nodeProgram(), script, "sign", kid, payload}, std::chrono::seconds(30));
    // Fatal, since the output of a failed script would only produce a misleading refusal below.
    // The script's error text is printed instead.
    ASSERT_EQ(signed_.exitCode, 0) << signed_.err;
    std::string envelope = signed_.out;
    while (!envelope.empty() && envelope.back() == '\n') envelope.pop_back();
    // Unlike the tests above, this one uses the compiled-in keys and leaves the deployment
    // argument at its default.
    const auto list = BackupEndpoints::verify(envelope, at(1767225600), 0, BackupEndpoints::publicKeys());
    EXPECT_EQ(list.apiBases, std::vector<std::string>{"https://api2." + d.serviceDomain}) << kid;
    EXPECT_EQ(list.relays, std::vector<std::string>{"127.0.80.1:2095"}) << kid;
  }
}

}  // namespace
}  // namespace backupEndpointsTest
}  // namespace wren
