#pragma once
// The network's country: the two-letter code under which the service sees this network while the VPN
// is off, remembered in the keychain for seven days. Every code is cleaned on the way in and out;
// nothing here fails or reports. The stored item's bytes also go to the provider unchanged as its
// "network_country" start option.

#include "platform/json/Json.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

class Keychain;

namespace NetworkCountry {

/// Lifetime of a remembered country: seven days.
inline constexpr double maxAge = 604800;

/// Stored as JSON in the keychain item "network_country_json", keys "cc" and "at", both required.
struct Record {
  /// The cleaned code.
  std::string cc;
  /// When it was remembered, in seconds since 1970, with fractions.
  double at = 0;

  bool operator==(const Record&) const = default;
  static Record read(const json::Value& v);
  void write(json::Ordered& out) const;
};

/// Trims spaces and tabs (not line breaks) at both ends and upper-cases; the result must be two
/// characters from A to Z and neither "XX" nor "ZZ". Nothing otherwise.
std::optional<std::string> clean(const std::optional<std::string>& code);

/// Stores the cleaned code stamped `now`; a code that does not clean leaves the stored record as it is.
void remember(const std::optional<std::string>& code, Keychain& keychain, std::chrono::system_clock::time_point now);
/// Deletes the record.
void forget(Keychain& keychain);
/// The remembered code while it is fresh: age (now - at) at least 0 and below maxAge. A missing,
/// unreadable, unclean or expired record gives nothing (and is left in place).
std::optional<std::string> load(const Keychain& keychain, std::chrono::system_clock::time_point now);

}  // namespace NetworkCountry
}  // namespace wren
