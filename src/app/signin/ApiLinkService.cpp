#include "app/signin/ApiLinkService.h"

#include "core/api/ApiClient.h"
#include "core/api/ApiClientCall.h"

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
  auto call = onClientStrand(client_, client_.linkRedeem(std::move(deviceCode)));
  co_return co_await std::move(call);
}

boost::asio::awaitable<void> ApiLinkService::linkCancel(std::string deviceCode) {
  auto call = onClientStrand(client_, client_.linkCancel(std::move(deviceCode)));
  co_await std::move(call);
}

boost::asio::awaitable<void> ApiLinkService::discardSession() {
  auto call = onClientStrand(client_, client_.signOutNow(std::nullopt));
  co_await std::move(call);
}

}  // namespace wren
