// The client's own URL session: handed out once, replaced at the next hand-out, and retired
// sessions let go at the first renewal more than a minute after they were retired.

#include "platform/http/UrlSession.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace {

using test::ApiClientRig;
using A = ApiClientTestAccess;
using namespace std::chrono_literals;

TEST(ApiClientUrlSession, EachHandOutAfterTheFirstGetsAFreshSession) {
  ApiClientRig rig;
  auto& client = *rig.client;
  auto made = A::session(client);
  auto first = client.useSession();
  EXPECT_EQ(first, made);
  auto second = client.useSession();
  EXPECT_NE(second, first);
  EXPECT_EQ(A::repliesOnSession(client), 1);
  ASSERT_EQ(A::retiredSessions(client).size(), 1u);
  EXPECT_EQ(A::retiredSessions(client)[0].first, first);
  // The session carries the pinned configuration of the client's own.
  EXPECT_EQ(second->config().requestTimeout, std::chrono::duration<double>(20));
  EXPECT_EQ(second->config().resourceTimeout, std::chrono::duration<double>(40));
  ASSERT_EQ(second->config().additionalHeaders.size(), 1u);
  EXPECT_EQ(second->config().additionalHeaders[0], (std::pair<std::string, std::string>{"Accept", "application/json"}));
  EXPECT_TRUE(second->config().delegate);
}

TEST(ApiClientUrlSession, ARenewedSessionIdleForMoreThanFiveSecondsIsReplacedAgain) {
  ApiClientRig rig;
  auto& client = *rig.client;
  client.useSession();
  client.renewSession();  // as the who-am-I call that asks for a fresh session does
  auto renewed = A::session(client);
  rig.advance(5s);
  EXPECT_EQ(client.useSession(), renewed);  // not handed out since it was made, and only 5 s idle
  A::repliesOnSession(client) = 0;
  rig.advance(5001ms);
  EXPECT_NE(client.useSession(), renewed);
}

TEST(ApiClientUrlSession, RetiredSessionsGoAtTheFirstRenewalMoreThanAMinuteLater) {
  ApiClientRig rig;
  auto& client = *rig.client;
  auto s0 = A::session(client);
  client.renewSession();
  auto s1 = A::session(client);
  rig.advance(10s);
  client.renewSession();
  ASSERT_EQ(A::retiredSessions(client).size(), 2u);
  // Exactly 60 s after the first retirement: kept (only earlier ones go).
  rig.advance(50s);
  client.renewSession();
  EXPECT_EQ(A::retiredSessions(client).size(), 3u);
  rig.advance(1s);
  client.renewSession();
  auto& retired = A::retiredSessions(client);
  ASSERT_EQ(retired.size(), 3u);
  EXPECT_EQ(retired[0].first, s1);
  EXPECT_NE(retired[0].first, s0);
}

TEST(ApiClientUrlSession, AGivenSessionIsNeverRenewed) {
  ApiClientRig rig(ApiClientRig::testConfig(), true);
  auto& client = *rig.client;
  auto given = A::session(client);
  EXPECT_FALSE(client.ownsSession());
  EXPECT_EQ(client.useSession(), given);
  rig.advance(10s);
  EXPECT_EQ(client.useSession(), given);
  client.renewSession();
  EXPECT_EQ(A::session(client), given);
  EXPECT_TRUE(A::retiredSessions(client).empty());
}

}  // namespace
}  // namespace wren
