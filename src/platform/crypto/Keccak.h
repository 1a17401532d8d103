#pragma once
// SHA3 and SHAKE through OpenSSL, in the shapes the lattice schemes use (internal to the folder).

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/bytes/Bytes.h"

namespace wren::detail {

/// SHA3-256 over the concatenation of the parts.
std::array<std::uint8_t, 32> sha3_256(std::initializer_list<ByteView> parts);
/// SHA3-512 over the concatenation of the parts.
std::array<std::uint8_t, 64> sha3_512(std::initializer_list<ByteView> parts);
/// `out.size()` bytes of SHAKE128 / SHAKE256 over the concatenation of the parts. OpenSSL 3.0 can
/// squeeze only once, so a caller that needs more output asks again for a longer prefix.
void shake128(std::initializer_list<ByteView> parts, std::span<std::uint8_t> out);
void shake256(std::initializer_list<ByteView> parts, std::span<std::uint8_t> out);

}  // namespace wren::detail
