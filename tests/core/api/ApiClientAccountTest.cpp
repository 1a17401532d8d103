// The simplest endpoint operations over the scripted pipeline: the exact requests they send, the
// status answered from the start bundle, the stored account, and the account's deletion.

#include "core/keys/RequestProof.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientAccountTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using Answer = test::FakePipeline::Answer;
using namespace std::chrono_literals;

// Its account number differs from the one signIn stores, so a test can tell whether a reply
// overwrote the stored account.
constexpr const char* accountReply = R"({"account":{"account_number":"12345678","dns_blocking":true}})";

// Writes the session straight into the rig's stored items, without a sign-in request. Call it
// before the operation under test; the tests of failures later compare against these exact values.
void signIn(ApiClientRig& rig) {
  rig.put(Key::accessToken, "a1");
  rig.put(Key::refreshToken, "r1");
  rig.put(Key::account, R"({"account_number":"old"})");
}

// The last request of `path` the pipeline saw.
const test::FakePipeline::Seen* lastOf(ApiClientRig& rig, const std::string& path) {
  // Stays null when the path was never requested, so callers check it first. It points at a
  // recorded request rather than a copy: read it before running anything else on the rig.
  const test::FakePipeline::Seen* out = nullptr;
  for (const auto& s : rig.pipeline->seen()) {
    // The whole text is compared, query included, so the status requests for linux and
    // linux-direct count as different paths.
    if (s.call.path == path) out = &s;
  }
  return out;
}

using Op = boost::asio::awaitable<void> (*)(ApiClient&);

// Runs every operation in the table against a fresh rig and compares method, path, body and
// authentication with what the pipeline recorded.
TEST(ApiClientAccountOps, EachOperationSendsItsExactRequest) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas can't capture. Their coroutines therefore depend
    // only on the client passed in, which the rig keeps alive during the run.
    Op op;
    const char* method;
    const char* path;
    // Empty means the request has no body at all, which is checked apart from the body's text.
    std::optional<std::string> body;
    bool authenticated;
    // Has to be a reply the operation accepts, since an unreadable one makes it throw; "account",
    // for example, needs an account member.
    const char* reply;
  };
  const Case cases[] = {
      {"methods", [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.methods(); co_await std::move(r); },
       "GET", "/v1/sessions/methods", std::nullopt, false, R"({"google":true,"email":true})"},
      {"status", [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.status(); co_await std::move(r); },
       "GET", "/v1/status?platform=linux", std::nullopt, false, R"({"mode":"live"})"},
      {"release",
       [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.directRelease(); co_await std::move(r); },
       "GET", "/v1/status?platform=linux-direct", std::nullopt, false, "{}"},
      {"locations", [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.locations(); co_await std::move(r); },
       "GET", "/v1/locations", std::nullopt, false, R"({"locations":[]})"},
      {"account", [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.account(); co_await std::move(r); },
       "GET", "/v1/account", std::nullopt, true, accountReply},
      {"blocking on",
       [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.setDnsBlocking(true); co_await std::move(r); },
       "POST", "/v1/account/preferences", R"({"dns_blocking":true})", true, accountReply},
      {"blocking off",
       [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.setDnsBlocking(false); co_await std::move(r); },
       "POST", "/v1/account/preferences", R"({"dns_blocking":false})", true, accountReply},
      {"delete", [](ApiClient& c) -> boost::asio::awaitable<void> { auto r = c.deleteAccount(); co_await std::move(r); },
       "DELETE", "/v1/account", std::nullopt, true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    // Signed in for the public operations too: a token is there to send, so a missing
    // Authorization header shows that the operation left it out by choice.
    signIn(rig);
    rig.pipeline->on(c.path, Answer::reply(200, c.reply));
    rig.run(c.op(*rig.client));
    auto* seen = lastOf(rig, c.path);
    ASSERT_NE(seen, nullptr);
    // Exactly one request: a repeat after a good reply would show here, though lastOf alone would
    // hide it.
    EXPECT_EQ(rig.pipeline->count(c.path), 1);
    EXPECT_EQ(seen->call.method, c.method);
    // Stops the test on a mismatch, because the comparison below dereferences both bodies.
    ASSERT_EQ(seen->call.body.has_value(), c.body.has_value());
    if (c.body) {
      EXPECT_EQ(asString(*seen->call.body), *c.body);
    }
    EXPECT_EQ(seen->call.authenticated, c.authenticated);
    // The flag above is what the client asked for; this is what was really sent with the request.
    EXPECT_EQ(seen->headers.contains("Authorization"), c.authenticated);
    EXPECT_FALSE(seen->call.bearer);
  }
}

