#pragma once
// Applies a pin set to the server-trust challenges of a URL session, and notes the hosts it refused
// in the environment's refusal memory, so the caller of a request that failed as cancelled can tell a
// refusal apart.

#include "core/roads/PinRefusals.h"
#include "core/roads/PinSet.h"
#include "platform/http/SessionDelegate.h"

#include <chrono>

namespace wren {

class Clock;

class PinningDelegate : public http::SessionDelegate {
 public:
  /// Keeps a copy of the pin set; `clock` judges the pins' expiry and stamps refusals, which go to
  /// `refusals`. Both must outlive the delegate.
  PinningDelegate(PinSet pinSet, const Clock& clock, PinRefusals& refusals);

  const PinSet& pinSet() const { return pinSet_; }

  /// System trust for the challenge's host first (a failure is refused and remembered), then,
  /// while the pins apply to that host, a pinned key in the verified chain. Other challenges get
  /// default handling. Any thread.
  http::Disposition didReceive(const http::AuthChallenge& challenge) override;

  static constexpr std::chrono::seconds refusalMemory = PinRefusals::memory;

 private:
  PinSet pinSet_;
  const Clock& clock_;
  PinRefusals& refusals_;
};

}  // namespace wren
