/*
 * Turns clock spans and latency sums into millisecond figures that never fall below 1.
 */
#include "core/probe/Milliseconds.h"

#include <algorithm>
#include <limits>

#include "platform/numeric/Saturating.h"

namespace wren::probe {

std::int64_t elapsedMs(std::chrono::steady_clock::duration elapsed) {
  auto ms = std::chrono::floor<std::chrono::milliseconds>(elapsed).count();
  // A span of 0.4 ms floors to 0 and is lifted to 1.
  return std::max<std::int64_t>(ms, 1);
}

std::int64_t addLatency(std::int64_t ms, std::int64_t addMs) {
  return std::max<std::int64_t>(saturating::add(ms, addMs), 1);
}

}  // namespace wren::probe
