#pragma once
// Whether the running coroutine has been asked to stop, for code that checks between its waits.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/cancellation_type.hpp>
#include <boost/asio/this_coro.hpp>

namespace wren {

/// True once the running coroutine's cancellation state holds a cancellation of any type.
inline boost::asio::awaitable<bool> cancelled() {
  auto state = co_await boost::asio::this_coro::cancellation_state;
  co_return state.cancelled() != boost::asio::cancellation_type::none;
}

}  // namespace wren
