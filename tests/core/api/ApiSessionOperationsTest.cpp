// Sign-in, the device-code link, sign-out and the small calls whose failures become results: what
// each stores, hands out and sends.

#include "core/api/ApiClientSend_p.h"
#include "core/keys/ConnectKeys.h"
#include "core/store/FileSecretStore.h"
#include "core/tunnel/SharedStore.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

#include <set>

namespace wren {
namespace apiSessionOperationsTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using test::FakePipeline;
using Answer = FakePipeline::Answer;

// The JSON object is left open on purpose: each user appends further fields or just the closing
// brace, so the string cannot be parsed as it stands.
constexpr std::string_view kSession =
    R"({"account":{"account_number":"4242"},"access_token":"acc-2","refresh_token":"ref-2")";
// Unlike kSession this object is complete, so it can be embedded as a value. Its two lease numbers
// lie outside the range the client stores, which lets the sign-in test see both limits applied.
constexpr std::string_view kProfile =
    R"({"device_id":7,"address":"10.64.0.7/32","server":{"id":"de-1","public_key":"U1JW"},"connect_keys":{"lease_seconds":200000,"renew_seconds":5}})";

// Keeps a request without a body (nullopt) apart from one with an empty body, and copies the bytes
// so the result does not depend on the recorded call.
std::optional<std::string> bodyOf(const FakePipeline::Seen& s) {
  if (!s.call.body) return std::nullopt;
  return std::string(asString(*s.call.body));
}

// The calls run in the order refresh, forget, logout, and each depends on what is at hand: refresh
// needs a refresh token, forget an access token and a public key, logout both tokens. The result
// follows the forget call, not the logout: a 404 there gives false although logout is still sent,
// while a logout answered with 500 still gives true. A refresh answered with signed_out_everywhere
// ends the sequence as a success, since no session is left to end.
TEST(ApiSignOut, OutcomesFollowTheStoredTokensAndTheRefresh) {
  struct Case {
    const char* name;
    std::optional<std::string> access, refresh;
    std::optional<Answer> refreshAnswer;
    std::optional<std::string> publicKey;
    int forgetStatus;
    int logoutStatus;
    // A dash stands for a request sent without a bearer; the refresh goes out that way even when
    // an access token is stored.
    std::vector<std::string> requests;  // "path bearer"
    bool result;
  };
  const Answer fresh = Answer::reply(200, R"({"access_token":"acc-new","refresh_token":"ref-new"})");
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt, std::nullopt, "pk", 200, 200, {}, true},
      {"signed out everywhere", "acc", "ref", Answer::reply(401, R"({"error":"signed_out_everywhere"})"), "pk", 200, 200,
       {"/v1/sessions/refresh -"}, true},
      {"refresh fails: old tokens", "acc", "ref", Answer::reply(500, "{}"), "pk", 200, 200,
       {"/v1/sessions/refresh -", "/v1/devices/forget acc", "/v1/sessions/logout acc"}, true},
      {"refreshed: new tokens", "acc", "ref", fresh, "pk", 204, 200,
       {"/v1/sessions/refresh -", "/v1/devices/forget acc-new", "/v1/sessions/logout acc-new"}, true},
      {"access only", "acc", std::nullopt, std::nullopt, "pk", 204, 200, {"/v1/devices/forget acc"}, true},
      {"refresh only, no road", std::nullopt, "ref", Answer::noRoad(), "pk", 200, 200, {"/v1/sessions/refresh -"}, false},
      {"no public key", "acc", "ref", fresh, std::nullopt, 200, 200,
       {"/v1/sessions/refresh -", "/v1/sessions/logout acc-new"}, true},
      {"forget refused", "acc", "ref", fresh, "pk", 404, 200,
       {"/v1/sessions/refresh -", "/v1/devices/forget acc-new", "/v1/sessions/logout acc-new"}, false},
      {"logout refused", "acc", "ref", fresh, "pk", 200, 500,
       {"/v1/sessions/refresh -", "/v1/devices/forget acc-new", "/v1/sessions/logout acc-new"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.put(Key::accessToken, c.access);
    rig.put(Key::refreshToken, c.refresh);
    rig.put(Key::account, R"({"account_number":"1"})");
    // The access-only case scripts no refresh answer, because without a refresh token no refresh
    // may be sent.
    if (c.refreshAnswer) rig.pipeline->on("/v1/sessions/refresh", *c.refreshAnswer);
    rig.pipeline->on("/v1/devices/forget", Answer::reply(c.forgetStatus, ""));
    rig.pipeline->on("/v1/sessions/logout", Answer::reply(c.logoutStatus, "{}"));
    EXPECT_EQ(rig.run(rig.client->signOutNow(c.publicKey)), c.result);
    std::vector<std::string> sent;
    for (const auto& s : rig.pipeline->seen()) sent.push_back(s.call.path + " " + s.call.bearer.value_or("-"));
    // Comparing the whole list checks the order as well as the set of calls: forget has to come
    // before logout, while the session it authenticates with still exists.
    EXPECT_EQ(sent, c.requests);
    for (const auto& s : rig.pipeline->seen()) {
      if (s.call.path == "/v1/sessions/logout") {
        // A successful refresh replaces both tokens, so logout must name ref-new; after a failed
        // refresh the stored ref is still the one to end.
        EXPECT_EQ(bodyOf(s), c.refreshAnswer && c.refreshAnswer->status == 200 ? R"({"refresh_token":"ref-new"})"
                                                                                 : R"({"refresh_token":"ref"})");
      }
    }
    // The local items go in every case, including those that return false, so a failure at the
    // service does not leave the user signed in on this device.
    EXPECT_FALSE(rig.item(Key::accessToken));
    EXPECT_FALSE(rig.item(Key::refreshToken));
    EXPECT_FALSE(rig.item(Key::account));
  }
}

// Unlike signOutNow, this call sends neither a refresh nor a forget in these cases. With just an
// access token it skips the request, and with both tokens the unreachable service does not stop
// the local clearing.
TEST(ApiSignOut, LogoutSendsOnlyWithBothTokensAndAlwaysClears) {
  for (bool both : {false, true}) {
    SCOPED_TRACE(both);
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc");
    if (both) rig.put(Key::refreshToken, "ref");
    rig.pipeline->on("/v1/sessions/logout", Answer::noRoad());
    rig.run(rig.client->logout());
    EXPECT_EQ(rig.pipeline->count("/v1/sessions/logout"), both ? 1 : 0);
    EXPECT_FALSE(rig.item(Key::accessToken));
    EXPECT_FALSE(rig.item(Key::refreshToken));
  }
}

TEST(ApiSignIn, StoresTheSessionAndHandsOutFleetAndDeviceOnce) {
  ApiClientRig rig;
  // Closes the object that kSession leaves open and adds the three optional parts of a sign-in
  // reply: the fleet with its road order, the device profile and the server that profile belongs
  // to.
  std::string reply = std::string(kSession) + R"(,"fleet":{"servers":[{"id":"de-1","name":"Berlin"}],"api_order":["edge","cf"]},)" +
                      R"("device":)" + std::string(kProfile) + R"(,"device_server_id":"de-1"})";
  rig.pipeline->on("/v1/sessions/email/verify", Answer::reply(200, reply));
  // Has to be built before the sign-in, since its result travels in the verify request; a device
  // in the reply is handed out only if a first location was sent along.
  auto first = rig.run(rig.client->firstLocationBody("tunnel-pk", "de-1", std::nullopt, std::nullopt, "L", "wifi"));
  Account account = rig.run(rig.client->emailVerify("a@b.test", "123", first));
  EXPECT_EQ(account.accountNumber, "4242");

  struct Row {
    Key key;
    std::optional<std::string> value;
  };
  const Row stored[] = {{Key::accessToken, "acc-2"}, {Key::refreshToken, "ref-2"}};
  for (const auto& r : stored) EXPECT_EQ(rig.item(r.key), r.value);
  EXPECT_NE(rig.item(Key::account).value_or("").find("4242"), std::string::npos);
  // The reply's api_order array is stored as one comma-separated string.
  EXPECT_EQ(rig.defaults->getString("wren.apiOrder"), "edge,cf");
  double now = std::chrono::duration<double>(rig.clock.wallNow().time_since_epoch()).count();
  // The reply's values are brought into range before storing: a renewal of 5 seconds is raised to
  // 60 and a lease of 200000 is cut to 86400, one day. The time stamp comes from the rig's clock,
  // which is why it can be compared exactly.
  EXPECT_EQ(ConnectKeys::load(rig.keychain), (ConnectKeys::Record{60, 86400, now}));

  auto fleet = rig.client->takeSignInFleet();
  ASSERT_TRUE(fleet);
  EXPECT_EQ(fleet->size(), 1u);
  // Taking empties the slot, so a second take finds nothing and the same fleet cannot be applied
  // twice. The device below follows the same rule.
  EXPECT_FALSE(rig.client->takeSignInFleet());
  auto device = rig.client->takeSignInDevice();
  ASSERT_TRUE(device);
  EXPECT_EQ(device->serverId, "de-1");
  EXPECT_EQ(device->profile.deviceId, 7);
  EXPECT_FALSE(rig.client->takeSignInDevice());
  // The body sent the first location with a post-quantum key inside it.
  auto body = bodyOf(rig.pipeline->seen().back()).value_or("");
  // Reads the last recorded request, which is still the sign-in, as taking the hand-outs sends
  // nothing.
  EXPECT_NE(body.find(R"("first_location":{)"), std::string::npos);
  EXPECT_NE(body.find(R"("pq_kem":{"alg":"ML-KEM-768")"), std::string::npos);
}

// A device in the reply is not enough: the request must have carried a first location and the
// reply must name a non-empty server. Each case breaks one of the two conditions and meets the
// other.
TEST(ApiSignIn, NoDeviceIsHandedOutWithoutItsConditions) {
  struct Case {
    const char* name;
    bool firstLocation;
    std::string serverId;
  };
  const Case cases[] = {{"no first location", false, "de-1"}, {"empty server id", true, ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.pipeline->on("/v1/sessions/google",
                     Answer::reply(200, std::string(kSession) + R"(,"device":)" + std::string(kProfile) +
                                            R"(,"device_server_id":")" + c.serverId + "\"}"));
    std::optional<JSONValue::Object> first;
    if (c.firstLocation) first = JSONValue::Object{{"public_key", "pk"}};
    rig.run(rig.client->signInGoogle("gid", first));
    EXPECT_FALSE(rig.client->takeSignInDevice());
    EXPECT_FALSE(rig.client->takeSignInFleet());
    // The profile in the reply does carry connect_keys, but when the device is not handed out its
    // lease record is not stored either.
    EXPECT_FALSE(ConnectKeys::load(rig.keychain));
  }
}

TEST(ApiSignIn, AFailedSignInKeepsTheStoredSessionAndTheHandOuts) {
  ApiClientRig rig;
  // Answers are taken in the order queued.
  rig.pipeline->on("/v1/sessions/google",
                   Answer::reply(200, std::string(kSession) + R"(,"fleet":{"servers":[]}})"));
  rig.pipeline->on("/v1/sessions/google", Answer::reply(403, R"({"error":"forbidden","message":"No."})"));
  rig.run(rig.client->signInGoogle("gid", std::nullopt));
  EXPECT_THROW(rig.run(rig.client->signInGoogle("gid", std::nullopt)), ApiError);
  // The 403 must not touch what the first sign-in stored; the tokens are replaced only by a reply
  // that succeeds.
  EXPECT_EQ(rig.item(Key::accessToken), "acc-2");
  // The fleet of the first sign-in is still waiting to be taken. Its server list is empty, yet it
  // counts as a fleet, because presence and not size is what the optional tells.
  EXPECT_TRUE(rig.client->takeSignInFleet());
}

// A keyring that refuses writes: the sign-in and the redeem fail as "keychain" and leave nothing half
// stored.
class RefusingStore final : public SecretStore {
 public:
  explicit RefusingStore(std::shared_ptr<FileSecretStore> inner) : inner_(std::move(inner)) {}
  Read read(std::string_view name) override { return inner_->read(name); }
  bool write(std::string_view name, ByteView bytes) override {
    // Refuses one item and passes the others on, so the access token can be written while its
    // partner fails. Reads and removals still reach the inner store, which lets the client undo
    // the partial write.
    if (name == "refresh_token") return false;
    return inner_->write(name, bytes);
  }
  bool remove(std::span<const std::string_view> names) override { return inner_->remove(names); }
  bool eraseAll() override { return inner_->eraseAll(); }

