/*
 * Reads the standard clocks directly and builds a fresh timer for each sleep.
 */
#include "platform/async/SystemClock.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace wren {

Clock::WallTime SystemClock::wallNow() const {
  return std::chrono::system_clock::now();
}

Clock::MonoTime SystemClock::monoNow() const {
  return std::chrono::steady_clock::now();
}

boost::asio::awaitable<void> SystemClock::sleep(Duration d) {
  // The timer lives in this coroutine's frame, so concurrent sleeps share nothing and cannot
  // cancel one another.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace wren
