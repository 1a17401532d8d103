// The typed request: the status judges the answer, a 2xx body decodes into the reply type, a 401
// refreshes once and repeats once, the session-ending codes clear the stored session; and the one
// shared token refresh.

#include "core/api/TvPending.h"
#include "core/records/WhoAmI.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

#include <variant>

namespace wren {
namespace apiClientSendTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using Answer = test::FakePipeline::Answer;
using namespace std::chrono_literals;

constexpr const char* who = R"({"ip":"192.0.2.1","country":"DE","country_name":"Germany"})";
// Both tokens differ from the "a1" and "r1" that signIn stores, so a header or a keychain item
// shows whether it dates from before or after the refresh.
constexpr const char* refreshed = R"({"access_token":"a2","refresh_token":"r2"})";

// Chooses the template argument of send at run time, so that one table can mix reply types:
// WhoAmI, EmptyReply and an optional EmptyReply.
enum class Reply { record, empty, optionalEmpty };

// After call returns, exactly one of the two is set: value when send returned, error when it threw
// an ApiError.
struct Outcome {
  std::optional<std::string> value;  // "who:<ip>", "empty", "nothing"
  std::optional<ApiError> error;
};

// Drives one send to its end on the rig and turns the result into text that a table can compare.
// Only ApiError is caught, so an exception of another type leaves the helper and fails the test.
// An empty bearer leaves the client to use the stored access token.
Outcome call(ApiClientRig& rig, Reply type, bool authenticated, std::optional<std::string> bearer = {}) {
  Outcome out;
  try {
    switch (type) {
      case Reply::record: {
        auto r = rig.run(rig.client->send<WhoAmI>("GET", "/v1/whoami", {}, authenticated, false, bearer));
        out.value = "who:" + r.ip;
        break;
      }
      case Reply::empty:
        rig.run(rig.client->send<ApiClient::EmptyReply>("GET", "/v1/whoami", {}, authenticated,
                                                                 false, bearer));
        out.value = "empty";
        break;
      case Reply::optionalEmpty: {
        auto r = rig.run(rig.client->send<std::optional<ApiClient::EmptyReply>>("GET",
                                                                                          "/v1/whoami", {},
                                                                                          authenticated, false, bearer));
        // A JSON null gives a disengaged optional, "nothing", which the plain EmptyReply case
        // above cannot tell from a reply that came.
        out.value = r ? "empty" : "nothing";
        break;
      }
    }
  } catch (const ApiError& e) {
    out.error = e;
  }
  return out;
}

// Writes the items straight into the keychain instead of through the client's store, so a case can
// begin with an access token and an account but no refresh token.
void signIn(ApiClientRig& rig, bool withRefresh) {
  rig.put(Key::accessToken, "a1");
  rig.put(Key::refreshToken, withRefresh ? std::optional<std::string>("r1") : std::nullopt);
  rig.put(Key::account, R"({"account_number":"1"})");
}

TEST(ApiClientSend, StatusDecodingRefreshAndSessionRules) {
  struct Case {
    const char* name;
    Reply type;
    bool authenticated;
    bool refreshStored;
    // The last answer stands for later requests too: the row "the repeat's 401 does not refresh
    // again" lists one 401 yet expects two performs.
    std::vector<Answer> answers;  // of the request, in order
    // Left empty where no refresh may be sent; those rows also expect a refresh count of 0.
    std::optional<Answer> refresh;
    // expected
    std::variant<std::string, std::pair<int, std::string>> result;  // value, or (status, code)
    // Checked on the access token and the account, which signIn stores for every row, so their
    // absence can only mean a clear. The refresh token is no such sign, as one row starts without
    // it.
    bool cleared;
    // Counts requests to /v1/whoami, the repeat included: a 401, a refresh and a 200 make performs
    // 2 and refreshes 1.
    int performs;
    int refreshes;
  };
  using E = std::pair<int, std::string>;
  // The rows pair up to show what decides. EmptyReply ignores the body, so even "{" passes, while
  // the optional one is parsed: null is "nothing" and an empty body is "bad_reply". The same
  // device_removed clears an authenticated call's session and leaves an unauthenticated call's
  // alone.
  const Case cases[] = {
      {"200 record", Reply::record, true, true, {Answer::reply(200, who)}, {}, "who:192.0.2.1", false, 1, 0},
      {"200 not the record", Reply::record, true, true, {Answer::reply(200, R"({"ip":1})")}, {}, E{200, "bad_reply"},
       false, 1, 0},
      {"204 empty body, empty reply", Reply::empty, true, true, {Answer::reply(204, "")}, {}, "empty", false, 1, 0},
      {"204 empty body, optional empty reply", Reply::optionalEmpty, false, false, {Answer::reply(204, "")}, {},
       E{204, "bad_reply"}, false, 1, 0},
      {"204 empty body, record", Reply::record, false, false, {Answer::reply(204, "")}, {}, E{204, "bad_reply"}, false,
       1, 0},
      {"200 null, optional empty reply", Reply::optionalEmpty, false, false, {Answer::reply(200, "null")}, {},
       "nothing", false, 1, 0},
      {"200 null, record", Reply::record, false, false, {Answer::reply(200, "null")}, {}, E{200, "bad_reply"}, false, 1,
       0},
      {"200 malformed, empty reply", Reply::empty, false, false, {Answer::reply(200, "{")}, {}, "empty", false, 1, 0},
      {"401 unauthorized ends the session without a refresh", Reply::record, true, true,
       {Answer::reply(401, R"({"error":"unauthorized"})")}, {}, E{401, "unauthorized"}, true, 1, 0},
      {"401 other code without a refresh token", Reply::record, true, false,
       {Answer::reply(401, R"({"error":"token_expired"})")}, {}, E{401, "token_expired"}, false, 1, 0},
      {"401, refresh, one repeat answers", Reply::record, true, true,
       {Answer::reply(401, R"({"error":"token_expired"})"), Answer::reply(200, who)}, Answer::reply(200, refreshed),
       "who:192.0.2.1", false, 2, 1},
      {"the repeat's 401 does not refresh again", Reply::record, true, true,
       {Answer::reply(401, R"({"error":"token_expired"})")}, Answer::reply(200, refreshed), E{401, "token_expired"},
       false, 2, 1},
      {"the repeat's session-ending code clears", Reply::record, true, true,
       {Answer::reply(401, R"({"error":"token_expired"})"), Answer::reply(403, R"({"error":"device_removed"})")},
       Answer::reply(200, refreshed), E{403, "device_removed"}, true, 2, 1},
      {"a failed refresh surfaces its own error", Reply::record, true, true,
       {Answer::reply(401, R"({"error":"token_expired"})")}, Answer::noRoad(), E{0, "network"}, false, 1, 1},
      {"403 device_removed, authenticated", Reply::record, true, true,
       {Answer::reply(403, R"({"error":"device_removed"})")}, {}, E{403, "device_removed"}, true, 1, 0},
      {"403 device_removed, not authenticated", Reply::record, false, true,
       {Answer::reply(403, R"({"error":"device_removed"})")}, {}, E{403, "device_removed"}, false, 1, 0},
      {"401 to an unauthenticated call", Reply::record, false, true, {Answer::reply(401, R"({"error":"x"})")}, {},
       E{401, "x"}, false, 1, 0},
      {"302 is an error answer", Reply::record, true, true, {Answer::reply(302, "")}, {}, E{302, "http_302"}, false, 1,
       0},
      {"a transport failure never clears", Reply::record, true, true, {Answer::noRoad()}, {}, E{0, "network"}, false, 1,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    signIn(rig, c.refreshStored);
    // Answers for one path queue up in the order given, so the second one meets the repeat.
    for (const auto& a : c.answers) rig.pipeline->on("/v1/whoami", a);
    if (c.refresh) rig.pipeline->on("/v1/sessions/refresh", *c.refresh);
    auto out = call(rig, c.type, c.authenticated);
    if (auto* value = std::get_if<std::string>(&c.result)) {
      // The code is streamed only when the expectation fails, which is when error is set, so the
      // empty optional is not dereferenced.
      EXPECT_FALSE(out.error) << out.error->code;
      EXPECT_EQ(out.value, *value);
    } else {
      auto [status, code] = std::get<E>(c.result);
      // An ASSERT leaves the whole test, so the rows after a failing one do not run; the lines
      // below need the error to be there.
      ASSERT_TRUE(out.error);
      EXPECT_EQ(out.error->status, status);
      EXPECT_EQ(out.error->code, code);
      // The text is the same for a 200 and a 204, since the status plays no part in it.
      if (code == "bad_reply") {
        EXPECT_EQ(out.error->message, "Unexpected reply from the server.");
      }
    }
    EXPECT_EQ(!rig.item(Key::accessToken).has_value(), c.cleared);
    EXPECT_EQ(!rig.item(Key::account).has_value(), c.cleared);
    EXPECT_EQ(rig.pipeline->count("/v1/whoami"), c.performs);
    EXPECT_EQ(rig.pipeline->count("/v1/sessions/refresh"), c.refreshes);
  }
}

TEST(ApiClientSend, EachSessionEndingCodeClearsTheSessionWithoutARefresh) {
  // All are sent as 401 here, though device_removed came as 403 in the table above: the code ends
  // the session, not the status alone.
  for (const char* code : {"unauthorized", "proof_required", "invalid_proof", "device_removed", "signed_out_everywhere"}) {
    SCOPED_TRACE(code);
    ApiClientRig rig;
    // A refresh token is stored, so a refresh would be possible; the count of 0 below shows that
    // the code rules it out.
    signIn(rig, true);
    rig.pipeline->on("/v1/whoami", Answer::reply(401, std::string(R"({"error":")") + code + "\"}"));
    auto out = call(rig, Reply::record, true);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(out.error->code, code);
    EXPECT_FALSE(rig.item(Key::accessToken));
    EXPECT_FALSE(rig.item(Key::refreshToken));
    EXPECT_FALSE(rig.item(Key::account));
    EXPECT_EQ(rig.pipeline->count("/v1/sessions/refresh"), 0);
  }
}

TEST(ApiClientSend, TheRepeatUsesTheRefreshedTokenOrTheCallersBearer) {
  // Runs once with the stored token and once with a bearer given by the caller.
  for (std::optional<std::string> bearer : {std::optional<std::string>(), std::optional<std::string>("mine")}) {
    ApiClientRig rig;
    signIn(rig, true);
    // "expired" is none of the session-ending codes, so this 401 leads to a refresh and not to a
    // clear.
    rig.pipeline->on("/v1/whoami", Answer::reply(401, R"({"error":"expired"})")).on("/v1/whoami", Answer::reply(200, who));
    rig.pipeline->on("/v1/sessions/refresh", Answer::reply(200, refreshed));
    auto out = call(rig, Reply::record, true, bearer);
    EXPECT_EQ(out.value, "who:192.0.2.1");
    const auto& seen = rig.pipeline->seen();
    // The order is request, refresh, repeat. This must be an ASSERT because the lines below index
    // up to seen[2].
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].headers.at("Authorization"), "Bearer " + bearer.value_or("a1"));
    // The refresh: proven, not authorised, its body the stored refresh token.
    EXPECT_EQ(seen[1].call.path, "/v1/sessions/refresh");
    EXPECT_FALSE(seen[1].call.authenticated);
    EXPECT_EQ(seen[1].headers.count("Authorization"), 0u);
    EXPECT_EQ(seen[1].headers.count("X-Wren-Proof-Signature"), 1u);
    EXPECT_EQ(asString(*seen[1].call.body), R"({"refresh_token":"r1"})");
    // Without a bearer the repeat carries the new "a2". With one it carries "mine" again: the
    // refresh took place and was stored, but does not replace the caller's own token.
    EXPECT_EQ(seen[2].headers.at("Authorization"), "Bearer " + bearer.value_or("a2"));
    EXPECT_EQ(rig.item(Key::accessToken), "a2");
    EXPECT_EQ(rig.item(Key::refreshToken), "r2");
  }
}

