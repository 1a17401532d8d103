#pragma once
// An outcome that happens once and that any number of coroutines await: the core under the
// resume-once box and the task handles.

#include <boost/asio/awaitable.hpp>
#include <exception>
#include <memory>

namespace wren {

/// Set once (with success or an error), awaited by any number of waiters.
///
/// Threads: `set` and `isSet` may be called from any thread; each waiter resumes on its own
/// executor, never inside `set`.
class OnceEvent {
 public:
  OnceEvent();
  ~OnceEvent();
  OnceEvent(const OnceEvent&) = delete;
  OnceEvent& operator=(const OnceEvent&) = delete;

  /// The first call decides the outcome (null for success) and wakes every waiter; later calls
  /// change nothing and return false.
  bool set(std::exception_ptr error = nullptr);
  bool isSet() const;

  /// Completes when the event is set: returns on success, rethrows the error otherwise (each waiter
  /// rethrows the same exception object).
  /// Cancellation: cancelling a waiter (per-operation, through its slot) ends that wait alone with
  /// `operation_aborted`; the event and the other waiters are untouched.
  /// The event must outlive the call; the returned wait itself keeps what it needs alive.
  boost::asio::awaitable<void> wait() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace wren
