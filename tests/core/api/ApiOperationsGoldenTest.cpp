// What every endpoint operation puts on the wire: method, path, the headers that matter and the body
// bytes, with the random parts (proof time, nonce and signature, the proof key, the post-quantum key)
// masked. Each request proof is checked by the openssl tool against the device's proof key.

#include "core/api/RotateAnswer.h"
#include "core/api/TvPending.h"
#include "core/keys/RequestProof.h"
#include "core/store/NetworkCountry.h"

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <functional>
#include <regex>

namespace wren {
namespace apiOperationsGoldenTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using test::FakePipeline;
using Op = std::function<boost::asio::awaitable<void>(ApiClient&)>;

constexpr std::string_view kKey = "mV3P0lrGQJ5ZpXkY8bT2cE1wq9sHfU4dKxNaRjLoVyA=";
// Has '+' and '/' in it, so the expected bodies also show that neither is escaped in JSON.
constexpr std::string_view kNewKey = "Zk9+b/3xQ1wq9sHfU4dKxNaRjLoVyAmV3P0lrGQJ5ZA=";
constexpr std::string_view kProfile = R"({"device_id":7,"address":"10.64.0.7/32","server":{"id":"de-1","public_key":"U1JW"}})";
// These tokens differ from the acc-1 and ref-1 stored before each run, so a request sent with a
// token from the answer would fail the header check.
constexpr std::string_view kSession =
    R"({"account":{"account_number":"4242"},"access_token":"acc-2","refresh_token":"ref-2"})";

// The awaited operation with its result dropped, so one table holds them all.
template <class T>
boost::asio::awaitable<void> dropped(boost::asio::awaitable<T> op) {
  // `op` is taken by value and so lives in this coroutine's frame until it ends. An awaitable can
  // only be moved, hence the move. An exception still passes through to whoever awaits this.
  co_await std::move(op);
}

// One row of the table: an operation, the answer scripted for it and the request it must produce.
struct Golden {
  const char* name;
  // A function and not a ready awaitable, because the client it runs on is made only when the
  // row's turn comes.
  Op op;
  std::string replyPath;  // where the scripted answer is queued (the path as sent)
  std::string reply;      // 200 body
  std::string method;
  std::string path;
  // nullopt means that the request must have neither a body nor a Content-Type header.
  std::optional<std::string> body;  // masked
  // When false, no bearer token may go out even though the keychain holds one.
  bool authorized;                  // carries "Authorization: Bearer acc-1"
  // Independent of `authorized`: the link operations carry a proof without a token, and the
  // sign-in operations carry neither.
  bool proven;                      // carries the three proof headers
};

// The random members of a body replaced by fixed marks.
std::string masked(std::string body, const std::string& proofKey) {
  // The check for an empty key matters, because find("") matches at 0 and the mark would then be
  // put in front of the whole body. Callers pass "" when the body has no proof key.
  if (auto at = body.find(proofKey); !proofKey.empty() && at != std::string::npos) body.replace(at, proofKey.size(), "<proof_key>");
  return std::regex_replace(body, std::regex(R"("pk":"[A-Za-z0-9+/=]+")"), R"("pk":"<pk>")");
}

// PEM wants the base64 text in lines of 64 characters. substr stops at the end of the text, so 124
// characters give one line of 64 and one of 60.
std::string pem(const Bytes& der) {
  std::string b64 = base64::encode(der);
  std::string out = "-----BEGIN PUBLIC KEY-----\n";
  for (std::size_t i = 0; i < b64.size(); i += 64) out += b64.substr(i, 64) + "\n";
  return out + "-----END PUBLIC KEY-----\n";
}

// Binary mode keeps the bytes as they are, which matters because a signature covers exact bytes.
// The stream closes on return, so the data is in the file before openssl is started.
void writeFile(const std::filesystem::path& p, std::string_view bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The proof checked by an implementation other than ours: openssl verifies the DER signature over the
// canonical text with the key the keychain holds.
void expectProofVerifies(const FakePipeline::Seen& seen, const Keychain& keychain) {
  const auto& h = seen.headers;
  // An ASSERT leaves only this helper, so the calling loop goes on with its next row. Without it
  // the at() calls below would throw on a missing header.
  ASSERT_TRUE(h.count("X-Wren-Proof-Time") && h.count("X-Wren-Proof-Nonce") && h.count("X-Wren-Proof-Signature"));
  auto signature = base64::decodeUrl(h.at("X-Wren-Proof-Signature"));
  ASSERT_TRUE(signature);
  Keychain store = keychain;
  // The signed text is rebuilt from what the pipeline saw, so a proof made over a different
  // method, path, query or body does not verify. A request without a body counts as one with zero
  // bytes.
  Bytes message = RequestProof::canonical(seen.call.method, seen.call.path, seen.call.body.value_or(Bytes{}),
                                          h.at("X-Wren-Proof-Time"), h.at("X-Wren-Proof-Nonce"));
  test::TempDir dir;
  writeFile(dir.path() / "key.pem", pem(RequestProof::publicKeyDER(store)));
  writeFile(dir.path() / "sig.der", asString(*signature));
  writeFile(dir.path() / "msg", asString(message));
  auto result = test::runProgram({"openssl", "dgst", "-sha256", "-verify", (dir.path() / "key.pem").string(),
                                  "-signature", (dir.path() / "sig.der").string(), (dir.path() / "msg").string()});
  EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
  EXPECT_NE(result.out.find("Verified OK"), std::string::npos) << result.out;
}

// Bodies are compared byte for byte, so the members of each expected body stand in alphabetical
// order, and a new member has to go in its sorted place. Some arguments are picked to show damage:
// 9007199254740993 is 2^53 + 1, which a double would turn into 9007199254740992, and "a+b/c=" has
// to reach the query as a%2Bb%2Fc%3D.
std::vector<Golden> goldenCases() {
  // The lambdas capture these strings by copy, because they run after this function has returned.
  const std::string k(kKey), nk(kNewKey);
  // Holds the mark that masked() writes, since the real key is different in each request.
  const std::string pq = R"("pq_kem":{"alg":"ML-KEM-768","pk":"<pk>"})";
  // The part that single and batch registration share, without its closing brace: "register" adds
  // the server_id and the brace, "batch" only the brace.
  const std::string reg = R"({"cc":"DE","connect_keys":true,"keep_others":true,"key_rotation":1,"label":"Work laptop",)"
                          R"("network":"wifi","platform":"linux",)" + pq + R"(,"public_key":")" + k + '"';
  return {
      {"register", [k](ApiClient& c) { return dropped(c.registerDevice(k, "de-1", "Work laptop", "wifi")); },
       "/v1/devices", std::string(kProfile), "POST", "/v1/devices", reg + R"(,"server_id":"de-1"})", true, true},
      {"batch", [k](ApiClient& c) { return dropped(c.registerBatch(k, "Work laptop", "wifi")); },
       "/v1/devices/batch", R"({"profiles":{}})", "POST", "/v1/devices/batch", reg + "}", true, true},
      {"link start", [](ApiClient& c) { return dropped(c.linkStart("Work laptop")); }, "/v1/sessions/tv/start",
       R"({"device_code":"dc","user_code":"UC","verification_uri":"https://w.test/l","verification_uri_complete":"https://w.test/l?c=UC","expires_in":600,"interval":5})",
       "POST", "/v1/sessions/tv/start", R"({"label":"Work laptop","proof_key":"<proof_key>"})", false, true},
      {"link poll", [](ApiClient& c) { return dropped(c.linkPoll("dc-1")); }, "/v1/sessions/tv/poll",
       R"({"status":"pending"})", "POST", "/v1/sessions/tv/poll", R"({"device_code":"dc-1"})", false, true},
      {"link redeem", [](ApiClient& c) { return dropped(c.linkRedeem("dc-1")); }, "/v1/sessions/tv/redeem",
       std::string(kSession), "POST", "/v1/sessions/tv/redeem", R"({"device_code":"dc-1"})", false, true},
      {"link cancel", [](ApiClient& c) { return c.linkCancel("dc-1"); }, "/v1/sessions/tv/cancel", "null", "POST",
       "/v1/sessions/tv/cancel", R"({"device_code":"dc-1"})", false, true},
      {"apple", [](ApiClient& c) { return dropped(c.signInApple("idt", "", "", std::nullopt)); }, "/v1/sessions/apple",
       std::string(kSession), "POST", "/v1/sessions/apple",
       R"({"bundle":true,"cc":"DE","id_token":"idt","nonce":"","proof_key":"<proof_key>"})", false, false},
      {"google", [](ApiClient& c) { return dropped(c.signInGoogle("gid", std::nullopt)); }, "/v1/sessions/google",
       std::string(kSession), "POST", "/v1/sessions/google",
       R"({"bundle":true,"cc":"DE","id_token":"gid","proof_key":"<proof_key>"})", false, false},
      {"email start", [](ApiClient& c) { return c.emailStart("a@b.test"); }, "/v1/sessions/email/start", "", "POST",
       "/v1/sessions/email/start", R"({"email":"a@b.test"})", false, false},
      {"email verify", [](ApiClient& c) { return dropped(c.emailVerify("a@b.test", "123456", std::nullopt)); },
       "/v1/sessions/email/verify", std::string(kSession), "POST", "/v1/sessions/email/verify",
       R"({"bundle":true,"cc":"DE","code":"123456","email":"a@b.test","proof_key":"<proof_key>"})", false, false},
      {"fleet", [](ApiClient& c) { return dropped(c.fleet()); }, "/v1/fleet?cc=DE", R"({"servers":[]})", "GET",
       "/v1/fleet?cc=DE", std::nullopt, true, true},
      {"local routes", [](ApiClient& c) { return dropped(c.localRoutes("de")); }, "/v1/local/de",
       R"({"country":"de","routes":["10.1.0.0/16"]})", "GET", "/v1/local/de", std::nullopt, false, false},
      {"lease", [k](ApiClient& c) { return c.renewLease(k); }, "/v1/devices/lease", "{}", "POST", "/v1/devices/lease",
       R"({"public_key":")" + k + "\"}", true, true},
      {"devices", [](ApiClient& c) { return dropped(c.devices("a+b/c=")); }, "/v1/devices?public_key=a%2Bb%2Fc%3D",
       R"({"limit":5,"used":1,"current_registered":true,"at_limit":false,"devices":[]})", "GET",
       "/v1/devices?public_key=a%2Bb%2Fc%3D", std::nullopt, true, true},
      {"replace", [k](ApiClient& c) { return c.replaceDevice(9007199254740993, k); }, "/v1/devices/replace", "", "POST",
       "/v1/devices/replace", R"({"current_public_key":")" + k + R"(","device_id":9007199254740993})", true, true},
      {"others out", [k](ApiClient& c) { return c.signOutOtherDevices(k); }, "/v1/sessions/logout-others", "", "POST",
       "/v1/sessions/logout-others", R"({"current_public_key":")" + k + "\"}", true, true},
      {"forget", [k](ApiClient& c) { return dropped(c.forgetDevice(k)); }, "/v1/devices/forget", "", "POST",
       "/v1/devices/forget", R"({"public_key":")" + k + "\"}", true, true},
      {"rotate", [k, nk](ApiClient& c) { return dropped(c.rotateKeyAnswer(k, nk, "wifi")); }, "/v1/devices/rotate",
       R"({"rotation":{"id":9007199254740993,"state":"pending","new_public_key":"n"},"profiles":{}})", "POST",
       "/v1/devices/rotate",
       R"({"key_rotation":1,"network":"wifi","new_public_key":")" + nk + "\"," + pq + R"(,"public_key":")" + k + "\"}",
       true, true},
      {"confirm", [k, nk](ApiClient& c) { return c.confirmRotation(k, nk); }, "/v1/devices/rotate/confirm", "", "POST",
       "/v1/devices/rotate/confirm", R"({"key_rotation":1,"new_public_key":")" + nk + R"(","public_key":")" + k + "\"}",
       true, true},
      {"abort", [k, nk](ApiClient& c) { return c.abortRotation(k, nk); }, "/v1/devices/rotate/abort", "", "POST",
       "/v1/devices/rotate/abort", R"({"key_rotation":1,"new_public_key":")" + nk + R"(","public_key":")" + k + "\"}",
       true, true},
      {"tv lookup", [](ApiClient& c) { return dropped(c.tvLookup("AB&c=1+2")); },
       "/v1/sessions/tv/lookup?code=AB%26c%3D1%2B2",
       R"({"label":"TV","platform":"tv","country":"DE","expires_in":300})", "GET",
       "/v1/sessions/tv/lookup?code=AB%26c%3D1%2B2", std::nullopt, true, true},
      {"tv approve", [](ApiClient& c) { return c.tvDecide("ABCD", true); }, "/v1/sessions/tv/approve", "", "POST",
       "/v1/sessions/tv/approve", R"({"code":"ABCD","decision":"approve"})", true, true},
      {"tv deny", [](ApiClient& c) { return c.tvDecide("ABCD", false); }, "/v1/sessions/tv/approve", "", "POST",
       "/v1/sessions/tv/approve", R"({"code":"ABCD","decision":"deny"})", true, true},
      {"attribution", [](ApiClient& c) { return dropped(c.recordAttribution("gclid=x")); }, "/v1/attribution", "",
       "POST", "/v1/attribution", R"({"referrer":"gclid=x"})", true, true},
      {"port hint", [](ApiClient& c) { return c.portHint(51820, "", "de-1", std::nullopt); }, "/v1/port-hint", "{}",
       "POST", "/v1/port-hint", R"({"network":"","node":"de-1","port":51820})", true, true},
      {"relay hint", [](ApiClient& c) { return c.portHint(std::nullopt, "wifi", "de-1", "r.test:443"); },
       "/v1/port-hint", "{}", "POST", "/v1/port-hint", R"({"network":"wifi","node":"de-1","relay":"r.test:443"})", true,
       true},
      {"tcp hint", [](ApiClient& c) { return c.tcpDoorHint("wifi", "de-1", std::nullopt); }, "/v1/port-hint", "{}",
       "POST", "/v1/port-hint", R"({"network":"wifi","node":"de-1","tcp":true})", true, true},
      {"tcp relay hint", [](ApiClient& c) { return c.tcpDoorHint("cell", "de-1", "r.test:80"); }, "/v1/port-hint", "{}",
       "POST", "/v1/port-hint", R"({"network":"cell","node":"de-1","tcp_relay":"r.test:80"})", true, true},
  };
}

