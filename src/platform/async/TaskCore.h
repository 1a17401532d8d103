#pragma once
// What every owned task shares: where it runs, how to cancel it, and the event of its end. The
// spawning (co_spawn) lives in TaskCore.cpp, so the handle templates stay free of it.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <exception>
#include <functional>
#include <memory>

#include "platform/async/OnceEvent.h"

namespace wren::asyncdetail {

class TaskCore : public std::enable_shared_from_this<TaskCore> {
 public:
  TaskCore();
  virtual ~TaskCore();

  /// Spawns `body` on a strand of `executor` (so a multi-threaded executor is safe). `onEnd` (optional) runs on that executor after the body ended and
  /// before `finished` is set; it receives the body's exception (or null).
  void start(boost::asio::any_io_executor executor, boost::asio::awaitable<void> body,
             std::function<void(std::exception_ptr)> onEnd = {});

  /// Requests terminal cancellation; delivered on the task's executor (inline when already there).
  /// Does nothing once the task has ended; a request made before `start` is delivered at `start`.
  /// Thread-safe.
  void cancel();

  /// Set when the body has ended, with its exception.
  OnceEvent finished;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace wren::asyncdetail
