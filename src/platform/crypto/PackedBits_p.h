#pragma once
// Little-endian bit packing shared by the lattice schemes: 256 coefficients of `bits` bits each,
// read least significant bit first.

#include <array>
#include <cstdint>

namespace wren::crypto_detail {

template <class T>
std::array<T, 256> unpackBits(const std::uint8_t* in, int bits) {
  std::array<T, 256> f{};
  std::uint64_t acc = 0;
  int have = 0;
  const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
  for (auto& c : f) {
    while (have < bits) {
      acc |= std::uint64_t{*in++} << have;
      have += 8;
    }
    c = static_cast<T>(acc & mask);
    acc >>= bits;
    have -= bits;
  }
  return f;
}

}  // namespace wren::crypto_detail
