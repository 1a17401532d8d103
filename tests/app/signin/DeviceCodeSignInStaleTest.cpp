// A browser sign-in cancelled while its redemption is on the wire, over the real API client in
// virtual time (its requests answered by a scripted pipeline), while a newer session is stored: the
// newer session stays as it is and nothing is committed. (Here the cancellation abandons the
// redemption itself; a reply that lands anyway is discarded with its own tokens, see
// ApiLinkService.)
#include "app/signin/ApiLinkService.h"
#include "app/signin/DeviceCodeSignIn.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "app/signin/SignInFakes.h"
#include "support/core/ApiClientRig.h"

namespace wren {
namespace deviceCodeSignInStaleTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Answer = test::FakePipeline::Answer;
using Key = Keychain::Key;

TEST(DeviceCodeSignInStaleRedemption, TheLateSessionEndsWithItsOwnTokensAndANewerStoredOneStays) {
  test::ApiClientRig rig;
  rig.pipeline->on("/v1/sessions/tv/start",
                   Answer::reply(200, R"({"device_code":"dc-a","user_code":"UC","verification_uri":"https://w.test/l",)"
                                      R"("verification_uri_complete":"https://w.test/l?c=UC","expires_in":600,"interval":2})"));
  rig.pipeline->on("/v1/sessions/tv/poll", Answer::reply(200, R"({"status":"approved"})"));
  // The redemption's reply takes ten seconds.
  rig.pipeline->on("/v1/sessions/tv/redeem",
                   Answer::reply(200, R"({"account":{"account_number":"1111"},"access_token":"acc-stale",)"
                                      R"("refresh_token":"ref-stale"})",
                                 10s));
  rig.pipeline->on("/v1/sessions/refresh", Answer::reply(401, R"({"error":"invalid_token"})"));
  rig.pipeline->on("/v1/sessions/logout", Answer::reply(204, ""));

  test::FakeSignInHost host;
  test::FakeOpener opener;
  ApiLinkService links(*rig.client);
  DeviceCodeSignIn flow{{rig.ctx.get_executor(), rig.clock, host, links, opener, [] { return std::string("Test"); },
                         [](std::string) -> asio::awaitable<bool> { co_return true; }}};
  bool started = false;
  asio::co_spawn(rig.ctx, flow.start(), [&](std::exception_ptr) { started = true; });
  ASSERT_TRUE(rig.driveUntil([&] { return started && rig.pipeline->count("/v1/sessions/tv/redeem") == 1; }, 1min));

  // The user cancels while the redemption is on the wire, and signs in another way: that newer
  // session is the one stored.
  flow.cancel();
  rig.put(Key::accessToken, "acc-newer");
  rig.put(Key::refreshToken, "ref-newer");
  rig.driveUntil([] { return false; }, 30s);

  EXPECT_TRUE(host.commits.empty()) << "the cancelled sign-in commits nothing";
  EXPECT_EQ(rig.item(Key::accessToken), "acc-newer") << "the newer session stays";
  EXPECT_EQ(rig.item(Key::refreshToken), "ref-newer");
  // Nothing was sent with the newer session's tokens.
  for (const auto& seen : rig.pipeline->seen()) {
    const std::string body = seen.call.body ? std::string(seen.call.body->begin(), seen.call.body->end()) : "";
    EXPECT_EQ(body.find("ref-newer"), std::string::npos) << "the newer session was sent: " << seen.call.path;
    EXPECT_FALSE(seen.call.bearer == std::optional<std::string>("acc-newer")) << seen.call.path;
  }
  asio::co_spawn(rig.ctx, flow.stop(), asio::detached);
  rig.driveUntil([] { return false; }, 1min);
}

TEST(ApiLinkServiceStaleRedemption, AReplyThatLandsAfterItsCodeWasCancelledIsNotStored) {
  test::ApiClientRig rig;
  rig.pipeline->on("/v1/sessions/tv/redeem",
                   Answer::reply(200, R"({"account":{"account_number":"1111"},"access_token":"acc-late",)"
                                      R"("refresh_token":"ref-late"})",
                                 10s));
  rig.pipeline->on("/v1/sessions/tv/cancel", Answer::reply(204, ""));
  rig.pipeline->on("/v1/sessions/refresh", Answer::reply(401, R"({"error":"invalid_token"})"));
  rig.pipeline->on("/v1/sessions/logout", Answer::reply(204, ""));
  ApiLinkService links(*rig.client);
  rig.put(Key::accessToken, "acc-newer");
  rig.put(Key::refreshToken, "ref-newer");

  // The redemption runs on (nothing cancels the call itself); its code is cancelled meanwhile.
  std::optional<Account> redeemed;
  asio::co_spawn(rig.ctx, links.linkRedeem("dc-late"), [&](std::exception_ptr e, Account account) {
    if (!e) redeemed = std::move(account);
  });
  ASSERT_TRUE(rig.driveUntil([&] { return rig.pipeline->count("/v1/sessions/tv/redeem") == 1; }, 1min));
  bool cancelled = false;
  asio::co_spawn(rig.ctx, links.linkCancel("dc-late"), [&](std::exception_ptr) { cancelled = true; });
  ASSERT_TRUE(rig.driveUntil([&] { return cancelled && redeemed.has_value(); }, 1min));
  EXPECT_EQ(redeemed->accountNumber, "1111") << "the reply itself is handed back, for the flow to discard";
  EXPECT_EQ(rig.item(Key::accessToken), "acc-newer") << "the late session replaced the stored one";
  EXPECT_EQ(rig.item(Key::refreshToken), "ref-newer");

  // A code nobody cancelled: its session is the one stored.
  redeemed.reset();
  asio::co_spawn(rig.ctx, links.linkRedeem("dc-kept"), [&](std::exception_ptr e, Account account) {
    if (!e) redeemed = std::move(account);
  });
  ASSERT_TRUE(rig.driveUntil([&] { return redeemed.has_value(); }, 1min));
  EXPECT_EQ(rig.item(Key::accessToken), "acc-late");
  EXPECT_EQ(rig.item(Key::refreshToken), "ref-late");
}

}  // namespace
}  // namespace deviceCodeSignInStaleTest
}  // namespace wren
