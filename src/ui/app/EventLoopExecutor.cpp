#include "ui/app/EventLoopExecutor.h"

#include <QCoreApplication>
#include <QEvent>

namespace wren::ui {
namespace {

const QEvent::Type jobEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class JobEvent final : public QEvent {
 public:
  explicit JobEvent(std::unique_ptr<EventLoopContext::Job> job) : QEvent(jobEventType), job(std::move(job)) {}
  std::unique_ptr<EventLoopContext::Job> job;
};

}  // namespace

// Lives on the GUI thread; Qt deletes the events still queued for it when it is destroyed.
class EventLoopContext::Receiver final : public QObject {
 public:
  bool event(QEvent* e) override {
    if (e->type() != jobEventType) return QObject::event(e);
    auto job = std::move(static_cast<JobEvent*>(e)->job);
    if (job) job->run();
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
  QCoreApplication::postEvent(receiver_.get(), new JobEvent(std::move(job)));
}

}  // namespace wren::ui
