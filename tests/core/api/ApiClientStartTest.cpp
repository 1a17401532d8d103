// The start bundle in virtual time: one request in place of five GETs, each part answering one GET
// while fresh, and GETs that join a slow prefetch released at their limit.

#include "core/api/AccountEnvelope.h"
#include "core/records/JSONValue.h"
#include "core/store/NetworkCountry.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientStartTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using Answer = test::FakePipeline::Answer;
using namespace std::chrono_literals;

using test::AnyJson;

// The pipeline is scripted by exact path, so this spells out the whole query. The cc=DE comes from
// the country that signIn stores, and a test without that sign-in has to script another path.
constexpr const char* bundleMe = "/v1/start/me?platform=linux&cc=DE";
constexpr const char* fleetPath = "/v1/fleet?cc=DE";

// The body names its own part, so a test can tell by from() which part answered a GET, or see
// "network" when the request itself went out.
std::string part(const std::string& name) { return R"({"http":200,"body":{"from":")" + name + R"("}})"; }

// Five parts the client knows and one extra member, "later", which must neither upset the reading
// nor be stored. The account part has the shape of a real account reply, because one test reads it
// as an AccountEnvelope.
std::string fullBundle() {
  return R"({"v":1,"status":)" + part("status") + R"(,"locations":)" + part("locations") + R"(,"account":)" +
         R"({"http":200,"body":{"account":{"account_number":"77"}}})" + R"(,"fleet":)" + part("fleet") +
         R"(,"edges":)" + part("edges") + R"(,"later":{"x":1}})";
}

// The country is given in small letters on purpose: the paths above expect DE, so the tests also
// depend on it being put in capitals on the way.
void signIn(ApiClientRig& rig) {
  rig.put(Key::accessToken, "a1");
  rig.put(Key::refreshToken, "r1");
  NetworkCountry::remember("de", rig.keychain, rig.clock.wallNow());
}

// Gives the "from" word, or the whole reply as JSON text when there is none, as with the account
// part. A "from" that is not a string would break the dereference, so scripted bodies must keep it
// a string.
std::string from(const AnyJson& reply) {
  auto* o = reply.value.asObject();
  if (!o || !o->count("from")) return reply.value.dump();
  return *o->at("from").asString();
}

// Starts the GET and returns at once, so that several can be under way together. The caller drives
// the clock and checks done before it reads value.
std::shared_ptr<test::Outcome<AnyJson>> getAny(ApiClientRig& rig, std::string path, bool authenticated) {
  return rig.spawn(rig.client->get<AnyJson>(std::move(path), authenticated));
}

TEST(ApiClientStart, OneBundleAnswersTheFiveGetsOfAStartSync) {
  ApiClientRig rig;
  signIn(rig);
  // The 300 ms delay keeps the bundle in flight until all five GETs have been started. They then
  // have to share one prefetch instead of finding parts already stored.
  rig.pipeline->on(bundleMe, Answer::reply(200, fullBundle(), 300ms));
  const std::vector<std::pair<std::string, bool>> sync{{"/v1/status?platform=linux", false},
                                                       {"/v1/locations", false},
                                                       {"/v1/account", true},
                                                       {fleetPath, true},
                                                       {"/v1/edges", true}};
  std::vector<std::shared_ptr<test::Outcome<AnyJson>>> gets;
  for (const auto& [path, auth] : sync) gets.push_back(getAny(rig, path, auth));
  ASSERT_TRUE(rig.driveUntil([&] {
    for (auto& g : gets) {
      if (!g->done) return false;
    }
    return true;
  }));
  // Same order as sync, since the loop below pairs the two lists by index.
  const std::vector<std::string> expected{"status", "locations", R"({"account":{"account_number":"77"}})", "fleet",
                                          "edges"};
  for (std::size_t i = 0; i < gets.size(); ++i) {
    SCOPED_TRACE(sync[i].first);
    ASSERT_TRUE(gets[i]->value);
    EXPECT_EQ(from(*gets[i]->value), expected[i]);
  }
  // None of the five paths is scripted or seen by itself, so the single request proves that the
  // parts alone answered.
  ASSERT_EQ(rig.pipeline->seen().size(), 1u);
  EXPECT_EQ(rig.pipeline->seen()[0].call.path, bundleMe);
  // The first GET, status, is sent without authentication, yet the bundle is authenticated: the
  // stored sign-in decides that, not the GET that sets the bundle off.
  EXPECT_TRUE(rig.pipeline->seen()[0].call.authenticated);
  // The account part reads as the account request's envelope.
  auto& parts = rig.client->notes().startParts;
  // Each part left the store as it answered its GET, so five GETs leave nothing behind.
  EXPECT_TRUE(parts.empty());
}

