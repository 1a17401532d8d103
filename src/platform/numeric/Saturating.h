#pragma once
// 64-bit sums and differences that stop at the ends of the range instead of wrapping: for counters
// and latencies that come from peers or the service and may be anything.

#include <cstdint>
#include <limits>

namespace wren::saturating {

inline constexpr std::int64_t add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

inline constexpr std::int64_t sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out))
    return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return out;
}

}  // namespace wren::saturating