TEST(ApiClientSend, ConcurrentUnauthorisedCallsShareOneRefresh) {
  ApiClientRig rig;
  signIn(rig, true);
  // A function answers every path here, because the answer depends on the token each request
  // carries and not on its place in a queue.
  rig.pipeline->script([](const ApiCall& call, const RoadHeaders& headers) {
    // The refresh takes 1s and each 401 only 100ms, so all ten calls are refused while the refresh
    // is still out. With a quick refresh, late calls might never have to share it.
    if (call.path == "/v1/sessions/refresh") return Answer::reply(200, refreshed, 1s);
    bool fresh = headers.at("Authorization") == "Bearer a2";
    return fresh ? Answer::reply(200, who) : Answer::reply(401, R"({"error":"expired"})", 100ms);
  });
  std::vector<std::shared_ptr<test::Outcome<WhoAmI>>> calls;
  for (int i = 0; i < 10; ++i) {
    // spawn does not wait for the call to end, unlike run, so the ten calls overlap.
    calls.push_back(rig.spawn(rig.client->send<WhoAmI>("GET", "/v1/whoami", {}, true)));
  }
  ASSERT_TRUE(rig.driveUntil([&] {
    for (auto& c : calls) {
      if (!c->done) return false;
    }
    return true;
  }));
  for (auto& c : calls) {
    EXPECT_FALSE(c->error);
    ASSERT_TRUE(c->value);
    EXPECT_EQ(c->value->ip, "192.0.2.1");
  }
  EXPECT_EQ(rig.pipeline->count("/v1/sessions/refresh"), 1);
  // Ten requests refused with "a1" and ten repeats answered with "a2".
  EXPECT_EQ(rig.pipeline->count("/v1/whoami"), 20);
}