// For each row the keychain is filled, the answer is queued and the operation runs to its end.
// Then the recorded request is compared part by part: how many were sent, method, path, body,
// headers and finally the proof.
TEST(ApiOperationsGolden, EveryOperationSendsItsExactRequest) {
  for (const auto& g : goldenCases()) {
    SCOPED_TRACE(g.name);
    // A new rig for each row, so that the requests counted below and the stored tokens belong to
    // this operation alone.
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc-1");
    rig.put(Key::refreshToken, "ref-1");
    // With "1" stored, the registration bodies carry "connect_keys":true;
    // OptionalMembersFollowTheirRules covers the other values.
    rig.put(Key::connectKeysOffered, "1");
    // Remembered in lower case, yet the bodies and the fleet query are expected to say DE, so the
    // country is put in upper case on the way.
    NetworkCountry::remember("de", rig.keychain, rig.clock.wallNow());
    rig.pipeline->on(g.replyPath, FakePipeline::Answer::reply(200, g.reply));
    rig.run(g.op(*rig.client));
    // A GET that the start bundle may answer can bring the bundle's own request first, and the fleet
    // starts the edge list's refresh beside it.
    ASSERT_EQ(rig.pipeline->count(g.path), 1);
    const bool edgeRefresh = g.path.starts_with("/v1/fleet");
    // What is left after the permitted extras must be the operation's own request. If the fleet
    // call brings one start request and one edges request, three are seen and 3 - 1 - 1 = 1. For
    // any other row an edges request is one too many and fails the check.
    EXPECT_EQ(rig.pipeline->seen().size() - rig.pipeline->countPrefix("/v1/start") -
                  (edgeRefresh ? rig.pipeline->count("/v1/edges") : 0),
              1u);
    // The result is used without comparing it with end(): the ASSERT on the count above has
    // already shown that one request has this path.
    const auto& seen = *std::find_if(rig.pipeline->seen().begin(), rig.pipeline->seen().end(),
                                     [&](const auto& s) { return s.call.path == g.path; });
    EXPECT_EQ(seen.call.method, g.method);
    EXPECT_EQ(seen.call.path, g.path);
    // Read from the client's own keychain after the request, so masked() looks for the very key
    // that the body carries.
    std::string proofKey = RequestProof::publicKey(rig.keychain);
    if (g.body) {
      ASSERT_TRUE(seen.call.body);
      EXPECT_EQ(masked(std::string(asString(*seen.call.body)), proofKey), *g.body);
      // A missing header is read as "" and fails as a plain mismatch, where at() alone would throw
      // and end the whole table.
      EXPECT_EQ(seen.headers.count("Content-Type") ? seen.headers.at("Content-Type") : "", "application/json");
    } else {
      EXPECT_FALSE(seen.call.body);
      EXPECT_EQ(seen.headers.count("Content-Type"), 0u);
    }
    // Checks the mark on the call itself; the Authorization header that results from it is checked
    // separately below.
    EXPECT_EQ(seen.call.authenticated, g.authorized);
    EXPECT_FALSE(seen.call.bearer);
    EXPECT_EQ(seen.headers.count("Authorization") ? seen.headers.at("Authorization") : "",
              g.authorized ? "Bearer acc-1" : "");
    EXPECT_EQ(seen.headers.at("X-Wren-Platform"), "linux");
    // Counting the signature is enough here, because expectProofVerifies asks for the time and the
    // nonce as well.
    EXPECT_EQ(seen.headers.count("X-Wren-Proof-Signature"), g.proven ? 1u : 0u);
    if (g.proven) expectProofVerifies(seen, rig.keychain);
  }
}

