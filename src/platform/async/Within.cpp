#include "platform/async/Within.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace wren {

boost::asio::awaitable<void> within(Clock& clock, Clock::Duration limit, boost::asio::awaitable<void> op) {
  namespace asio = boost::asio;
  auto ex = co_await asio::this_coro::executor;
  auto [order, opError, timerError] =
      co_await asio::experimental::make_parallel_group(asio::co_spawn(ex, std::move(op), asio::deferred),
                                                       asio::co_spawn(ex, clock.sleep(limit), asio::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  if (order[0] == 0) {
    if (opError) std::rethrow_exception(opError);
    co_return;
  }
  // An operation that completed before it saw the cancellation keeps its answer: dropping it could
  // lose something the peer has already done.
  if (!opError) co_return;
  // The timer ended first with an error: the caller was cancelled and the timer noticed before the
  // operation did; the operation's own ending is the answer.
  if (timerError) std::rethrow_exception(opError);
  throw TimeoutError();
}

}  // namespace wren
