#pragma once
// Dates as stored records hold them: a double count of seconds since one of two epochs. Records shared
// with the provider count from 2001-01-01T00:00:00Z; a few (per-network memories, the network
// country, leases, local routes) count from 1970. A date keeps the double it was read as, so a record
// read and written back is byte-for-byte the same number and compares equal; converting between
// epochs happens only when a caller asks.

#include <chrono>
#include <cmath>
#include <compare>
#include <optional>

namespace wren {

/// The instant `unixSeconds` names, to the nearest tick of the system clock; nothing when it is not
/// finite or lies outside what the clock can hold (about the years 1678 to 2262). Every date that
/// comes from outside (a record, a reply, a provider's answer) becomes a time point through here.
inline std::optional<std::chrono::system_clock::time_point> unixTimePoint(double unixSeconds) {
  using namespace std::chrono;
  using Ticks = system_clock::duration;
  // The bounds in whole seconds, a second inside the clock's range, so that adding the rounded
  // fraction cannot overflow either.
  static constexpr double lowest = static_cast<double>(duration_cast<seconds>(Ticks::min()).count() + 1);
  static constexpr double highest = static_cast<double>(duration_cast<seconds>(Ticks::max()).count() - 1);
  if (!std::isfinite(unixSeconds)) return std::nullopt;
  const double whole = std::floor(unixSeconds);
  if (whole < lowest || whole > highest) return std::nullopt;
  return system_clock::time_point(seconds(static_cast<long long>(whole))) +
         round<Ticks>(duration<double>(unixSeconds - whole));
}

enum class Epoch {
  unix1970,       ///< 1970-01-01T00:00:00Z
  reference2001,  ///< 2001-01-01T00:00:00Z
};

template <Epoch E>
struct EpochDate {
  /// Unix seconds at 2001-01-01T00:00:00Z.
  static constexpr double secondsFrom1970To2001 = 978307200.0;
  static constexpr double offsetToUnix = E == Epoch::unix1970 ? 0.0 : secondsFrom1970To2001;

  /// Seconds since the epoch E, with fractions, exactly as stored.
  double seconds = 0;

  double unixSeconds() const { return seconds + offsetToUnix; }
  static EpochDate fromUnix(double unixSeconds) { return {unixSeconds - offsetToUnix}; }
  static EpochDate from(std::chrono::system_clock::time_point t) {
    // Whole seconds and the fraction apart: a multiplication of the tick count by 1e-9 would round.
    auto whole = std::chrono::floor<std::chrono::seconds>(t);
    return fromUnix(static_cast<double>(whole.time_since_epoch().count()) +
                    std::chrono::duration<double>(t - whole).count());
  }
  /// The instant, to the nearest tick of the system clock; nothing when the clock cannot hold it
  /// (see `unixTimePoint`).
  std::optional<std::chrono::system_clock::time_point> timePoint() const { return unixTimePoint(unixSeconds()); }

  auto operator<=>(const EpochDate&) const = default;
};

/// Seconds since 1970-01-01 as stored.
using UnixDate = EpochDate<Epoch::unix1970>;
/// Seconds since 2001-01-01 as stored.
using ReferenceDate = EpochDate<Epoch::reference2001>;

}  // namespace wren
