#include "ui/adapter/EventLoopExecutor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLoggingCategory>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <exception>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace wren::ui {
namespace {

// Qt's queue of posted events is guarded by a mutex that ThreadSanitizer cannot see where Qt is not
// built with it. The handoff of each event is told to it here instead: what the posting thread wrote
// before the post (the job and everything it refers to) comes before the GUI thread's first look at
// the event, whether the job runs or is dropped.
void handedOver([[maybe_unused]] const void* event) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(event));
#endif
}
void takenOver([[maybe_unused]] const void* event) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(event));
#endif
}

Q_LOGGING_CATEGORY(lcLoop, "wren.loop")

// A job must not unwind through Qt's event dispatch: Qt does not support it and ends the loop. Asio's
// co_spawn can let a cancellation out of a task that was cancelled as it began or ended; that task is
// over either way, so it is noted quietly. Anything else is a fault of the job, logged as one.
void runGuarded(EventLoopContext::Job& job) noexcept {
  try {
    job.run();
  } catch (const boost::system::system_error& e) {
    if (e.code() == boost::asio::error::operation_aborted) {
      qCDebug(lcLoop, "a cancelled task ended outside its handler: %s", e.what());
    } else {
      qCCritical(lcLoop, "a queued job ended with an error: %s", e.what());
    }
  } catch (const std::exception& e) {
    qCCritical(lcLoop, "a queued job ended with an error: %s", e.what());
  } catch (...) {
    qCCritical(lcLoop, "a queued job ended with an unknown error");
  }
}

const QEvent::Type jobEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class JobEvent final : public QEvent {
 public:
  explicit JobEvent(std::unique_ptr<EventLoopContext::Job> job) : QEvent(jobEventType), job(std::move(job)) {}
  // Runs on the GUI thread: after the job ran, or when the receiver goes with the event still queued.
  ~JobEvent() override { takenOver(this); }
  std::unique_ptr<EventLoopContext::Job> job;
};

}  // namespace

// Lives on the GUI thread; Qt deletes the events still queued for it when it is destroyed.
class EventLoopContext::Receiver final : public QObject {
 public:
  bool event(QEvent* e) override {
    takenOver(e);  // before the first read of the event, its type included
    if (e->type() != jobEventType) return QObject::event(e);
    auto job = std::move(static_cast<JobEvent*>(e)->job);
    if (job) runGuarded(*job);
    return true;
  }
};

EventLoopContext::EventLoopContext()
    : thread_(std::this_thread::get_id()), receiver_(std::make_unique<Receiver>()) {}

EventLoopContext::~EventLoopContext() {
  // The services stop first (the timer scheduler's thread posts no more), then the jobs still queued
  // are dropped (their frames may still release timers, so the services are destroyed last).
  shutdown();
  receiver_.reset();
  destroy();
}

void EventLoopContext::post(std::unique_ptr<Job> job) {
  auto* event = new JobEvent(std::move(job));
  handedOver(event);
  QCoreApplication::postEvent(receiver_.get(), event);
}

}  // namespace wren::ui
