#pragma once
// The tunnel controller's waits and the deadlines of its provider messages; tests shorten them.

#include <chrono>

#include "platform/async/Clock.h"

namespace wren {

/// The waits of connect, switch and the walk watch, and the deadlines of provider messages.
struct TunnelTiming {
  Clock::Duration stopPause = std::chrono::milliseconds(200);
  int stopChecks = 15;
  Clock::Duration settlePause = std::chrono::milliseconds(200);
  int settleChecks = 25;
  Clock::Duration walkPoll = std::chrono::milliseconds(300);
  Clock::Duration switchGrace = std::chrono::milliseconds(1500);
  /// Switch, skip, last hop, phase and the pause messages, and each "walking" poll. A switch left
  /// unanswered by then stops the tunnel and ends as a failure. A walking poll that gets
  /// no answer by then tells nothing: the watch asks again.
  Clock::Duration messageDeadline = std::chrono::seconds(5);
  /// "runtime", which screens poll.
  Clock::Duration pollDeadline = std::chrono::seconds(1);
  Clock::Duration probeDeadline = std::chrono::seconds(90);
};

}  // namespace wren
