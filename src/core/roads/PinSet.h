#pragma once
// The pinned public-key hashes of one domain and the instant until which they are enforced.

#include "platform/tls/Certificate.h"

#include <chrono>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

struct PinSet {
  /// The pinned domain, lower case; a host is covered when it equals it or ends with "." + it.
  std::string host;
  /// Standard base64 (padded, 44 characters) of the SHA-256 of a certificate's DER
  /// SubjectPublicKeyInfo.
  std::set<std::string> pins;
  /// Pins are enforced only before this instant.
  std::chrono::system_clock::time_point expires;

  /// True when `at` is before `expires` and the lower-cased `host` is covered.
  bool applies(std::string_view host, std::chrono::system_clock::time_point at) const;
  /// Whether one certificate of `chain` (the chain path validation built, leaf first) carries a
  /// pinned key. Keys other than RSA 2048/4096 and EC P-256/P-384 never match.
  bool matches(const std::vector<tls::Certificate>& chain) const;

  /// The pin text of a certificate's key, nothing for an unreadable key or one of another type or
  /// size.
  static std::optional<std::string> pinOf(const tls::Certificate& certificate);

  /// The deployment's pin set of the service domain, made on first use.
  static const PinSet& wrenApi();
};

}  // namespace wren
