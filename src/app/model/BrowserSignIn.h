#pragma once
// The pending browser device-code sign-in, as the app model holds it for the sign-in page.

#include <chrono>
#include <cstdint>
#include <string>

namespace wren {

struct BrowserSignIn {
  std::string deviceCode;
  /// The page the user opens to approve this computer.
  std::string url;
  std::chrono::system_clock::time_point startedAt;
  /// Seconds the code stays valid, and between two polls.
  std::int64_t expiresIn = 0;
  std::int64_t interval = 0;

  friend bool operator==(const BrowserSignIn&, const BrowserSignIn&) = default;
};

}  // namespace wren
