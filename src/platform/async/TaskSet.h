#pragma once
// Work that outlives the call that started it, owned by a long-lived object.
//
//   class ApiClient {
//     wren::TaskSet background_{strand_};           // declared last: destroyed (cancelled) first
//     void reportLater(Report r) {
//       background_.spawn(sendReport(shared_, std::move(r)));   // captures shared state, not this
//     }
//     boost::asio::awaitable<void> stop() { co_await background_.stop(); }
//   };

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace wren {

/// A set of running tasks with one owner. Finished tasks leave the set by themselves; an exception a
/// task ends with (other than its cancellation) goes to the set's report sink, never lost.
///
/// Tasks must capture shared state (`std::shared_ptr`), never the owner's `this`: a task may still
/// be unwinding on its executor after the owner is gone.
/// Destroying the set cancels every task still running (delivered on each task's executor, where
/// they end as soon as that executor runs them). `stop()` does the same and also awaits their ends.
/// Threads: every member may be called from any thread.
class TaskSet {
 public:
  /// Receives the exception a task ended with, on that task's executor. Must not throw.
  using Report = std::function<void(std::exception_ptr)>;

  /// `executor`: where `spawn` without an executor starts tasks (e.g. the owner's strand); each task
  /// runs on a strand of its executor, so a multi-threaded one is safe. `report`: where failures go;
  /// none writes one line to stderr.
  explicit TaskSet(boost::asio::any_io_executor executor, Report report = {});
  ~TaskSet();
  TaskSet(const TaskSet&) = delete;
  TaskSet& operator=(const TaskSet&) = delete;

  /// Starts `task` at once. After `stop()` the task is not started (and is dropped); returns false.
  bool spawn(boost::asio::awaitable<void> task);
  bool spawn(boost::asio::any_io_executor executor, boost::asio::awaitable<void> task);

  /// Requests terminal cancellation of every running task; the set stays open for new tasks.
  void cancelAll();
  /// Closes the set to new tasks, cancels the running ones and completes when all have ended.
  /// Cancelling this wait ends only the wait; the tasks stay cancelled.
  boost::asio::awaitable<void> stop();

  /// Tasks started and not yet ended.
  std::size_t size() const;

  struct State;

 private:
  boost::asio::any_io_executor executor_;
  Report report_;
  std::shared_ptr<State> state_;
};

}  // namespace wren
