/*
 * Turns the current time into a position within a loop and announces it only when it moves. The
 * property setters ignore an equal value and otherwise run update(), which starts or stops the
 * frame timer, emits changed and calls tick(), so t is right at once instead of at the next
 * timeout.
 */
#include "ui/setup/LoopClock.h"

#include <chrono>

#include "ui/setup/SetupArt.h"

namespace wren::ui {

LoopClock::LoopClock(QObject* parent) : QObject(parent) {
  timer_.setInterval(34);  // under 30 frames a second
  timer_.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer_, &QTimer::timeout, this, &LoopClock::tick);
  now_ = [] { return SetupArt::referenceSeconds(std::chrono::system_clock::now()); };
  update();
}

void LoopClock::setPeriod(double v) {
  if (period_ == v) return;
  period_ = v;
  update();
}
void LoopClock::setStill(double v) {
  if (still_ == v) return;
  still_ = v;
  update();
}
void LoopClock::setReduceMotion(bool v) {
  if (reduceMotion_ == v) return;
  reduceMotion_ = v;
  update();
}
void LoopClock::setRunning(bool v) {
  if (running_ == v) return;
  running_ = v;
  update();
}
void LoopClock::setPhase(double v) {
  if (phase_ == v) return;
  phase_ = v;
  update();
}

void LoopClock::setNow(std::function<double()> now) {
  now_ = std::move(now);
  update();
}

void LoopClock::update() {
  // A period of zero or less keeps the timer off, since loopTime() would give 0 on every tick.
  const bool animate = running_ && !reduceMotion_ && phase_ < 0 && period_ > 0;
  if (animate && !timer_.isActive())
    timer_.start();
  else if (!animate && timer_.isActive())
    timer_.stop();
  Q_EMIT changed();
  tick();
}

void LoopClock::tick() {
  double t = still_;
  if (phase_ >= 0)
    t = phase_;
  else if (!reduceMotion_ && running_)
    t = SetupArt::loopTime(now_(), period_);
  if (t == t_) return;
  t_ = t;
  Q_EMIT tChanged();
}

}  // namespace wren::ui
