#include "app/signin/ApiLinkService.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/api/ApiClient.h"

namespace wren {

boost::asio::awaitable<LinkStarted> ApiLinkService::linkStart(std::string label) {
  // The client is an actor: its calls run on its strand.
  auto call = boost::asio::co_spawn(client_.executor(), client_.linkStart(std::move(label)), boost::asio::use_awaitable);
  co_return co_await std::move(call);
}

boost::asio::awaitable<std::string> ApiLinkService::linkPoll(std::string deviceCode) {
  auto call = boost::asio::co_spawn(client_.executor(), client_.linkPoll(std::move(deviceCode)), boost::asio::use_awaitable);
  co_return co_await std::move(call);
}

boost::asio::awaitable<Account> ApiLinkService::linkRedeem(std::string deviceCode) {
  auto call = boost::asio::co_spawn(client_.executor(), client_.linkRedeem(std::move(deviceCode)), boost::asio::use_awaitable);
  co_return co_await std::move(call);
}

boost::asio::awaitable<void> ApiLinkService::linkCancel(std::string deviceCode) {
  auto call = boost::asio::co_spawn(client_.executor(), client_.linkCancel(std::move(deviceCode)), boost::asio::use_awaitable);
  co_await std::move(call);
}

boost::asio::awaitable<void> ApiLinkService::discardSession() {
  auto call = boost::asio::co_spawn(client_.executor(), client_.signOutNow(std::nullopt), boost::asio::use_awaitable);
  co_await std::move(call);
}

}  // namespace wren
