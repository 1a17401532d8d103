#include "platform/random/Random.h"

#include <limits>
#include <stdexcept>

namespace wren {

Bytes Random::bytes(std::size_t n) {
  Bytes out(n);
  fill(out);
  return out;
}

std::uint64_t Random::next64() {
  std::uint8_t b[8];
  fill(b);
  std::uint64_t v = 0;
  for (auto byte : b) v = (v << 8) | byte;
  return v;
}

std::uint64_t Random::below(std::uint64_t bound) {
  if (bound == 0) throw std::invalid_argument("random bound must be positive");
  // Accept only draws below the largest multiple of `bound` that fits in 2^64, so that every
  // residue is equally likely. (2^64 - bound) % bound == 2^64 % bound, computed without overflow.
  const std::uint64_t acceptUpTo = std::numeric_limits<std::uint64_t>::max() - (0 - bound) % bound;
  for (;;) {
    std::uint64_t v = next64();
    if (v <= acceptUpTo) return v % bound;
  }
}

std::int64_t Random::between(std::int64_t lo, std::int64_t hi) {
  if (lo > hi) throw std::invalid_argument("random range is empty");
  // Work in unsigned arithmetic: hi - lo may exceed the signed range.
  const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo);
  const std::uint64_t offset = span == std::numeric_limits<std::uint64_t>::max() ? next64() : below(span + 1);
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + offset);
}

}  // namespace wren
