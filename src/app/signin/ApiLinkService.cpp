#include "app/signin/ApiLinkService.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/api/ApiClient.h"
#include "platform/async/TaskHandle.h"

namespace wren {
namespace {

// The client is an actor: its calls run on its strand. A cancelled caller stops waiting and the call
// is cancelled on the strand (a plain co_spawn with use_awaitable would forward the cancellation
// through a signal the caller's thread may free while the strand's thread emits it).
template <class T>
boost::asio::awaitable<T> onStrand(ApiClient& client, boost::asio::awaitable<T> op) {
  auto call = TaskHandle<T>::spawn(client.executor(), std::move(op));
  if constexpr (std::is_void_v<T>) {
    co_await call.join();
  } else {
    co_return co_await call.join();
  }
}

}  // namespace

boost::asio::awaitable<LinkStarted> ApiLinkService::linkStart(std::string label) {
  auto call = onStrand(client_, client_.linkStart(std::move(label)));
  co_return co_await std::move(call);
}

boost::asio::awaitable<std::string> ApiLinkService::linkPoll(std::string deviceCode) {
  auto call = onStrand(client_, client_.linkPoll(std::move(deviceCode)));
  co_return co_await std::move(call);
}

boost::asio::awaitable<Account> ApiLinkService::linkRedeem(std::string deviceCode) {
  auto call = onStrand(client_, client_.linkRedeem(std::move(deviceCode)));
  co_return co_await std::move(call);
}

boost::asio::awaitable<void> ApiLinkService::linkCancel(std::string deviceCode) {
  auto call = onStrand(client_, client_.linkCancel(std::move(deviceCode)));
  co_await std::move(call);
}

boost::asio::awaitable<void> ApiLinkService::discardSession() {
  auto call = onStrand(client_, client_.signOutNow(std::nullopt));
  co_await std::move(call);
}

}  // namespace wren