TEST(ApiClientSend, RefreshRefusedAfterAnotherWriterRotatedTriesOnceMore) {
  for (bool secondSucceeds : {true, false}) {
    SCOPED_TRACE(secondSucceeds ? "the rotated token works" : "it is refused too");
    ApiClientRig rig;
    signIn(rig, true);
    int refreshes = 0;
    rig.pipeline->script([&](const ApiCall& call, const RoadHeaders&) {
      if (call.path != "/v1/sessions/refresh") return Answer::reply(404, "");
      // The new token is stored while the request with "r1" is out, and then "r1" is refused. The
      // client finds that the stored token is no longer the one it sent, so this "unauthorized"
      // must not end the session.
      if (++refreshes == 1) {
        rig.put(Key::refreshToken, "r9");
        return Answer::reply(401, R"({"error":"unauthorized"})");
      }
      // The second try has to read the keychain again; sending "r1" once more would fail here.
      EXPECT_EQ(asString(*call.body), R"({"refresh_token":"r9"})");
      return secondSucceeds ? Answer::reply(200, refreshed) : Answer::reply(401, R"({"error":"invalid_proof"})");
    });
    std::optional<ApiError> error;
    try {
      rig.run(rig.client->refresh());
    } catch (const ApiError& e) {
      error = e;
    }
    // Two is the limit in both runs: the second refusal is not followed by a third try.
    EXPECT_EQ(refreshes, 2);
    if (secondSucceeds) {
      EXPECT_FALSE(error);
      EXPECT_EQ(rig.item(Key::accessToken), "a2");
    } else {
      ASSERT_TRUE(error);
      EXPECT_EQ(error->code, "invalid_proof");
      EXPECT_EQ(error->message, "Please sign in again.");
      // This time the refused token is still the stored one, so the refusal counts and the session
      // is cleared.
      EXPECT_FALSE(rig.item(Key::accessToken));
      EXPECT_FALSE(rig.item(Key::account));
    }
  }
}

