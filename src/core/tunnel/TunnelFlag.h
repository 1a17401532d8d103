#pragma once
// Whether the tunnel is up, and when that last changed: written by the tunnel controller on every
// refresh of its state, read by the API client to key its warm-road memory and to excuse road
// failures just after a tunnel change.

#include <mutex>
#include <optional>

#include "platform/async/Clock.h"

namespace wren {

/// One per process, held by the environment object. Threads: every member may be called from any
/// thread; each read copies what it needs under the lock.
class TunnelFlag {
 public:
  /// Records the state; `changedAt` moves only when `up` differs from the stored flag.
  void set(bool up, Clock::WallTime now);
  bool isUp() const;
  /// True when 0 <= now - changedAt < `window`; false before the flag ever changed.
  bool switchedWithin(Clock::Duration window, Clock::WallTime now) const;
  /// `switchedWithin` with 5 s.
  bool switchedRecently(Clock::WallTime now) const;

 private:
  mutable std::mutex lock_;
  bool up_ = false;
  std::optional<Clock::WallTime> changedAt_;
};

}  // namespace wren
