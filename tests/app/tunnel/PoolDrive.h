#pragma once
// Virtual time over a context whose coroutines also hand work to a blocking pool (the controller's
// keychain calls): before time moves on, everything ready runs and every call away on the pool has
// come back, since that is real work and not a wait on the clock.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "platform/async/BlockingPool.h"
#include "platform/async/VirtualClock.h"

namespace wren::test {

class PoolDrive {
 public:
  PoolDrive(boost::asio::io_context& ctx, VirtualClock& clock, BlockingPool& pool)
      : ctx_(ctx), clock_(clock), pool_(pool) {}

  /// Runs what is ready and waits for the pool until nothing is left but timers.
  void settle() {
    for (int round = 0; round < 100000; ++round) {
      clock_.runUntilIdle();
      if (pool_.inFlight() == 0) {
        // What the pool handed back just before the count dropped is queued: run it too.
        clock_.runUntilIdle();
        if (pool_.inFlight() == 0) return;
      }
      if (ctx_.stopped()) ctx_.restart();
      ctx_.run_one_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("the blocking pool never came back");
  }

  /// Settles, then moves time to each next deadline in turn, until `done` holds or `limit` has passed.
  bool runUntil(const std::function<bool()>& done, Clock::Duration limit = std::chrono::hours(1)) {
    const auto start = clock_.monoNow();
    for (int step = 0; step < 1000000; ++step) {
      settle();
      if (done()) return true;
      auto next = clock_.nextDeadline();
      if (!next || *next - start > limit) return false;
      clock_.advance(*next - clock_.monoNow());
    }
    return false;
  }

  /// Moves time forward by `d`, settling after every timer on the way.
  void advance(Clock::Duration d) {
    const auto target = clock_.monoNow() + d;
    settle();
    for (;;) {
      auto next = clock_.nextDeadline();
      if (!next || *next > target) break;
      clock_.advance(*next - clock_.monoNow());
      settle();
    }
    clock_.advance(target - clock_.monoNow());
    settle();
  }

  /// Runs `op` to its end; throws when it is still waiting after `limit` or nothing is left to wait for.
  template <class T>
  T run(boost::asio::awaitable<T> op, Clock::Duration limit = std::chrono::minutes(5)) {
    struct Outcome {
      bool done = false;
      std::exception_ptr error;
      std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    };
    auto out = std::make_shared<Outcome>();
    boost::asio::co_spawn(ctx_, capture(std::move(op), out), [out](std::exception_ptr e) {
      out->done = true;
      out->error = e;
    });
    if (!runUntil([&] { return out->done; }, limit)) throw std::runtime_error("operation did not end");
    if (out->error) std::rethrow_exception(out->error);
    if constexpr (!std::is_void_v<T>) return std::move(*out->value);
  }

 private:
  template <class T, class Outcome>
  static boost::asio::awaitable<void> capture(boost::asio::awaitable<T> op, std::shared_ptr<Outcome> out) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
    } else {
      out->value.emplace(co_await std::move(op));
    }
  }

  boost::asio::io_context& ctx_;
  VirtualClock& clock_;
  BlockingPool& pool_;
};

}  // namespace wren::test
