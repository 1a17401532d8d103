#pragma once
// The owner's handle on one spawned task.
//
//   walk_ = wren::TaskHandle<Road>::spawn(strand, walkRoads(plan));   // restarted, never duplicated
//   ...
//   walk_.cancel();
//   co_await walk_.join(clock, 2s);                                   // bounded, as every wait

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/async/Clock.h"
#include "platform/async/TaskCore.h"
#include "platform/async/Within.h"

namespace wren {

/// Owns a task that runs on its own (started at `spawn`, on the given executor, e.g. a strand).
/// Move-only. Destroying (or assigning over) a handle whose task still runs cancels the task; it
/// then ends on its executor, and its result is dropped. An owner that must know the task has ended
/// cancels and joins it. A handle whose task still runs must go before the task's execution context.
template <class T = void>
class TaskHandle {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  /// A handle without a task: `done()` is true, `join()` throws `std::logic_error`.
  TaskHandle() = default;
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~TaskHandle() { cancel(); }

  /// Starts `op` on `executor` at once.
  static TaskHandle spawn(boost::asio::any_io_executor executor, boost::asio::awaitable<T> op) {
    TaskHandle h;
    h.state_ = std::make_shared<State>();
    h.state_->start(std::move(executor), runInto(std::move(op), h.state_));
    return h;
  }

  /// Requests terminal cancellation of the task; it is delivered on the task's executor. The task
  /// ends as its code decides (usually with `operation_aborted` at its next wait). Thread-safe.
  void cancel() {
    if (state_) state_->cancel();
  }
  /// True when there is no task or it has ended.
  bool done() const { return !state_ || state_->finished.isSet(); }
  /// True when the handle holds a task (running or ended).
  explicit operator bool() const { return state_ != nullptr; }

  /// Waits for the task to end; returns its result or rethrows its exception. Join once: the result
  /// is moved out. Cancelling the join ends only the wait (with `operation_aborted`), never the task.
  boost::asio::awaitable<T> join() {
    if (!state_) throw std::logic_error("join on an empty task handle");
    return joinState(state_);
  }
  /// As `join`, limited to `limit` on `clock`: throws `TimeoutError` when the task has not ended by
  /// then; the task keeps running (the handle still owns it).
  boost::asio::awaitable<T> join(Clock& clock, Clock::Duration limit) { return within(clock, limit, join()); }

 private:
  struct State : asyncdetail::TaskCore {
    std::optional<Stored> value;
  };

  static boost::asio::awaitable<void> runInto(boost::asio::awaitable<T> op, std::shared_ptr<State> state) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
    } else {
      state->value.emplace(co_await std::move(op));
    }
  }
  static boost::asio::awaitable<T> joinState(std::shared_ptr<State> state) {
    co_await state->finished.wait();
    if constexpr (!std::is_void_v<T>) {
      if (!state->value) throw std::logic_error("task result already taken");
      auto v = std::move(*state->value);
      state->value.reset();
      co_return v;
    }
  }

  std::shared_ptr<State> state_;
};

/// Runs `op` on `executor` (another context's, e.g. the network's or an actor's strand) and resumes
/// the caller on its own executor with the result. A caller that is cancelled stops waiting at once
/// and `op` is cancelled on its executor.
///
/// Use this instead of `co_spawn(executor, op, use_awaitable)`: that forwards the caller's
/// cancellation through a signal owned by the caller's frame and emitted later on the other
/// executor (always later where an executor never runs a handler inline), which by then may be freed,
/// and a coroutine cancelled before its first step throws out of its executor.
template <class T>
boost::asio::awaitable<T> runOn(boost::asio::any_io_executor executor, boost::asio::awaitable<T> op) {
  auto task = TaskHandle<T>::spawn(std::move(executor), std::move(op));
  if constexpr (std::is_void_v<T>) {
    co_await task.join();
  } else {
    co_return co_await task.join();
  }
}

}  // namespace wren