 private:
  std::shared_ptr<FileSecretStore> inner_;
};

TEST(ApiSignIn, AStoreThatFailsMakesSignInAndRedeemFailAsKeychain) {
  struct Case {
    const char* name;
    std::string path;
    bool redeem;
  };
  const Case cases[] = {{"sign-in", "/v1/sessions/google", false}, {"redeem", "/v1/sessions/tv/redeem", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the rig so that it is destroyed after it: the directory has to outlast the
    // store that keeps its files there.
    test::TempDir files;
    ApiClientRig rig(std::make_shared<RefusingStore>(std::make_shared<FileSecretStore>(files.path(), "items")));
    rig.pipeline->on(c.path, Answer::reply(200, std::string(kSession) + "}"));
    try {
      if (c.redeem) {
        rig.run(rig.client->linkRedeem("dc"));
      } else {
        rig.run(rig.client->signInGoogle("gid", std::nullopt));
      }
      // Reached only when the call returns normally; without it a missing error would pass
      // unnoticed, since the checks sit in the catch block.
      ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code, "keychain");
      // Status 0 marks a failure on this side: the service itself answered 200.
      EXPECT_EQ(e.status, 0);
    }
    // The session is kept whole or not at all, so no access token may remain once the refresh
    // token was refused.
    EXPECT_FALSE(rig.item(Key::accessToken));
  }
}

TEST(ApiLink, PollRedeemAndCancel) {
  ApiClientRig rig;
  // Three queued answers for three polls: an unknown status is passed through word for word, a 200
  // without a "status" field becomes bad_reply, and an error reply keeps the service's own code,
  // slow_down.
  rig.pipeline->on("/v1/sessions/tv/poll", Answer::reply(200, R"({"status":"approved?"})"));
  rig.pipeline->on("/v1/sessions/tv/poll", Answer::reply(200, R"({"state":"approved"})"));
  rig.pipeline->on("/v1/sessions/tv/poll", Answer::reply(428, R"({"error":"slow_down","message":"Wait."})"));
  EXPECT_EQ(rig.run(rig.client->linkPoll("dc")), "approved?");
  try {
    rig.run(rig.client->linkPoll("dc"));
    ADD_FAILURE() << "no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code, "bad_reply");
  }
  try {
    rig.run(rig.client->linkPoll("dc"));
    ADD_FAILURE() << "no error";
  } catch (const ApiError& e) {
    EXPECT_EQ(e.code, "slow_down");
  }

  // The redeem stores the session and leaves the sign-in hand-outs as they were.
  rig.pipeline->on("/v1/sessions/tv/redeem",
                   Answer::reply(200, std::string(kSession) + R"(,"fleet":{"servers":[]},"device":)" +
                                          std::string(kProfile) + R"(,"device_server_id":"de-1"})"));
  EXPECT_EQ(rig.run(rig.client->linkRedeem("dc")).accountNumber, "4242");
  EXPECT_EQ(rig.item(Key::accessToken), "acc-2");
  EXPECT_EQ(rig.item(Key::refreshToken), "ref-2");
  // The reply did contain a fleet and a device, with a server id, but the link flow does not fill
  // the slots that a direct sign-in fills.
  EXPECT_FALSE(rig.client->takeSignInFleet());
  EXPECT_FALSE(rig.client->takeSignInDevice());

  // No road, a success and a server error must look alike to the caller: cancelling does not
  // throw. The count of 3 shows that each call was nonetheless sent, and sent once.
  for (auto answer : {Answer::noRoad(), Answer::reply(204, ""), Answer::reply(500, "{}")}) {
    rig.pipeline->on("/v1/sessions/tv/cancel", answer);
  }
  for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(rig.run(rig.client->linkCancel("dc")));
  EXPECT_EQ(rig.pipeline->count("/v1/sessions/tv/cancel"), 3);
}

TEST(ApiLinkRedeem, AnUnwantedRedemptionEndsWithItsOwnTokensAndANewerStoredSessionStays) {
  ApiClientRig rig;
  rig.pipeline->on("/v1/sessions/tv/redeem", Answer::reply(200, std::string(kSession) + "}"));
  rig.pipeline->on("/v1/sessions/refresh", Answer::reply(200, R"({"access_token":"acc-3","refresh_token":"ref-3"})"));
  rig.pipeline->on("/v1/sessions/logout", Answer::reply(204, ""));
  // The redemption hands its session out unstored.
  auto redeemed = rig.run(rig.client->linkRedeemUnstored("dc"));
  EXPECT_EQ(redeemed.accessToken, "acc-2");
  EXPECT_FALSE(rig.item(Key::accessToken));

  // A newer session is stored: the discard ends only its own session, at the service.
  rig.put(Key::accessToken, "acc-newer");
  rig.put(Key::refreshToken, "ref-newer");
  // The redeemed tokens are passed in rather than read from the store, because by now the store
  // may hold another session. Here it holds acc-newer and ref-newer, so the discard ends acc-2's
  // session remotely and clears nothing locally.
  rig.run(rig.client->discardRedeemed(redeemed.accessToken, redeemed.refreshToken));
  EXPECT_EQ(rig.item(Key::accessToken), "acc-newer");
  EXPECT_EQ(rig.item(Key::refreshToken), "ref-newer");
  ASSERT_EQ(rig.pipeline->count("/v1/sessions/logout"), 1);
  for (const auto& seen : rig.pipeline->seen()) {
    const std::string body = seen.call.body ? std::string(seen.call.body->begin(), seen.call.body->end()) : "";
    // Looks through the bodies of all requests so far, not just the logout, as a refresh made with
    // the newer token would disturb that session too.
    EXPECT_EQ(body.find("ref-newer"), std::string::npos) << seen.call.path;
  }

  // Stored after all (the cancel came during the store): then it is the stored one, and it goes.
  rig.put(Key::accessToken, "acc-2");
  rig.put(Key::refreshToken, "ref-2");
  // The same call with the same arguments now clears the store, since the stored tokens are the
  // redeemed ones.
  rig.run(rig.client->discardRedeemed(redeemed.accessToken, redeemed.refreshToken));
  EXPECT_FALSE(rig.item(Key::accessToken));
  EXPECT_FALSE(rig.item(Key::refreshToken));
}

TEST(ApiLocalRoutes, StoresOnlyAGoodListForExactlyTheAskedCountry) {
  struct Case {
    const char* name;
    std::string asked;
    std::string reply;
    bool stored;
    std::vector<std::string> routes;
  };
  // Storing needs an exact, case-sensitive match of the country and at least one valid route.
  // Invalid entries such as "x" are dropped singly, leaving two of three in the first case. The
  // caller gets the list even when it is not stored, as with "de" for an asked "DE".
  const Case cases[] = {
      {"good", "DE", R"({"country":"DE","version":3,"routes":["10.1.0.0/16","x","1.2.3.0/24"],"priority":5})", true,
       {"10.1.0.0/16", "1.2.3.0/24"}},
      {"other case", "DE", R"({"country":"de","routes":["10.1.0.0/16"]})", false, {"10.1.0.0/16"}},
      {"nothing valid", "DE", R"({"country":"DE","routes":["nope"]})", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    rig.pipeline->on("/v1/local/" + c.asked, Answer::reply(200, c.reply));
    auto list = rig.run(rig.client->localRoutes(c.asked));
    EXPECT_EQ(list.routes, c.routes);
    // The fetch time is taken from the client's clock, as the reply carries none.
    EXPECT_EQ(list.fetchedAt, std::chrono::duration<double>(rig.clock.wallNow().time_since_epoch()).count());
    auto stored = SharedStore::loadLocalList(rig.keychain);
    EXPECT_EQ(stored.has_value(), c.stored);
    if (stored) {
      EXPECT_EQ(*stored, list);
    }
  }
}

// The code becomes part of the path, so only two letters ever go out.
TEST(ApiLocalRoutes, ACountryThatIsNotACodeIsRefusedBeforeSending) {
  // "D?" has the right length, so a length check alone would let it through; the others are too
  // short or too long, and some would change the path they are put into.
  for (std::string bad : {"../account", "D", "DEU", "D?", "d%2F"}) {
    SCOPED_TRACE(bad);
    ApiClientRig rig;
    try {
      rig.run(rig.client->localRoutes(bad));
      ADD_FAILURE() << "no error";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.code, "invalid_country");
    }
    // The refusal has to come before the request is built and sent, so nothing at all may be
    // recorded.
    EXPECT_TRUE(rig.pipeline->seen().empty());
  }
}

TEST(ApiResults, FailuresBecomeFalseAndSuccessTrue) {
  for (bool up : {false, true}) {
    SCOPED_TRACE(up);
    ApiClientRig rig;
    rig.put(Key::accessToken, "acc");
    // One script answers each path alike. A 202 with an empty body counts as success, so these
    // calls must not insist on a 200 or on JSON. The captured flag is copied, so the script does
    // not depend on the loop variable.
    rig.pipeline->script([up](const ApiCall&, const RoadHeaders&) { return up ? Answer::reply(202, "") : Answer::noRoad(); });
    EXPECT_EQ(rig.run(rig.client->forgetDevice("pk")), up);
    EXPECT_EQ(rig.run(rig.client->recordAttribution("r")), up);
    // A port hint has no result to report; it must simply not throw when there is no road.
    EXPECT_NO_THROW(rig.run(rig.client->portHint(1, std::nullopt, std::nullopt, std::nullopt)));
  }
}

TEST(ApiFleet, RemembersTheRoadOrderAndReturnsTheServers) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "acc");
  rig.defaults->set("wren.apiOrder", std::string("relay"));
  rig.pipeline->on("/v1/fleet", Answer::reply(200, R"({"servers":[{"id":"a","name":"A"}]})"));
  rig.pipeline->on("/v1/fleet", Answer::reply(200, R"({"servers":[],"api_order":["edge","bogus","cf","edge"]})"));
  EXPECT_EQ(rig.run(rig.client->fleet()).size(), 1u);
  // The first reply has no api_order, so the remembered order stays as it was instead of being
  // cleared.
  EXPECT_EQ(rig.defaults->getString("wren.apiOrder"), "relay");
  EXPECT_TRUE(rig.run(rig.client->fleet()).empty());
  // Unknown kinds and repeats are removed before storing: edge,bogus,cf,edge becomes edge,cf. The
  // order is taken over even though the same reply lists no servers.
  EXPECT_EQ(rig.defaults->getString("wren.apiOrder"), "edge,cf");
  // Signed out: the header step refuses before anything is sent.
  rig.put(Key::accessToken, std::nullopt);
  // Drops the two earlier fleet requests from the record, so the count of 0 below speaks for the
  // signed-out call alone.
  rig.pipeline->clear();
  EXPECT_THROW(rig.run(rig.client->fleet()), ApiError);
  EXPECT_EQ(rig.pipeline->count("/v1/fleet"), 0);
}

}  // namespace
}  // namespace apiSessionOperationsTest
}  // namespace wren
