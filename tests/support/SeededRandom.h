#pragma once
// A reproducible randomness source for tests. It lives in the test-support library on purpose: no
// product library can name it.

#include <cstdint>
#include <mutex>

#include "platform/random/Random.h"

namespace wren::test {

/// SplitMix64 from a seed; bytes are taken from each 64-bit output, most significant first.
/// Thread-safe, as the product's source is: the API client's strand and the blocking pool draw from
/// one environment at once. One `fill` takes consecutive outputs. Predictable by design: never for
/// anything that must stay secret.
class SeededRandom final : public Random {
 public:
  explicit SeededRandom(std::uint64_t seed) : state_(seed) {}
  void fill(std::span<std::uint8_t> out) override;
  /// The generator's next raw output.
  std::uint64_t nextWord();

 private:
  std::uint64_t step();

  std::mutex mutex_;
  std::uint64_t state_;
};

}  // namespace wren::test
