// The token endpoint's form POST against a TLS server on loopback: what goes over the wire, replies
// of any status, and transport failures turned into texts for the user.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/signin/GoogleSignInBridge.h"
#include "app/signin/UrlSessionFormPoster.h"
#include "platform/tls/TrustStore.h"
#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/RealTime.h"
#include "support/TestCa.h"

namespace wren {
namespace urlSessionFormPosterTest {
namespace {

using namespace std::chrono_literals;

// The servers present this chain and trusting() accepts its root, so both have to take it from
// here.
const test::TestChain& chain() {
  return test::testChain(test::KeyKind::p256);
}

// Mapping the name to loopback lets the URL keep its host name while the connection goes to the
// local server.
UrlSessionFormPoster::Options trusting() {
  return {tls::TrustStore::make({chain().rootPem}), {{"api.wren.test", "127.0.0.1"}}};
}

std::string url(int port) {
  return "https://api.wren.test:" + std::to_string(port) + "/token";
}

// The length is computed from the body, so the client can tell where the reply ends without
// waiting for the connection to close.
std::string reply(const std::string& statusLine, const std::string& body) {
  return "HTTP/1.1 " + statusLine +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
         body;
}

// The pointer must not be null, as rethrowing a null one is undefined. The success assertions can
// still stream this call, because gtest evaluates the streamed text only when an assertion fails.
std::string message(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::runtime_error& r) {
    return r.what();
  } catch (...) {
    return "(not a runtime_error)";
  }
}

TEST(UrlSessionFormPoster, SendsTheFormAsItIsAndHandsBackTheReply) {
  const std::string token = R"({"id_token":"a.b.c"})";
  test::ScriptedTlsServer server(chain(), reply("200 OK", token));
  UrlSessionFormPoster poster(trusting());
  const std::string body =
      GoogleSignInBridge::formBody({{"code", "4/0a&b=c/d+e f"}, {"grant_type", "authorization_code"}});

  auto done = test::run(poster.post(url(server.port()), body, 5s));
  ASSERT_TRUE(done.value) << message(done.error);
  EXPECT_EQ(done.value->status, 200);
  EXPECT_EQ(done.value->body, token);

  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& r = requests[0];
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(r.rfind("POST /token HTTP/1.1\r\n", 0), 0u) << r;
  // The leading line break ties the match to the start of a header line.
  EXPECT_NE(r.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos) << r;
  EXPECT_NE(r.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos) << r;
  // Nothing kept from an earlier exchange rides along.
  EXPECT_EQ(r.find("Cookie:"), std::string::npos) << r;
  const auto split = r.find("\r\n\r\n");
  // Has to stop the test here: with no blank line found, split + 4 would wrap round to 3 and
  // compare the wrong text.
  ASSERT_NE(split, std::string::npos);
  // Escaping touches the values and not the separators: "/" becomes %2F, "&" %26, "=" %3D and "+"
  // %2B. The space becomes %20 rather than "+", and the "&" between the two fields stays bare.
  EXPECT_EQ(r.substr(split + 4), "code=4%2F0a%26b%3Dc%2Fd%2Be%20f&grant_type=authorization_code");
}

// A refusal by the server is a result and not an exception, so the caller can read the error from
// the body. Only a failed exchange throws.
TEST(UrlSessionFormPoster, AnErrorStatusComesBackWithItsBody) {
  const std::string refusal = R"({"error":"invalid_grant","error_description":"Bad Request"})";
  test::ScriptedTlsServer server(chain(), reply("400 Bad Request", refusal));
  UrlSessionFormPoster poster(trusting());
  auto done = test::run(poster.post(url(server.port()), "code=x", 5s));
  ASSERT_TRUE(done.value) << message(done.error);
  EXPECT_EQ(done.value->status, 400);
  EXPECT_EQ(done.value->body, refusal);
}

TEST(UrlSessionFormPoster, TransportFailuresThrowTextsForTheUser) {
  // Finishes the TLS handshake and then says nothing, so connecting and trust both succeed and
  // only the missing reply can end the request.
  test::ScriptedTlsServer mute(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  test::ScriptedTlsServer answering(chain(), reply("200 OK", "{}"));
  struct Case {
    const char* name;
    int port;
    UrlSessionFormPoster::Options options;
    std::string text;
  };
  const Case cases[] = {
      {"silent server", mute.port(), trusting(), "The request timed out."},
      {"nothing listening", test::closedPort(), trusting(), "Couldn’t connect to the server."},
      // The system's anchors alone: a private CA's certificate is refused.
      {"untrusted certificate",
       answering.port(),
       {{}, {{"api.wren.test", "127.0.0.1"}}},
       "The server’s certificate isn’t trusted."},
  };
  // Short because the silent server uses all of it, yet it also has to leave the other two cases
  // time to fail for their own reasons.
  const auto timeout = 300ms;
  for (const auto& c : cases) {
    UrlSessionFormPoster poster(c.options);
    auto done = test::run(poster.post(url(c.port), "code=x", timeout));
    ASSERT_TRUE(done.error) << c.name;
    EXPECT_EQ(message(done.error), c.text) << c.name;
    EXPECT_LT(done.elapsed, timeout + test::loadSlack) << c.name;
    // Only the silent server must use up the timeout, at least 290 ms of the 300; the other
    // failures may come at once.
    if (c.port == mute.port()) {
      EXPECT_GE(done.elapsed, timeout - 10ms) << c.name;
    }
  }
  // The certificate is refused before the form is sent, so the authorization code never reaches an
  // untrusted server.
  EXPECT_TRUE(answering.requests().empty());
}

}  // namespace
}  // namespace urlSessionFormPosterTest
}  // namespace wren
