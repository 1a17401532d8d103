#pragma once
// One job whose result many callers await.
//
//   if (!sync_ || sync_.done()) sync_ = wren::SharedTask<Status>::spawn(strand, syncOnce());
//   auto task = sync_;                      // this caller's share
//   Status s = co_await task.wait();        // a caller that gives up stops only its own wait

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/async/TaskCore.h"

namespace wren {

/// A task (started at `spawn`, on the given executor) shared by copies of this handle. Any number of
/// coroutines await its result; each gets a copy of it (or the task's exception).
/// The work is cancelled only by `cancel()` or when the last copy of the handle is destroyed, never
/// by a waiter giving up.
template <class T = void>
class SharedTask {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

 public:
  /// A handle without a task: `done()` is true, `wait()` throws `std::logic_error`.
  SharedTask() = default;

  static SharedTask spawn(boost::asio::any_io_executor executor,
                          boost::asio::awaitable<T> op) requires(std::is_void_v<T> ||
                                                                 std::is_copy_constructible_v<T>) {
    SharedTask t;
    auto state = std::make_shared<State>();
    state->start(std::move(executor), runInto(std::move(op), state));
    t.owner_ = std::make_shared<Owner>(std::move(state));
    return t;
  }

  /// The task's result (a copy) or its exception. Cancellation: a cancelled wait ends with
  /// `operation_aborted` for this waiter only; the work and the other waiters go on.
  boost::asio::awaitable<T> wait() const {
    if (!owner_) throw std::logic_error("wait on an empty shared task");
    return waitState(owner_->state);
  }
  /// Requests terminal cancellation of the work, for every waiter. Thread-safe.
  void cancel() const {
    if (owner_) owner_->state->cancel();
  }
  /// True when there is no task or it has ended.
  bool done() const { return !owner_ || owner_->state->finished.isSet(); }
  explicit operator bool() const { return owner_ != nullptr; }

 private:
  struct State : asyncdetail::TaskCore {
    std::optional<Stored> value;
  };
  // The last handle to go cancels the work; waits in flight hold the state, not the owner.
  struct Owner {
    explicit Owner(std::shared_ptr<State> s) : state(std::move(s)) {}
    ~Owner() { state->cancel(); }
    std::shared_ptr<State> state;
  };

  static boost::asio::awaitable<void> runInto(boost::asio::awaitable<T> op, std::shared_ptr<State> state) {
    if constexpr (std::is_void_v<T>) {
      co_await std::move(op);
    } else {
      state->value.emplace(co_await std::move(op));
    }
  }
  static boost::asio::awaitable<T> waitState(std::shared_ptr<State> state) {
    co_await state->finished.wait();
    if constexpr (!std::is_void_v<T>) co_return *state->value;
  }

  std::shared_ptr<Owner> owner_;
};

}  // namespace wren
