#include "platform/async/TaskCore.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <exception>
#include <mutex>

namespace wren::asyncdetail {
namespace {

// Runs `body` and ends with what it ended with. co_spawn's entry point posts once more after a body
// that never waited, and that post throws when the task was cancelled meanwhile (by its own body, say a
// quit started from inside it), out of the executor and past every handler. Past the body there is
// nothing left to cancel, so the end no longer throws on cancellation.
boost::asio::awaitable<void> endsQuietly(boost::asio::awaitable<void> body) {
  std::exception_ptr error;
  try {
    co_await std::move(body);
  } catch (...) {
    error = std::current_exception();
  }
  co_await boost::asio::this_coro::throw_if_cancelled(false);
  if (error) std::rethrow_exception(error);
}

}  // namespace

struct TaskCore::Impl {
  std::mutex mutex;
  boost::asio::any_io_executor executor;
  bool cancelRequested = false;
  // Touched only on the task's executor: by co_spawn when it finishes and by cancel().
  boost::asio::cancellation_signal signal;
  bool ended = false;
};

TaskCore::TaskCore() : impl_(std::make_unique<Impl>()) {}

TaskCore::~TaskCore() = default;

void TaskCore::start(boost::asio::any_io_executor executor, boost::asio::awaitable<void> body,
                     std::function<void(std::exception_ptr)> onEnd) {
  auto self = shared_from_this();
  // The body, its end and every cancellation run one at a time even on an executor with many
  // threads: the cancellation signal and the task's own state are not thread-safe.
  boost::asio::any_io_executor serial = boost::asio::make_strand(executor);
  executor = serial;
  boost::asio::co_spawn(executor, endsQuietly(std::move(body)),
                        boost::asio::bind_cancellation_slot(
                            impl_->signal.slot(),
                            [self, executor, onEnd = std::move(onEnd)](std::exception_ptr error) {
                              self->impl_->ended = true;
                              if (onEnd) onEnd(error);
                              self->finished.set(error);
                              // A cancellation emitted just before the end may still be queued on the
                              // strand (an executor that never runs inline makes the coroutine's
                              // handler post it), pointing into our signal: the signal stays until the
                              // strand has run everything queued before this point.
                              boost::asio::post(executor, [keep = self] {});
                            }));
  bool cancelNow = false;
  {
    std::lock_guard lock(impl_->mutex);
    impl_->executor = executor;
    cancelNow = impl_->cancelRequested;
  }
  // A cancellation that came while the task was being started (another thread's cancelAll).
  if (cancelNow) cancel();
}

void TaskCore::cancel() {
  // Nothing to stop; and an owner dropped after its task ended may outlive the task's context.
  if (finished.isSet()) return;
  boost::asio::any_io_executor executor;
  {
    std::lock_guard lock(impl_->mutex);
    if (!impl_->executor) {
      impl_->cancelRequested = true;
      return;
    }
    executor = impl_->executor;
  }
  boost::asio::dispatch(executor, [self = shared_from_this(), executor] {
    if (self->impl_->ended) return;
    self->impl_->signal.emit(boost::asio::cancellation_type::terminal);
    // On an executor that never runs inline, co_spawn passes the cancellation on to the coroutine in
    // a step of its own, queued on the strand and pointing into our signal. A task whose wait was
    // dropped holds no reference of its own, so this may be the last one: keep the signal until the
    // strand has run that step.
    boost::asio::post(executor, [keep = self] {});
  });
}

}  // namespace wren::asyncdetail