TEST(ApiClientSend, ARefreshAnsweredAfterASignOutOrAnotherSignInStoresNothing) {
  struct Case {
    const char* name;
    std::optional<std::string> meanwhileRefresh;  // the refresh token stored while the refresh was out
    std::optional<std::string> meanwhileAccess;
    int status;
    const char* code;
  };
  // Signed out meanwhile: there is no session, as for any authenticated call without a token. Another
  // session stored meanwhile: "session_changed", which is none of the session-ending codes, so the
  // newer session is not taken as ended.
  const Case cases[] = {
      {"signed out", std::nullopt, std::nullopt, 401, "unauthorized"},
      {"another account signed in", "r-other", "a-other", 0, "session_changed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    signIn(rig, true);
    int refreshes = 0;
    rig.pipeline->script([&](const ApiCall& call, const RoadHeaders&) {
      if (call.path == "/v1/sessions/refresh") {
        ++refreshes;
        // Runs before the answer reaches the client, so the keychain has already changed when the
        // client comes to store "a2" and "r2".
        rig.put(Key::refreshToken, c.meanwhileRefresh);
        rig.put(Key::accessToken, c.meanwhileAccess);
        // The refresh itself succeeds. That sets this apart from the refused one in the test
        // above, where a changed token calls for a second try.
        return Answer::reply(200, refreshed);
      }
      return Answer::reply(401, R"({"error":"token_expired"})");
    });
    auto call = rig.spawn(rig.client->send<ApiClient::EmptyReply>("GET", "/v1/account",
                                                                            std::nullopt, true));
    ASSERT_TRUE(rig.driveUntil([&] { return call->done; }));
    ASSERT_TRUE(call->error);
    // The outcome holds an exception pointer, so it is rethrown to read the ApiError; another type
    // would escape and fail the test.
    try {
      std::rethrow_exception(call->error);
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, c.status);
      EXPECT_EQ(e.code, c.code);
      EXPECT_EQ(e.isAuthLoss(), c.status == 401);
    }
    EXPECT_EQ(refreshes, 1);
    // The call was not repeated under the other session's token, and what is stored is untouched.
    EXPECT_EQ(rig.pipeline->count("/v1/account"), 1);
    // For the signed-out case both sides are empty: the late answer must not bring the session
    // back.
    EXPECT_EQ(rig.item(Key::refreshToken), c.meanwhileRefresh);
    EXPECT_EQ(rig.item(Key::accessToken), c.meanwhileAccess);
  }
}