// The platform setting changes only the status query. The release query keeps linux-direct even
// with macos configured.
TEST(ApiClientAccountOps, StatusPathFollowsTheConfiguredPlatformButTheReleasePathNever) {
  auto config = ApiClientRig::testConfig();
  config.platform = "macos";
  ApiClientRig rig(config);
  rig.pipeline->on("/v1/status?platform=macos", Answer::reply(200, R"({"mode":"live"})"));
  rig.pipeline->on("/v1/status?platform=linux-direct", Answer::reply(200, R"({"linux_direct":null})"));
  EXPECT_TRUE(rig.run(rig.client->status()).isLive());
  // A null linux_direct is a valid answer meaning no release, so the result is empty and nothing
  // is thrown.
  EXPECT_FALSE(rig.run(rig.client->directRelease()));
  EXPECT_EQ(rig.pipeline->count("/v1/status?platform=macos"), 1);
  EXPECT_EQ(rig.pipeline->count("/v1/status?platform=linux-direct"), 1);
}

TEST(ApiClientAccountOps, ReleaseRecordIsHandedBackWhenTheReplyHasOne) {
  ApiClientRig rig;
  rig.pipeline->on("/v1/status?platform=linux-direct",
                   Answer::reply(200, R"({"mode":"live","linux_direct":{"build":4102,"version":"4.1.2",)"
                                      R"("url":"https://code.test/wren-4.1.2.tar.gz","sha256":"5d41",)"
                                      R"("team_id":"WRENLOCAL1"}})"));
  auto release = rig.run(rig.client->directRelease());
  ASSERT_TRUE(release);
  EXPECT_EQ(release->build, 4102);
  EXPECT_EQ(release->version, "4.1.2");
}

// The bundle and the status path answer with different modes, maintenance and live, so the mode
// tells which of them was used.
TEST(ApiClientAccountOps, StatusIsAnsweredOnceFromTheStartBundle) {
  ApiClientRig rig;
  const std::string statusPath = "/v1/status?platform=linux";
  rig.pipeline->on("/v1/start?platform=linux",
                   Answer::reply(200, R"({"v":1,"status":{"http":200,"body":{"mode":"maintenance","title":"Back soon"}}})"));
  rig.pipeline->on(statusPath, Answer::reply(200, R"({"mode":"live"})"));
  auto first = rig.run(rig.client->status());
  EXPECT_EQ(first.mode, "maintenance");
  EXPECT_EQ(first.title, "Back soon");
  // The first answer came from the bundle alone, without a request to the status path.
  EXPECT_EQ(rig.pipeline->count(statusPath), 0);
  // The part was handed out: the next call asks the service.
  auto second = rig.run(rig.client->status());
  EXPECT_EQ(second.mode, "live");
  EXPECT_EQ(rig.pipeline->count(statusPath), 1);
}

TEST(ApiClientAccountOps, StatusPartThatIsNoStatusIsIgnored) {
  ApiClientRig rig;
  const std::string statusPath = "/v1/status?platform=linux";
  // The part claims http 200, but its body is an array and can't be read as a status. The client
  // then asks the status path, and the caller sees no error.
  rig.pipeline->on("/v1/start?platform=linux", Answer::reply(200, R"({"v":1,"status":{"http":200,"body":[1,2]}})"));
  rig.pipeline->on(statusPath, Answer::reply(200, R"({"mode":"live"})"));
  EXPECT_EQ(rig.run(rig.client->status()).mode, "live");
  EXPECT_EQ(rig.pipeline->count(statusPath), 1);
}

TEST(ApiClientAccountOps, AccountIsStoredOnlyWhenTheReplyReads) {
  {
    ApiClientRig rig;
    signIn(rig);
    rig.pipeline->on("/v1/account", Answer::reply(200, accountReply));
    auto account = rig.run(rig.client->account());
    EXPECT_EQ(account.accountNumber, "12345678");
    EXPECT_TRUE(account.dnsBlocking);
    // Read back through the client, so this covers both the writing of the account and its
    // decoding.
    auto cached = rig.run(rig.client->cachedAccount());
    ASSERT_TRUE(cached);
    EXPECT_EQ(*cached, account);
  }
  struct Case {
    const char* name;
    Answer answer;
    int status;
    const char* code;
  };
  // An unreadable reply keeps its HTTP status of 200 and gets the code bad_reply. A server error
  // passes on the code from its body, and a request that found no road has status 0.
  const Case failures[] = {
      {"no account member", Answer::reply(200, R"({"user":{"account_number":"1"}})"), 200, "bad_reply"},
      {"not JSON", Answer::reply(200, "<html>"), 200, "bad_reply"},
      {"server error", Answer::reply(500, R"({"error":"internal","message":"Try later."})"), 500, "internal"},
      {"no road", Answer::noRoad(), 0, "network"},
  };
  for (const auto& c : failures) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    signIn(rig);
    rig.pipeline->on("/v1/account", c.answer);
    try {
      rig.run(rig.client->account());
      // Without this, a call that wrongly succeeds would skip the catch block and the case would
      // pass.
      ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, c.status);
      EXPECT_EQ(e.code, c.code);
    }
    // A failed read neither replaces nor erases the account stored before it.
    EXPECT_EQ(rig.item(Key::account), R"({"account_number":"old"})");
  }
}

