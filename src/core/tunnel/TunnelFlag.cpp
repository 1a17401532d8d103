/*
 * Keeps the flag and the time of its last change under one mutex, so that both change together.
 */
#include "core/tunnel/TunnelFlag.h"

#include <chrono>

namespace wren {

void TunnelFlag::set(bool up, Clock::WallTime now) {
  std::lock_guard guard(lock_);
  // The flag starts as false, so a first set(false) records no change and switchedWithin keeps
  // answering false.
  if (up == up_) return;
  up_ = up;
  changedAt_ = now;
}

bool TunnelFlag::isUp() const {
  std::lock_guard guard(lock_);
  return up_;
}

bool TunnelFlag::switchedWithin(Clock::Duration window, Clock::WallTime now) const {
  std::optional<Clock::WallTime> changed;
  {
    std::lock_guard guard(lock_);
    changed = changedAt_;
  }
  if (!changed) return false;
  auto since = now - *changed;
  // A clock set back gives a negative span, which does not count as recent.
  return since >= Clock::WallTime::duration::zero() && since < window;
}

bool TunnelFlag::switchedRecently(Clock::WallTime now) const {
  return switchedWithin(std::chrono::seconds(5), now);
}

}  // namespace wren
