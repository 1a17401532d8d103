#pragma once
// Measured latencies as the probes report them: whole milliseconds, at least 1.

#include <chrono>
#include <cstdint>

namespace wren::probe {

/// An elapsed monotonic span in whole milliseconds, rounded down, at least 1.
std::int64_t elapsedMs(std::chrono::steady_clock::duration elapsed);

/// A measured value plus a service-supplied addend (which may be negative), saturating at the ends
/// of the 64-bit range and never below 1.
std::int64_t addLatency(std::int64_t ms, std::int64_t addMs);

}  // namespace wren::probe