TEST(ApiClientStart, APartAnswersOneGetWhileFreshAndTheBundleIsNotFetchedAgainWithinAMinute) {
  ApiClientRig rig;
  signIn(rig);
  rig.pipeline->on(bundleMe, Answer::reply(200, fullBundle()));
  rig.pipeline->on("/v1/account", Answer::reply(200, R"({"account":{"account_number":"net"}})"));
  rig.pipeline->on("/v1/locations", Answer::reply(200, R"({"from":"network"})"));
  rig.pipeline->on("/v1/edges", Answer::reply(200, R"({"from":"network"})"));

  auto account = rig.run(rig.client->get<ApiClient::AccountEnvelope>("/v1/account", true));
  EXPECT_EQ(account.account.accountNumber, "77");
  // A second GET of the same path: the part was used up.
  account = rig.run(rig.client->get<ApiClient::AccountEnvelope>("/v1/account", true));
  EXPECT_EQ(account.account.accountNumber, "net");

  // At 20 s a part still answers and at 21 s it does not, so the two steps sit on either side of
  // the freshness limit.
  rig.advance(20s);
  EXPECT_EQ(from(rig.run(rig.client->get<AnyJson>("/v1/locations", false))), "locations");
  rig.advance(1s);
  // 21 s after the bundle: stale, dropped, and no new bundle within 60 s of the last prefetch start.
  EXPECT_EQ(from(rig.run(rig.client->get<AnyJson>("/v1/edges", true))), "network");
  // The stale part is taken out of the store, not merely passed over.
  EXPECT_EQ(rig.client->notes().startParts.count("/v1/edges"), 0u);
  EXPECT_EQ(rig.pipeline->count(bundleMe), 1);

  // 20 s, 1 s and 40 s make 61 s since the first bundle started, just past the minute in which no
  // second one is fetched.
  rig.advance(40s);
  // A minute after the start, a start-key GET fetches a new bundle.
  EXPECT_EQ(from(rig.run(rig.client->get<AnyJson>("/v1/edges", true))), "edges");
  EXPECT_EQ(rig.pipeline->count(bundleMe), 2);
}

// The wall clock set back an hour after a bundle came: its parts, stamped "in the future", are not
// fresh, and its start does not hold the next bundle back for a minute.
TEST(ApiClientStart, AClockSetBackNeitherKeepsPartsFreshNorHoldsTheNextBundleBack) {
  ApiClientRig rig;
  signIn(rig);
  rig.pipeline->on(bundleMe, Answer::reply(200, fullBundle()));
  rig.pipeline->on("/v1/locations", Answer::reply(200, R"({"from":"network"})"));
  EXPECT_EQ(from(rig.run(rig.client->get<AnyJson>("/v1/edges", true))), "edges");
  ASSERT_EQ(rig.pipeline->count(bundleMe), 1);

  // As if the clock had gone back: the start and the parts are an hour ahead of now.
  auto& startAt = rig.client->notes().startAt;
  // The stamp is optional, and the next step dereferences it.
  ASSERT_TRUE(startAt);
  *startAt += std::chrono::hours(1);
  // Moving the stamps an hour ahead has the same effect as setting the clock back. An age worked
  // out as now minus stamp is then minus one hour, which a plain "less than 20 s" or "less than 60
  // s" test would take for fresh and recent.
  for (auto& [path, stored] : rig.client->notes().startParts) stored.at += std::chrono::hours(1);

  EXPECT_EQ(from(rig.run(rig.client->get<AnyJson>("/v1/locations", false))), "locations")
      << "a new bundle answers, not the part from the future";
  EXPECT_EQ(rig.pipeline->count(bundleMe), 2);
  // The path is scripted to say "network", so a fall back to the plain request would show both
  // here and in the reply.
  EXPECT_EQ(rig.pipeline->count("/v1/locations"), 0);
}

TEST(ApiClientStart, AJoinerIsReleasedAtItsLimitWhileTheStarterWaits) {
  ApiClientRig rig;
  signIn(rig);
  rig.pipeline->on(bundleMe, Answer::reply(200, fullBundle(), 10s));
  rig.pipeline->on("/v1/locations", Answer::reply(200, R"({"from":"network"})"));
  auto starter = getAny(rig, "/v1/account", true);
  // Lets the first GET get its prefetch under way, so that the second one surely joins it and the
  // roles of starter and joiner are fixed.
  rig.settle();
  auto joiner = getAny(rig, "/v1/locations", false);
  // Together with the next step this brackets the joiner's limit: still waiting at 3999 ms,
  // released at 4001 ms, while the bundle needs 10 s.
  rig.advance(3999ms);
  EXPECT_FALSE(joiner->done);
  rig.advance(2ms);
  ASSERT_TRUE(joiner->done);
  ASSERT_TRUE(joiner->value);
  EXPECT_EQ(from(*joiner->value), "network");
  // The limit applies to the joiner alone. The GET that began the prefetch waits on and is
  // answered by its part, without a request of its own.
  EXPECT_FALSE(starter->done);
  ASSERT_TRUE(rig.driveUntil([&] { return starter->done; }));
  ASSERT_TRUE(starter->value);
  EXPECT_EQ(from(*starter->value), R"({"account":{"account_number":"77"}})");
  EXPECT_EQ(rig.pipeline->count("/v1/account"), 0);
  // The joiner's leaving neither cancelled the bundle nor caused a second one.
  EXPECT_EQ(rig.pipeline->count(bundleMe), 1);
}

