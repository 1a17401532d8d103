/*
 * Passes the link calls of a sign-in to the API client and decides whether a redeemed session gets
 * stored. Redemption and cancellation meet in the set of cancelled codes, read once the
 * redemption's reply is in. The last redeemed session stays in memory until a discard takes it or
 * another redemption replaces it.
 */
#include "app/signin/ApiLinkService.h"

#include "core/api/ApiClient.h"
#include "core/api/ApiClientCall.h"

#include <utility>

namespace wren {

boost::asio::awaitable<LinkStarted> ApiLinkService::linkStart(std::string label) {
  auto call = onClientStrand(client_, client_.linkStart(std::move(label)));
  co_return co_await std::move(call);
}

boost::asio::awaitable<std::string> ApiLinkService::linkPoll(std::string deviceCode) {
  auto call = onClientStrand(client_, client_.linkPoll(std::move(deviceCode)));
  co_return co_await std::move(call);
}

boost::asio::awaitable<Account> ApiLinkService::linkRedeem(std::string deviceCode) {
  auto call = onClientStrand(client_, client_.linkRedeemUnstored(deviceCode));
  SessionResponse session = co_await std::move(call);
  // Held before the check below, so a discard finds the tokens on both paths.
  lastRedeemed_ = session;
  // A code cancelled while its redemption was on the wire: its session must not replace whatever
  // is stored now; the flow discards it.
  if (cancelled_.count(deviceCode)) co_return session.account;
  auto storing = onClientStrand(client_, client_.store(session));
  co_await std::move(storing);
  co_return session.account;
}

boost::asio::awaitable<void> ApiLinkService::linkCancel(std::string deviceCode) {
  // Marked before the request suspends, so a redemption finishing meanwhile sees it; copied, since
  // the code is moved below.
  cancelled_.insert(deviceCode);
  auto call = onClientStrand(client_, client_.linkCancel(std::move(deviceCode)));
  co_await std::move(call);
}

boost::asio::awaitable<void> ApiLinkService::discardSession() {
  // Emptied before the await, so a second discard sends nothing.
  auto session = std::exchange(lastRedeemed_, std::nullopt);
  if (!session) co_return;
  auto call = onClientStrand(client_, client_.discardRedeemed(session->accessToken, session->refreshToken));
  co_await std::move(call);
}

}  // namespace wren
