#pragma once
// The one seam through which the system reads time and waits.
//
// Every `now` and every wait in the system goes through a `Clock`, so that logic can be driven in
// virtual time by a test (`VirtualClock`) and in real time by the product (`SystemClock`). Code
// that only reads the time needs nothing but this header; the coroutine machinery that makes a
// wait happen lives in the implementations' .cpp files.

#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <cmath>

namespace wren {

/// A source of wall-clock time, monotonic time and waits.
///
/// Implementations are thread-safe: `wallNow` and `monoNow` may be called from any thread, and
/// `sleep` may be awaited from coroutines on any executor.
class Clock {
 public:
  using WallTime = std::chrono::system_clock::time_point;
  using MonoTime = std::chrono::steady_clock::time_point;
  using Duration = std::chrono::steady_clock::duration;

  virtual ~Clock() = default;

  /// Calendar time, for what is stored or shown ("last synced at", expiry dates). It may jump
  /// when the user or NTP sets the system clock; never measure intervals with it.
  virtual WallTime wallNow() const = 0;

  /// Time that only ever moves forward, for intervals, deadlines and "at most once per" rules.
  virtual MonoTime monoNow() const = 0;

  /// Completes once `d` has passed on the monotonic clock (at once for `d <= 0`, still through the
  /// executor, never inline). Runs on the awaiting coroutine's executor.
  ///
  /// Cancellation: honours the awaiting coroutine's cancellation state (per-operation
  /// cancellation through its slot). A cancelled sleep ends at once by throwing
  /// `boost::system::system_error` with `boost::asio::error::operation_aborted`.
  virtual boost::asio::awaitable<void> sleep(Duration d) = 0;
};

/// A span given in seconds as a floating-point number (as settings, records and peers give them),
/// as a `Duration`, rounded to the nearest tick. NaN, zero and negative values give zero (a time-out
/// that ends at once rather than never); values beyond about 292 years, and infinity, give
/// `Duration::max()` ("never"), which every clock's `sleep` accepts.
inline Clock::Duration secondsToDuration(double seconds) {
  if (!(seconds > 0)) return Clock::Duration::zero();
  // Kept a little below the true limit: the double nearest Duration::max() in seconds lies above it.
  if (seconds >= 9.2e9) return Clock::Duration::max();
  return std::chrono::round<Clock::Duration>(std::chrono::duration<double>(seconds));
}

}  // namespace wren
