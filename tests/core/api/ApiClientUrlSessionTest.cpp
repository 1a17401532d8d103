// The client's own URL session: handed out once, replaced at the next hand-out, and retired
// sessions let go at the first renewal more than a minute after they were retired.

#include "platform/http/UrlSession.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientUrlSessionTest {
namespace {

using test::ApiClientRig;
using namespace std::chrono_literals;

TEST(ApiClientUrlSession, EachHandOutAfterTheFirstGetsAFreshSession) {
  ApiClientRig rig;
  auto& client = *rig.client;
  auto made = client.currentSession();
  auto first = client.useSession();
  EXPECT_EQ(first, made);
  auto second = client.useSession();
  EXPECT_NE(second, first);
  EXPECT_EQ(client.notes().repliesOnSession, 1);
  ASSERT_EQ(client.retiredSessions().size(), 1u);
  EXPECT_EQ(client.retiredSessions()[0].first, first);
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
  auto renewed = client.currentSession();
  rig.advance(5s);
  EXPECT_EQ(client.useSession(), renewed);  // not handed out since it was made, and only 5 s idle
  client.notes().repliesOnSession = 0;
  rig.advance(5001ms);
  EXPECT_NE(client.useSession(), renewed);
}

TEST(ApiClientUrlSession, RetiredSessionsGoAtTheFirstRenewalMoreThanAMinuteLater) {
  ApiClientRig rig;
  auto& client = *rig.client;
  auto s0 = client.currentSession();
  client.renewSession();
  auto s1 = client.currentSession();
  rig.advance(10s);
  client.renewSession();
  ASSERT_EQ(client.retiredSessions().size(), 2u);
  // Exactly 60 s after the first retirement: kept (only earlier ones go).
  rig.advance(50s);
  client.renewSession();
  EXPECT_EQ(client.retiredSessions().size(), 3u);
  rig.advance(1s);
  client.renewSession();
  auto& retired = client.retiredSessions();
  ASSERT_EQ(retired.size(), 3u);
  EXPECT_EQ(retired[0].first, s1);
  EXPECT_NE(retired[0].first, s0);
}

TEST(ApiClientUrlSession, AGivenSessionIsNeverRenewed) {
  ApiClientRig rig(ApiClientRig::testConfig(), true);
  auto& client = *rig.client;
  auto given = client.currentSession();
  EXPECT_FALSE(client.ownsSession());
  EXPECT_EQ(client.useSession(), given);
  rig.advance(10s);
  EXPECT_EQ(client.useSession(), given);
  client.renewSession();
  EXPECT_EQ(client.currentSession(), given);
  EXPECT_TRUE(client.retiredSessions().empty());
}

}  // namespace
}  // namespace apiClientUrlSessionTest
}  // namespace wren