// A port hint with neither a port nor a relay says nothing, so nothing is sent.
TEST(ApiOperationsGolden, PortHintWithoutPortOrRelaySendsNothing) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc-1");
  // A network and a node alone are not worth a request. The reverse is sent: the "port hint" row
  // above has a port and an empty network.
  rig.run(rig.client->portHint(std::nullopt, "wifi", "de-1", std::nullopt));
  // No request of any kind may have gone out, so the start bundle and the edge list are ruled out
  // too.
  EXPECT_TRUE(rig.pipeline->seen().empty());
}

// The optional members of the bodies: present only when given (and not empty where the rule says).
TEST(ApiOperationsGolden, OptionalMembersFollowTheirRules) {
  const std::string k(kKey);
  struct Case {
    const char* name;
    std::optional<std::string> network;
    bool country;
    // Only "1" adds connect_keys; "0" leaves the member out and does not write it as false.
    std::optional<std::string> offer;
    // The members that sort before keep_others, each with its comma. The network comes after the
    // label, so it is put in separately below.
    std::string expected;
  };
  const Case cases[] = {
      {"bare", std::nullopt, false, std::nullopt, ""},
      {"empty network, offer not 1", "", false, "0", ""},
      {"network, country, offer", "cell", true, "1", R"("cc":"DE","connect_keys":true,)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc-1");
    rig.put(Key::connectKeysOffered, c.offer);
    if (c.country) NetworkCountry::remember("DE", rig.keychain, rig.clock.wallNow());
    rig.pipeline->on("/v1/devices", FakePipeline::Answer::reply(200, std::string(kProfile)));
    rig.run(dropped(rig.client->registerDevice(k, "de-1", "L", c.network)));
    // Both nullopt and "" leave the member out, while "cell" gives "network":"cell" with a comma.
    // Port hints differ: they send an empty network as it is.
    std::string network = c.network && !c.network->empty() ? R"("network":")" + *c.network + "\"," : "";
    std::string want = "{" + c.expected + R"("keep_others":true,"key_rotation":1,"label":"L",)" + network +
                       R"("platform":"linux","pq_kem":{"alg":"ML-KEM-768","pk":"<pk>"},"public_key":")" + k +
                       R"(","server_id":"de-1"})";
    // This body has no proof key, so "" is passed and only the post-quantum key is masked.
    EXPECT_EQ(masked(std::string(asString(*rig.pipeline->seen().front().call.body)), ""), want);
  }
}

