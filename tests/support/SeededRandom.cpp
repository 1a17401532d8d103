/*
 * Makes reproducible test bytes from a seeded 64-bit state that advances under one mutex.
 */
#include "support/SeededRandom.h"

namespace wren::test {

std::uint64_t SeededRandom::nextWord() {
  std::lock_guard held(mutex_);
  return step();
}

// The caller must hold mutex_.
std::uint64_t SeededRandom::step() {
  std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Ten bytes use two outputs and drop the second's last six bytes, so splitting a fill changes the
// stream.
void SeededRandom::fill(std::span<std::uint8_t> out) {
  std::lock_guard held(mutex_);
  std::size_t i = 0;
  while (i < out.size()) {
    std::uint64_t w = step();
    for (int shift = 56; shift >= 0 && i < out.size(); shift -= 8)
      out[i++] = static_cast<std::uint8_t>(w >> shift);
  }
}

}  // namespace wren::test
