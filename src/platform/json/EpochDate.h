#pragma once
// Dates as stored records hold them: a double count of seconds since one of two epochs. Records shared
// with the provider count from 2001-01-01T00:00:00Z; a few (per-network memories, the network
// country, leases, local routes) count from 1970. A date keeps the double it was read as, so a record
// read and written back is byte-for-byte the same number and compares equal; converting between
// epochs happens only when a caller asks.

#include <chrono>
#include <cmath>
#include <compare>

namespace wren {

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
  /// The instant, to the nearest tick of the system clock.
  std::chrono::system_clock::time_point timePoint() const {
    using namespace std::chrono;
    double u = unixSeconds();
    double whole = std::floor(u);
    return system_clock::time_point(std::chrono::seconds(static_cast<long long>(whole))) +
           round<system_clock::duration>(duration<double>(u - whole));
  }

  auto operator<=>(const EpochDate&) const = default;
};

/// Seconds since 1970-01-01 as stored.
using UnixDate = EpochDate<Epoch::unix1970>;
/// Seconds since 2001-01-01 as stored.
using ReferenceDate = EpochDate<Epoch::reference2001>;

}  // namespace wren
