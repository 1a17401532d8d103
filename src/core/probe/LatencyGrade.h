#pragma once
// How a round trip in milliseconds reads to the user: a grade and a number of signal bars.

#include <cstdint>
#include <optional>

namespace wren {

class LatencyGrade {
 public:
  /// In this order; `bars` counts down from 3 along it.
  enum Value : std::uint8_t { good, fair, poor, unknown };

  constexpr LatencyGrade(Value v) : value_(v) {}  // NOLINT(google-explicit-constructor): cases convert freely
  /// Below 80 ms (negative values included) good, below 160 fair, else poor; no value is unknown.
  explicit LatencyGrade(std::optional<std::int64_t> ms);
  constexpr operator Value() const { return value_; }

  /// 3 for good, 2 fair, 1 poor, 0 unknown.
  int bars() const { return 3 - static_cast<int>(value_); }

 private:
  Value value_;
};

}  // namespace wren