TEST(ApiClientSend, RefreshWithoutTokenOrWithAnUnreadableAnswerKeepsTheSession) {
  struct Case {
    const char* name;
    bool stored;
    // Empty for the row without a refresh token, where the client must fail before it sends
    // anything.
    std::optional<Answer> answer;
    int status;
    const char* code;
  };
  // The first row ends as "unauthorized" without any request, and the session stays, unlike when
  // the service sends that code. A 200 that lacks access_token is reported as "http_200" here, not
  // as the "bad_reply" of a typed send.
  const Case cases[] = {
      {"no refresh token", false, {}, 401, "unauthorized"},
      {"2xx without access_token", true, Answer::reply(200, R"({"refresh_token":"r2"})"), 200, "http_200"},
      {"another refusal", true, Answer::reply(500, R"({"error":"busy"})"), 500, "busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    signIn(rig, c.stored);
    if (c.answer) rig.pipeline->on("/v1/sessions/refresh", *c.answer);
    std::optional<ApiError> error;
    try {
      rig.run(rig.client->refresh());
    } catch (const ApiError& e) {
      error = e;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->status, c.status);
    EXPECT_EQ(error->code, c.code);
    // signIn stores "a1" in each row, whatever c.stored says, so it can be expected throughout.
    EXPECT_EQ(rig.item(Key::accessToken), "a1");
    EXPECT_EQ(rig.pipeline->count("/v1/sessions/refresh"), c.answer ? 1 : 0);
  }
}

// A reply that lacks a member its record requires is no reply of that call: "bad_reply" with the
// status that came, whatever else the body holds.
TEST(ApiClientSend, ALookupReplyWithoutItsExpiryIsABadReply) {
  // The last body holds expires_in as the text "300": a member of the wrong type is refused like a
  // missing one, not converted.
  struct Case {
    const char* body;
    bool read;
  } cases[] = {
      {R"({"label":"TV","platform":"tv","country":"DE","expires_in":300})", true},
      {R"({"label":"TV","platform":"tv","country":"DE"})", false},
      {R"({"label":"TV","platform":"tv","country":"DE","expires_in":"300"})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    ApiClientRig rig;
    signIn(rig, true);
    rig.pipeline->on("/v1/sessions/tv/lookup?code=AB12", Answer::reply(200, c.body));
    try {
      auto pending = rig.run(rig.client->tvLookup("AB12"));
      // Reached only if the lookup returned, so a bad body that decodes after all fails here.
      EXPECT_TRUE(c.read);
      EXPECT_EQ(pending.expiresIn, 300);
    } catch (const ApiError& e) {
      // The mirror of the check above: a good body that is refused fails here and prints its code.
      EXPECT_FALSE(c.read) << e.code;
      EXPECT_EQ(e.status, 200);
      EXPECT_EQ(e.code, "bad_reply");
    }
  }
}

}  // namespace
}  // namespace apiClientSendTest
}  // namespace wren
