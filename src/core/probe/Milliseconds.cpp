#include "core/probe/Milliseconds.h"

#include <algorithm>
#include <limits>

namespace wren::probe {

std::int64_t elapsedMs(std::chrono::steady_clock::duration elapsed) {
  auto ms = std::chrono::floor<std::chrono::milliseconds>(elapsed).count();
  return std::max<std::int64_t>(ms, 1);
}

std::int64_t addLatency(std::int64_t ms, std::int64_t addMs) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(ms, addMs, &sum))
    sum = addMs > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return std::max<std::int64_t>(sum, 1);
}

}  // namespace wren::probe
