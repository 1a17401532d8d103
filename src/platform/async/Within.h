#pragma once
// A time limit on one awaited operation.
//
//   auto reply = co_await wren::within(clock, params.requestTimeout, exchange(request));
//
// The limit is measured on the given clock, so a test in virtual time sees the time-out after
// advancing the clock, never after real seconds.

#include <boost/asio/awaitable.hpp>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/async/Clock.h"

namespace wren {

/// Thrown by `within` when the limit passed first. Distinct from every error of the operation
/// itself (including `operation_aborted` from a cancellation of the caller).
class TimeoutError : public std::runtime_error {
 public:
  TimeoutError() : std::runtime_error("timed out") {}
};

/// Runs `op` on the awaiting coroutine's executor with a limit of `limit` on `clock`.
/// Returns what `op` returns, or rethrows what it throws. When the limit passes first, `op` is
/// cancelled (terminal cancellation through its slot), awaited until it has ended, and
/// `TimeoutError` is thrown; whatever `op` threw on its way out is dropped (but an `op` that
/// still completed successfully keeps its result).
/// Cancelling the caller cancels `op` and rethrows what `op` ended with (usually
/// `operation_aborted`), never `TimeoutError`.
boost::asio::awaitable<void> within(Clock& clock, Clock::Duration limit, boost::asio::awaitable<void> op);

namespace asyncdetail {
template <class T>
boost::asio::awaitable<void> storeInto(boost::asio::awaitable<T> op, std::optional<T>& out) {
  out.emplace(co_await std::move(op));
}
}  // namespace asyncdetail

/// As above, for an operation with a result.
template <class T>
requires(!std::is_void_v<T>) boost::asio::awaitable<T> within(Clock& clock, Clock::Duration limit,
                                                              boost::asio::awaitable<T> op) {
  std::optional<T> result;
  co_await within(clock, limit, asyncdetail::storeInto(std::move(op), result));
  co_return std::move(*result);
}

/// As `within`, for callers that only care whether a value came in time: what `op` returns, or
/// nothing when it throws, when the limit passes first or when the caller is cancelled (in every
/// case `op` has ended). Never throws.
template <class T>
requires(!std::is_void_v<T>) boost::asio::awaitable<std::optional<T>> withinOrNothing(Clock& clock, Clock::Duration limit,
                                                                                   boost::asio::awaitable<T> op) {
  std::optional<T> result;
  try {
    co_await within(clock, limit, asyncdetail::storeInto(std::move(op), result));
  } catch (...) {
    result.reset();
  }
  co_return result;
}

}  // namespace wren
