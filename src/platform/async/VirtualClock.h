#pragma once
// A clock for tests in which time moves only when the test says so.
//
//   boost::asio::io_context ctx;
//   wren::VirtualClock clock{ctx};
//   auto answer = clock.run(model.syncEveryTwentySeconds(clock));   // hours of virtual time, in ms
//
// Rule: virtual time is never advanced while real I/O is pending. The drivers below move time on
// whenever the context has no ready handler, and they cannot tell a socket that will answer in a
// millisecond from one that never will; a test that mixed the two would see spurious time-outs. So
// this clock drives fake transports only (coroutines that wait on it, boxes the test resumes), and
// tests over real sockets use `SystemClock` with short parameters.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/async/Clock.h"

namespace wren {

/// Virtual wall and monotonic time over one `io_context`, advanced by the test.
///
/// Timers fire in deadline order, timers with equal deadlines in the order they were started, and
/// each fires with the clock reading exactly its deadline; after each firing the context runs until
/// idle, so a continuation that starts a new timer before the next deadline is ordered correctly.
///
/// Threads: `wallNow`, `monoNow` and `sleep` may be used from any thread and executor; the driving
/// calls (`advance`, `runUntilIdle`, `runUntil`, `run`) are made by the test's own thread, outside
/// the context's `run`, and must not be mixed with another thread running the same context.
/// Declare the clock after its `io_context`: destroying the clock drops its pending timers, whose
/// coroutines unwind through the context.
class VirtualClock final : public Clock {
 public:
  /// 2026-01-01T00:00:00Z: a fixed start, so that tests are reproducible.
  static constexpr std::chrono::seconds defaultWallStart{1767225600};

  explicit VirtualClock(boost::asio::io_context& ctx, WallTime wallStart = WallTime{defaultWallStart});
  ~VirtualClock() override;
  VirtualClock(const VirtualClock&) = delete;
  VirtualClock& operator=(const VirtualClock&) = delete;

  WallTime wallNow() const override;
  MonoTime monoNow() const override;
  /// Registers a virtual timer; see `Clock::sleep` for cancellation.
  boost::asio::awaitable<void> sleep(Duration d) override;

  /// Runs the context until idle without moving time.
  void runUntilIdle();
  /// Moves time forward by `d` (>= 0), firing every timer that falls due on the way at its deadline.
  void advance(Duration d);
  /// Auto-advance: runs until idle, then jumps to the next deadline, fires it, and repeats, until
  /// `done()` holds (checked whenever the context is idle) or nothing is left to wait for. Never moves
  /// time more than `limit` ahead of where it started. Returns whether `done()` held.
  bool runUntil(const std::function<bool()>& done, Duration limit = std::chrono::hours(48));
  /// Auto-advance until nothing is left to wait for (or `limit` has passed); returns whether the
  /// context ran dry within the limit (false when timers still wait, e.g. a periodic loop).
  bool runUntilQuiet(Duration limit = std::chrono::hours(48));

  /// Spawns `op` on the context, auto-advances until it finishes, and returns its result or rethrows
  /// its exception. Throws `std::runtime_error` when it has not finished within `limit` of virtual
  /// time or when the context ran dry while it still waited (a hang).
  template <class T>
  T run(boost::asio::awaitable<T> op, Duration limit = std::chrono::hours(48));

  /// Timers registered and not yet fired or cancelled.
  std::size_t pendingTimers() const;
  /// Deadline of the earliest pending timer.
  std::optional<MonoTime> nextDeadline() const;

  struct State;

 private:
  template <class T, class Outcome>
  static boost::asio::awaitable<void> capture(boost::asio::awaitable<T> op, std::shared_ptr<Outcome> o) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
    } else {
      o->value.emplace(co_await std::move(op));
    }
  }
  bool fireNext(MonoTime notAfter);

  boost::asio::io_context& ctx_;
  std::shared_ptr<State> state_;
};

template <class T>
T VirtualClock::run(boost::asio::awaitable<T> op, Duration limit) {
  struct Outcome {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
  };
  auto outcome = std::make_shared<Outcome>();
  boost::asio::co_spawn(ctx_, capture(std::move(op), outcome), [outcome](std::exception_ptr e) {
    outcome->done = true;
    outcome->error = e;
  });
  if (!runUntil([&] { return outcome->done; }, limit)) {
    throw std::runtime_error(pendingTimers() ? "operation still running at the virtual time limit"
                                             : "operation hangs: nothing left to wait for");
  }
  if (outcome->error) std::rethrow_exception(outcome->error);
  if constexpr (!std::is_void_v<T>) return std::move(*outcome->value);
}

}  // namespace wren
