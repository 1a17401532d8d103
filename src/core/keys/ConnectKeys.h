#pragma once
// Leases of device registrations ("connect keys"): the terms the service grants inside a device
// profile and this device's stored lease record, with the timing rules around them.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace wren::ConnectKeys {

inline constexpr std::int64_t defaultLease = 1800;  ///< seconds, when the terms give none
inline constexpr std::int64_t defaultRenew = 300;   ///< seconds, when the terms give none

/// The lease terms of one registration, as the service sends them (read member by member
/// leniently; only a value that is not an object fails).
struct Terms {
  std::int64_t leaseSeconds = defaultLease;
  std::int64_t renewSeconds = defaultRenew;
  std::optional<std::string> ticket;   ///< the wake ticket, passed on unread
  std::optional<std::string> wakePub;  ///< the service's wake key, passed on unread

  friend bool operator==(const Terms&, const Terms&) = default;
  static Terms read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The stored lease of this device (item "connect_keys_record_json"); every key required.
struct Record {
  double renew = 0;      ///< renewal interval, seconds
  double lease = 0;      ///< lease length, seconds
  double renewedAt = 0;  ///< Unix seconds of the grant or last renewal; 0 marks a lease that is gone

  friend bool operator==(const Record&, const Record&) = default;
  static Record read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The record to store for newly granted terms: renew clamped to 60..3600, lease to 120..86400,
/// stamped with `nowUnix`.
Record recordFor(const Terms& terms, double nowUnix);
/// Whether a beat is due: now minus lastBeat is at least renew.
bool beatDue(double lastBeat, double now, double renew);

}  // namespace wren::ConnectKeys
