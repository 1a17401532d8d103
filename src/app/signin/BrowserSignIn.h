#pragma once
// The pending browser sign-in: the device code the service issued and the page opened for it.

#include <cstdint>
#include <string>

#include "platform/async/Clock.h"

namespace wren {

struct BrowserSignIn {
  /// Sent with every poll, the redemption and the cancellation.
  std::string deviceCode;
  /// The sign-in page opened in the browser (always https).
  std::string url;
  /// Made just before the browser was opened.
  Clock::WallTime startedAt;
  /// Lifetime of the code in seconds from `startedAt`, within [0, `DeviceCodeSignIn::maxServerSeconds`].
  std::int64_t expiresIn = 0;
  /// Polling interval in seconds, never below 2.
  std::int64_t interval = 2;
  /// The code the sign-in page asks for, shown beside `url` when the page is opened by hand.
  std::string userCode;
  /// False when no browser took the page (none installed, or the opener failed): `url` and the
  /// code are then shown to open by hand.
  bool opened = true;

  friend bool operator==(const BrowserSignIn&, const BrowserSignIn&) = default;
};

}  // namespace wren