TEST(ApiClientStart, WhatIsStoredAndWhatGoesToTheNetwork) {
  struct Case {
    const char* name;
    bool signedIn;
    bool givenSession;
    const char* bundlePath;
    std::string bundle;
    const char* get;
    bool authenticated;
    bool answeredFromBundle;
    // How many bundle requests the GET sets off. Zero means that no prefetch began at all, as with
    // an account GET while signed out, which differs from a bundle that was fetched but had no
    // usable part.
    int bundleRequests;
  };
  const std::string notFound = R"({"v":1,"account":{"http":404,"body":{"error":"not_found"}}})";
  const std::string noBody = R"({"v":1,"locations":{"http":200}})";
  const std::string otherVersion = R"({"v":2,"locations":{"http":200,"body":{"from":"locations"}}})";
  const Case cases[] = {
      {"signed out: unauthenticated bundle, status and locations kept", false, false, "/v1/start?platform=linux",
       fullBundle(), "/v1/locations", false, true, 1},
      {"signed out: the account part is not kept", false, false, "/v1/start?platform=linux", fullBundle(),
       "/v1/account", false, false, 0},
      {"a 404 part is not kept", true, false, bundleMe, notFound, "/v1/account", true, false, 1},
      {"a part without a body is not kept", true, false, bundleMe, noBody, "/v1/locations", false, false, 1},
      {"another version is ignored", true, false, bundleMe, otherVersion, "/v1/locations", false, false, 1},
      {"not a start key: no prefetch", true, false, bundleMe, fullBundle(), "/v1/sessions/methods", false, false, 0},
      {"a given session has no bundle", true, true, bundleMe, fullBundle(), "/v1/locations", false, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig(ApiClientRig::testConfig(), c.givenSession);
    if (c.signedIn) {
      signIn(rig);
    } else {
      // Clears the token outright, so the row does not depend on what the rig starts with.
      rig.put(Key::accessToken, std::nullopt);
    }
    rig.pipeline->on(c.bundlePath, Answer::reply(200, c.bundle));
    // Both paths have an answer, so the reply's "from" shows which of them served the GET.
    rig.pipeline->on(c.get, Answer::reply(200, R"({"from":"network"})"));
    auto reply = rig.run(rig.client->get<AnyJson>(c.get, c.authenticated));
    EXPECT_EQ(from(reply) != "network", c.answeredFromBundle);
    EXPECT_EQ(rig.pipeline->count(c.bundlePath), c.bundleRequests);
    if (c.bundleRequests) {
      // The bundle goes out before the GET falls back to the network, so it is the first request
      // seen. With no bundle the first one would be the GET itself, hence the condition.
      EXPECT_EQ(rig.pipeline->seen()[0].call.authenticated, c.signedIn);
    }
  }
}

TEST(ApiClientStart, ANewRefreshTokenDropsEveryPart) {
  ApiClientRig rig;
  signIn(rig);
  rig.pipeline->on(bundleMe, Answer::reply(200, fullBundle()));
  rig.pipeline->on("/v1/locations", Answer::reply(200, R"({"from":"network"})"));
  EXPECT_EQ(from(rig.run(rig.client->get<AnyJson>("/v1/edges", true))), "edges");
  // Five parts were stored and the edges part was used, which leaves four; "later" was never
  // stored.
  EXPECT_EQ(rig.client->notes().startParts.size(), 4u);
  rig.put(Key::refreshToken, "r2");
  // The locations part is still young, but it belongs to the earlier sign-in. The answer "network"
  // also shows that no second bundle was fetched, as that one would have said "locations".
  EXPECT_EQ(from(rig.run(rig.client->get<AnyJson>("/v1/locations", false))), "network");
  EXPECT_TRUE(rig.client->notes().startParts.empty());
}

TEST(ApiClientStart, ACountryGoesIntoPathsOnlyAsTwoLetters) {
  // The remembered country is cleaned on its way in; an item written by someone else is checked again
  // before it reaches a path.
  struct Case {
    const char* stored;
    const char* fleet;
    const char* bundle;
  };
  const Case cases[] = {
      {R"({"cc":"FR","at":1767225600})", "/v1/fleet?cc=FR", "/v1/start/me?platform=linux&cc=FR"},
      {R"({"cc":"F&x=1","at":1767225600})", "/v1/fleet", "/v1/start/me?platform=linux"},
      {R"({"cc":"../","at":1767225600})", "/v1/fleet", "/v1/start/me?platform=linux"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    ApiClientRig rig;
    // signIn is not used here because it would store a country of its own; the raw item below has
    // to be the one that is read.
    rig.put(Key::accessToken, "a1");
    rig.put(Key::networkCountry, c.stored);
    auto keys = rig.run(rig.client->startKeys(true));
    EXPECT_EQ(keys.at("fleet"), c.fleet);
    // Called directly, without a GET, so the bundle is the only request. Its path is unscripted,
    // which does not matter as only the path is checked.
    rig.run(rig.client->prefetchStart());
    ASSERT_EQ(rig.pipeline->seen().size(), 1u);
    EXPECT_EQ(rig.pipeline->seen()[0].call.path, c.bundle);
  }
}

}  // namespace
}  // namespace apiClientStartTest
}  // namespace wren
