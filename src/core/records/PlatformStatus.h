#pragma once
// The service's status for this platform: live, retired, or another word for maintenance.

#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace wren {

struct PlatformStatus {
  std::string mode;
  std::optional<std::string> title;
  std::optional<std::string> message;
  std::optional<std::string> until;      ///< ISO 8601 date-time when maintenance ends
  std::optional<std::string> updateUrl;  ///< where a retired build gets its replacement

  /// The value used until the service answers: mode "live", nothing else.
  static const PlatformStatus& live();
  /// `mode` is exactly "live".
  bool isLive() const { return mode == "live"; }

  friend bool operator==(const PlatformStatus&, const PlatformStatus&) = default;
  static PlatformStatus read(const json::Value& v);  ///< strict; throws json::Error
  void write(json::Ordered& out) const;
};

}  // namespace wren
