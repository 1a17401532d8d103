#pragma once
// Applies a pin set to the server-trust challenges of a URL session, and remembers the hosts it
// refused so the caller of a request that failed as cancelled can tell a refusal apart.

#include "core/roads/PinSet.h"
#include "platform/http/SessionDelegate.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

class Clock;

class PinningDelegate : public http::SessionDelegate {
 public:
  /// Keeps a copy of the pin set; `clock` (the system's wall clock when null; it must outlive the
  /// delegate) judges the pins' expiry and stamps refusals.
  explicit PinningDelegate(PinSet pinSet, const Clock* clock = nullptr);

  const PinSet& pinSet() const { return pinSet_; }

  /// System trust for the challenge's host first (a failure is refused and remembered), then,
  /// while the pins apply to that host, a pinned key in the verified chain. Other challenges get
  /// default handling.
  http::Disposition didReceive(const http::AuthChallenge& challenge) override;

  /// Records a refusal of `host` (any case) at `at`. Thread-safe; the memory lasts for the process.
  static void noteRefused(std::string_view host, std::chrono::system_clock::time_point at);
  /// True when `host` (any case) was refused less than 60 seconds before `now`; a refusal stamped
  /// after `now` counts as recent. No host gives false.
  static bool refusedRecently(const std::optional<std::string>& host,
                              std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

  static constexpr std::chrono::seconds refusalMemory{60};

 private:
  std::chrono::system_clock::time_point now() const;
  PinSet pinSet_;
  const Clock* clock_;
};

}  // namespace wren
