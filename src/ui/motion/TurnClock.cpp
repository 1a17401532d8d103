/*
 * Turns an angle by the time measured between timer ticks, so a late tick turns it further instead
 * of slowing the spinner. Changes of period and running both go through update, which starts or
 * stops the timer.
 */
#include "ui/motion/TurnClock.h"

#include <cmath>

namespace wren::ui {

TurnClock::TurnClock(QObject* parent) : QObject(parent) {
  timer_.setInterval(stepMs);
  timer_.setTimerType(Qt::PreciseTimer);
  connect(&timer_, &QTimer::timeout, this, &TurnClock::step);
}

double TurnClock::advance(double angle, double period, double seconds) {
  if (!(period > 0) || !(seconds > 0)) return angle;
  // From 350 degrees, 0.034 s at period 1 gives 362.24, wrapped to 2.24. fmod keeps a negative
  // sign, hence the next line.
  const double turned = std::fmod(angle + 360.0 * seconds / period, 360.0);
  return turned < 0 ? turned + 360.0 : turned;
}

void TurnClock::setPeriod(double v) {
  if (v == period_) return;
  period_ = v;
  update();
  Q_EMIT changed();
}

void TurnClock::setRunning(bool v) {
  if (v == running_) return;
  running_ = v;
  update();
  Q_EMIT changed();
}

void TurnClock::setAngle(double v) {
  if (v == angle_) return;
  angle_ = v;
  Q_EMIT angleChanged();
}

void TurnClock::update() {
  const bool turn = running_ && period_ > 0;
  if (turn && !timer_.isActive()) {
    // Starting the measure here leaves the time spent stopped out of the first step.
    since_.start();
    timer_.start();
  } else if (!turn && timer_.isActive()) {
    timer_.stop();
  }
}

void TurnClock::step() {
  const qint64 ns = since_.nsecsElapsed();
  since_.start();
  setAngle(advance(angle_, period_, static_cast<double>(ns) / 1e9));
}

}  // namespace wren::ui
