// The header set of a request, the request proof it carries, and the candidate URLs of a path.

#include "core/keys/RequestProof.h"
#include "platform/crypto/P256SigningKey.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientHeadersTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;

// Checks the plain headers by equality, so an unexpected extra one fails too, and the proof by
// verifying its signature.
TEST(ApiClientHeaders, GoldenTable) {
  // Taken from the client itself, so the expected value does not depend on the language of the
  // machine running the test.
  const std::string lang = ApiClient::language();
  const RoadHeaders base{{"X-Wren-Version", "1.2.3"},
                         {"X-Wren-Platform", "linux"},
                         {"X-Wren-Caps", "entry_only,awg31,alt_profile,tickets"},
                         {"Accept-Language", lang}};
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    // Absent and empty differ: an empty body still brings a Content-Type, no body brings none.
    std::optional<std::string> body;
    bool authenticated;
    std::optional<std::string> bearer;
    // The access token in the keychain. An empty one is still a token and gives "Bearer " with
    // nothing after it.
    std::optional<std::string> stored;
    RoadHeaders extra;  // beyond the four every request has, the proof aside
    bool proof;
  };
  // A proof goes with every authenticated call, and without authentication on the refresh and
  // device-code paths. A query does not hide the refresh path, while /v1/sessions/tvx shows that
  // sharing the letters "tv" is not enough.
  const Case cases[] = {
      {"GET, no body, not signed", "GET", "/v1/sessions/methods", {}, false, {}, "tok", {}, false},
      {"POST with an empty body", "POST", "/v1/attribution", "", false, {}, {}, {{"Content-Type", "application/json"}},
       false},
      {"bearer ignored when not authenticated", "GET", "/v1/locations", {}, false, "b", "tok", {}, false},
      {"authenticated with the stored token", "GET", "/v1/account", {}, true, {}, "tok", {{"Authorization", "Bearer tok"}},
       true},
      {"an empty stored token still counts", "GET", "/v1/account", {}, true, {}, "", {{"Authorization", "Bearer "}},
       true},
      {"bearer over the stored token", "POST", "/v1/logout", "{}", true, "other", "tok",
       {{"Authorization", "Bearer other"}, {"Content-Type", "application/json"}}, true},
      {"bearer with nothing stored", "DELETE", "/v1/devices/4", {}, true, "b", {}, {{"Authorization", "Bearer b"}}, true},
      {"refresh proves without a token", "POST", "/v1/sessions/refresh", R"({"refresh_token":"r"})", false, {}, {},
       {{"Content-Type", "application/json"}}, true},
      {"refresh with a query keeps the proof", "POST", "/v1/sessions/refresh?x=1", "{}", false, {}, {},
       {{"Content-Type", "application/json"}}, true},
      {"device-code calls prove", "GET", "/v1/sessions/tv/poll", {}, false, {}, {}, {}, true},
      {"only the prefix counts", "GET", "/v1/sessions/tvx", {}, false, {}, {}, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.put(Key::accessToken, c.stored);
    std::optional<Bytes> body;
    if (c.body) body = toBytes(*c.body);
    auto h = rig.run(rig.client->requestHeaders(c.method, c.path, body, c.authenticated, c.bearer));

    RoadHeaders expected = base;
    expected.insert(c.extra.begin(), c.extra.end());
    // The proof's values cannot be listed in the table, so they are taken out of a copy here and
    // checked on their own below. Erasing a name that is not there does nothing.
    RoadHeaders proofless = h;
    auto time = h.find("X-Wren-Proof-Time");
    auto nonce = h.find("X-Wren-Proof-Nonce");
    auto signature = h.find("X-Wren-Proof-Signature");
    for (auto name : {"X-Wren-Proof-Time", "X-Wren-Proof-Nonce", "X-Wren-Proof-Signature"}) proofless.erase(name);
    EXPECT_EQ(proofless, expected);
    // The three proof headers come together or not at all. These must be fatal checks, because the
    // iterators are dereferenced further down.
    ASSERT_EQ(time != h.end(), c.proof);
    ASSERT_EQ(nonce != h.end(), c.proof);
    ASSERT_EQ(signature != h.end(), c.proof);
    if (!c.proof) continue;
    // The proof covers the method, the path with its query and the body, at the clock's time.
    EXPECT_EQ(time->second, "1767225600");
    // Rebuilds the signed message from the request and the time and nonce the headers carry. An
    // absent body is signed as an empty one.
    auto message = RequestProof::canonical(c.method, c.path, toBytes(c.body.value_or("")), time->second, nonce->second);
    auto der = base64::decodeUrl(signature->second);
    ASSERT_TRUE(der);
    // The public key comes from this rig's own keychain, so the signature verifies only if the
    // client signed with the key kept there.
    auto spki = RequestProof::publicKeyDER(rig.keychain);
    EXPECT_TRUE(P256SigningKey::verify(spki, message, *der));
  }
}