// The body is only built here and not sent. A server id that is not empty hides the place, while
// an empty one counts as missing and lets city and country through. Those two are written whenever
// they are given, so an empty country comes out as "country":"".
TEST(ApiOperationsGolden, FirstLocationBodyTakesTheServerOrTheCityAndCountry) {
  struct Case {
    const char* name;
    std::optional<std::string> serverId, city, country;
    std::string expected;
  };
  const Case cases[] = {
      {"server wins", "de-1", "Berlin", "DE",
       R"({"keep_others":true,"key_rotation":1,"label":"L","platform":"linux","public_key":"pk","server_id":"de-1"})"},
      {"empty server: place", "", "Berlin", "",
       R"({"city":"Berlin","country":"","keep_others":true,"key_rotation":1,"label":"L","platform":"linux","public_key":"pk"})"},
      {"nothing", std::nullopt, std::nullopt, std::nullopt,
       R"({"keep_others":true,"key_rotation":1,"label":"L","platform":"linux","public_key":"pk"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    auto body = rig.run(rig.client->firstLocationBody("pk", c.serverId, c.city, c.country, "L", std::nullopt));
    // Compared as dumped text, which also fixes the order of the members.
    EXPECT_EQ(JSONValue(body).dump(), c.expected);
  }
}

}  // namespace
}  // namespace apiOperationsGoldenTest
}  // namespace wren
