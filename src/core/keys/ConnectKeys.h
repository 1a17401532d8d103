#pragma once
// Leases of device registrations ("connect keys"): the terms the service grants inside a device
// profile and this device's stored lease record, with the timing rules around them. The stored items
// are "connect_keys_offered" ("1"/"0") and "connect_keys_record_json"; nothing here fails.

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "platform/json/Json.h"

namespace wren {
class Keychain;
}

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

/// Whether the service offers connect keys: the offer item holds exactly "1".
bool offered(const Keychain& keychain);
/// Writes "1" or "0" to the offer item.
void rememberOffer(bool offered, Keychain& keychain);
/// Stores the clamped record for the terms, stamped `now`; without terms the stored record stays.
void rememberRegistration(const std::optional<Terms>& terms, Keychain& keychain,
                          std::chrono::system_clock::time_point now);
/// Re-stamps a stored record with `now` (nothing without a readable record).
void rememberBeat(Keychain& keychain, std::chrono::system_clock::time_point now);
/// `offered` and a record is stored.
bool onShortLease(const Keychain& keychain);
/// The stored record's renewal interval, or `defaultRenew`.
double renewInterval(const Keychain& keychain);
/// `offered`, a record is stored, and more than 0.9 of its lease has passed since `renewedAt`.
bool leaseStale(const Keychain& keychain, std::chrono::system_clock::time_point now);
/// `offered`, a record is stored, and more than half of its lease has passed since `renewedAt`.
bool warmDue(const Keychain& keychain, std::chrono::system_clock::time_point now);
/// Marks a stored record gone (`renewedAt` 0).
void markGone(Keychain& keychain);
/// Deletes the record item (never the offer item).
void forget(Keychain& keychain);
/// True only for an ApiError whose code is "lease_gone".
bool leaseGone(const std::exception& error);
/// Writes the record; when it cannot be encoded the old item stays.
void save(const Record& record, Keychain& keychain);
/// The stored record; nothing when missing or unreadable.
std::optional<Record> load(const Keychain& keychain);

/// The record to store for newly granted terms: renew clamped to 60..3600, lease to 120..86400,
/// stamped with `nowUnix`.
Record recordFor(const Terms& terms, double nowUnix);
/// Whether a beat is due: now minus lastBeat is at least renew.
bool beatDue(double lastBeat, double now, double renew);

}  // namespace wren::ConnectKeys