TEST(ApiClientAccountOps, BlockingPreferenceReturnsTheAccountWithoutStoringIt) {
  ApiClientRig rig;
  signIn(rig);
  rig.pipeline->on("/v1/account/preferences", Answer::reply(200, accountReply));
  auto account = rig.run(rig.client->setDnsBlocking(true));
  EXPECT_TRUE(account.dnsBlocking);
  // The reply holds account 12345678, yet the stored text stays as it was: only account() writes
  // it.
  EXPECT_EQ(rig.item(Key::account), R"({"account_number":"old"})");
}

TEST(ApiClientAccountOps, LocationsRememberTheRoadOrderOnlyWhenTheReplyHasOne) {
  ApiClientRig rig;
  const char* location = R"({"name":"Berlin","country":"DE","flag":"de","status":"up"})";
  // Two answers for one path, used in turn: the first has a location and an api_order, the second
  // has neither.
  rig.pipeline
      ->on("/v1/locations",
           Answer::reply(200, std::string(R"({"locations":[)") + location + R"(],"api_order":["edge","cf"]})"))
      .on("/v1/locations", Answer::reply(200, R"({"locations":[]})"));
  auto first = rig.run(rig.client->locations());
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].name, "Berlin");
  EXPECT_EQ(rig.client->serverApiOrder(), (std::vector<std::string>{"edge", "cf"}));

  rig.advance(1min);
  // The empty list proves that the second answer was read, so the order checked next really
  // outlived a reply without one.
  EXPECT_TRUE(rig.run(rig.client->locations()).empty());
  // A missing api_order means no change; it doesn't clear the remembered order.
  EXPECT_EQ(rig.client->serverApiOrder(), (std::vector<std::string>{"edge", "cf"}));
}

TEST(ApiClientAccountOps, DeletedAccountEndsTheSessionAndTheProofKey) {
  ApiClientRig rig;
  signIn(rig);
  // A proof key exists from an earlier signed request.
  RequestProof::publicKey(rig.keychain);
  // Makes sure the key existed, or its absence at the end would prove nothing.
  ASSERT_TRUE(rig.keychain.requestProofKey());
  // A 204 with no body counts as success; deletion doesn't need a reply to decode.
  rig.pipeline->on("/v1/account", Answer::reply(204, ""));
  rig.run(rig.client->deleteAccount());
  EXPECT_FALSE(rig.item(Key::accessToken));
  EXPECT_FALSE(rig.item(Key::refreshToken));
  EXPECT_FALSE(rig.item(Key::account));
  EXPECT_FALSE(rig.keychain.requestProofKey());
}

TEST(ApiClientAccountOps, FailedDeletionKeepsTheSessionAndTheProofKey) {
  ApiClientRig rig;
  signIn(rig);
  // Called for its side effect: it creates the proof key in the keychain.
  RequestProof::publicKey(rig.keychain);
  auto key = rig.keychain.requestProofKey();
  ASSERT_TRUE(key);
  rig.pipeline->on("/v1/account", Answer::reply(500, R"({"error":"internal","message":"Could not delete."})"));
  try {
    rig.run(rig.client->deleteAccount());
    ADD_FAILURE() << "no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.status, 500);
    EXPECT_EQ(e.code, "internal");
    EXPECT_EQ(e.message, "Could not delete.");
  }
  EXPECT_EQ(rig.item(Key::accessToken), "a1");
  EXPECT_EQ(rig.item(Key::refreshToken), "r1");
  EXPECT_EQ(rig.item(Key::account), R"({"account_number":"old"})");
  // Compared with the earlier value, so a key that was deleted and created anew would fail too.
  EXPECT_EQ(rig.keychain.requestProofKey(), key);
}

}  // namespace
}  // namespace apiClientAccountTest
}  // namespace wren
