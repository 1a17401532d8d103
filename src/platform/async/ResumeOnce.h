#pragma once
// The bridge from callback-style completions into one awaited result.
//
//   wren::ResumeOnce<bool> opened;
//   socket.async_connect(ep, [opened](error_code ec) { opened.resume(!ec); });
//   deadline.onFire([opened] { opened.resume(false); });        // whichever comes first wins
//   bool ok = co_await opened.wait();

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/async/OnceEvent.h"

namespace wren {

/// A box that is resumed exactly once: the first `resume` or `fail` decides the result, every later
/// one is ignored (and returns false). Copies share one box, so a copy can be captured by each
/// callback that may end the operation.
///
/// Threads: `resume`, `fail` and `isDone` may be called from any thread, concurrently. The waiter
/// resumes on its own executor.
/// Every box must be resumed or failed (a deadline is the usual last resort); a box abandoned while
/// a coroutine waits leaves that coroutine suspended.
template <class T = void>
class ResumeOnce {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  ResumeOnce() : state_(std::make_shared<State>()) {}

  bool resume(Stored value) const requires(!std::is_void_v<T>) {
    if (state_->claimed.exchange(true)) return false;
    state_->value.emplace(std::move(value));
    state_->event.set();
    return true;
  }
  bool resume() const requires std::is_void_v<T> {
    if (state_->claimed.exchange(true)) return false;
    state_->event.set();
    return true;
  }
  bool fail(std::exception_ptr error) const {
    if (state_->claimed.exchange(true)) return false;
    state_->event.set(error);
    return true;
  }
  /// True once `resume` or `fail` has been called (the waiter may not have woken yet).
  bool isDone() const { return state_->claimed.load(); }

  /// The result, or the error passed to `fail`. Awaited once: the result is moved out.
  /// Cancellation: a cancelled wait ends with `operation_aborted`; the box is left as it was, and a
  /// later `resume` is still accepted (and dropped).
  boost::asio::awaitable<T> wait() const { return waitOn(state_); }

 private:
  struct State {
    OnceEvent event;
    std::atomic<bool> claimed{false};
    std::optional<Stored> value;
  };

  static boost::asio::awaitable<T> waitOn(std::shared_ptr<State> state) {
    co_await state->event.wait();
    if constexpr (!std::is_void_v<T>) co_return std::move(*state->value);
  }

  std::shared_ptr<State> state_;
};

}  // namespace wren