// The second stored value is not valid UTF-8: 0xc3 opens a two-byte sequence that 0x28 cannot
// continue. It counts as no token, unlike the empty string in the table above.
TEST(ApiClientHeaders, AuthenticatedWithoutTokenFailsBeforeAnyRoad) {
  for (auto stored : {std::optional<Bytes>(), std::optional<Bytes>(Bytes{0xc3, 0x28})}) {
    ApiClientRig rig;
    rig.keychain.set(stored, Key::accessToken);
    std::optional<ApiError> error;
    try {
      rig.run(rig.client->send<ApiClient::EmptyReply>("GET", "/v1/account", {}, true));
    } catch (const ApiError& e) {
      error = e;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, ApiError(401, "unauthorized", "Please sign in."));
    // The error is raised locally: no request reached the pipeline, so the 401 is not a server's
    // answer.
    EXPECT_TRUE(rig.pipeline->seen().empty());
  }
}

// The usual order is the default port, then 2053, 2087 and 8443. A remembered port moves to the
// front and the rest keep their order, so 2087 gives 2087, default, 2053, 8443.
TEST(ApiClientHeaders, CandidateUrls) {
  struct Case {
    const char* name;
    const char* base;
    const char* path;
    std::optional<std::int64_t> remembered;
    std::vector<std::string> urls;
  };
  // The base URL gives only its scheme and host: port 9443 and /api are dropped, as is a bare "?"
  // at the end of the path. "%zz" is no valid percent escape, so that path yields an empty list.
  const Case cases[] = {
      {"remembered fallback first", "https://api.wren.test", "/v1/status?platform=linux", 8443,
       {"https://api.wren.test:8443/v1/status?platform=linux", "https://api.wren.test/v1/status?platform=linux",
        "https://api.wren.test:2053/v1/status?platform=linux", "https://api.wren.test:2087/v1/status?platform=linux"}},
      {"a remembered port not configured changes nothing", "https://api.wren.test", "/v1/account", 9999,
       {"https://api.wren.test/v1/account", "https://api.wren.test:2053/v1/account",
        "https://api.wren.test:2087/v1/account", "https://api.wren.test:8443/v1/account"}},
      {"the base URL's own port and path are replaced", "https://api.wren.test:9443/api", "/v1/edges?", {},
       {"https://api.wren.test/v1/edges", "https://api.wren.test:2053/v1/edges", "https://api.wren.test:2087/v1/edges",
        "https://api.wren.test:8443/v1/edges"}},
      {"an IPv6 base", "https://[::1]", "/v1/locations", 2087,
       {"https://[::1]:2087/v1/locations", "https://[::1]/v1/locations", "https://[::1]:2053/v1/locations",
        "https://[::1]:8443/v1/locations"}},
      {"a path that cannot be a URL forms none", "https://api.wren.test", "/v1/a%zz", {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = ApiClientRig::testConfig();
    config.baseURL = c.base;
    ApiClientRig rig(config);
    EXPECT_EQ(rig.client->candidateURLs(c.path, c.remembered), c.urls);
  }
}

// This overload takes no port and reads the remembered one from the keychain, where it is stored
// as decimal text.
TEST(ApiClientHeaders, CandidateUrlsFollowTheRememberedPortItem) {
  ApiClientRig rig;
  rig.put(Key::apiPort, "2087");
  auto urls = rig.run(rig.client->candidateURLs(std::string("/v1/fleet?cc=DE")));
  // Must be fatal, as front() on an empty vector is undefined.
  ASSERT_FALSE(urls.empty());
  EXPECT_EQ(urls.front(), "https://api.wren.test:2087/v1/fleet?cc=DE");
}

}  // namespace
}  // namespace apiClientHeadersTest
}  // namespace wren
