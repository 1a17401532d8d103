#pragma once
// Calling the API client from another executor. The client is an actor: its calls run on its strand.

#include <boost/asio/awaitable.hpp>

#include <type_traits>
#include <utility>

#include "core/api/ApiClient.h"
#include "platform/async/TaskHandle.h"

namespace wren {

/// Runs `op` on the client's strand; the caller resumes on its own executor. A caller that is
/// cancelled stops waiting at once and the call is cancelled on the strand. (A plain co_spawn with
/// use_awaitable forwards the caller's cancellation through a signal that the caller's thread may
/// free while the strand's thread emits it.)
template <class T>
boost::asio::awaitable<T> onClientStrand(ApiClient& client, boost::asio::awaitable<T> op) {
  auto call = TaskHandle<T>::spawn(client.executor(), std::move(op));
  if constexpr (std::is_void_v<T>) {
    co_await call.join();
  } else {
    co_return co_await call.join();
  }
}

}  // namespace wren
