#pragma once
// The 256-bit arithmetic behind Schnorr: limb arrays, reduction modulo 2^256 - c, the field of
// secp256k1 and its points in Jacobian coordinates. Private to the crypto layer and its tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/bytes/Bytes.h"

namespace wren::secp256k1 {

/// An unsigned integer as 64-bit limbs, least significant first. Reduced values have 4 limbs;
/// sums and products of reduced values need at most 9.
struct Limbs {
  static constexpr std::size_t capacity = 10;
  std::array<std::uint64_t, capacity> w{};
  std::size_t size = 0;

  Limbs() = default;
  Limbs(std::initializer_list<std::uint64_t> limbs);
  std::uint64_t operator[](std::size_t i) const { return w[i]; }
  std::uint64_t& operator[](std::size_t i) { return w[i]; }
  bool isZero() const;
  friend bool operator==(const Limbs& a, const Limbs& b);
};

/// A point (X/Z², Y/Z³); Z is never zero. Infinity is an empty optional.
struct Jac {
  Limbs x, y, z;
};
struct Affine {
  Limbs x, y;
};

const Limbs& p();   ///< the field prime 2^256 - 2^32 - 977
const Limbs& cP();  ///< 2^256 - p
const Limbs& n();   ///< the group order
const Limbs& cN();  ///< 2^256 - n (three limbs)
const Limbs& gx();
const Limbs& gy();

/// 32 big-endian bytes to 4 limbs (callers pass exactly 32 bytes).
Limbs fromBytes(ByteView bytes);
/// 4 limbs to 32 big-endian bytes.
Bytes toBytes(const Limbs& v);
/// Compares two 4-limb values: -1, 0 or 1.
int cmp(const Limbs& a, const Limbs& b);
/// a + b, one limb longer than the longer input.
Limbs addAny(const Limbs& a, const Limbs& b);
/// a × b, as many limbs as both inputs together.
Limbs mulAny(const Limbs& a, const Limbs& b);
/// a - b over 4 limbs, for a >= b.
Limbs sub(const Limbs& a, const Limbs& b);
/// v mod m for m = 2^256 - c.
Limbs reduce(Limbs v, const Limbs& c, const Limbs& m);
/// base^e mod p.
Limbs fpow(const Limbs& base, const Limbs& e);

std::optional<Jac> doublePoint(const std::optional<Jac>& point);
std::optional<Jac> addAffine(const std::optional<Jac>& point, const Limbs& x2, const Limbs& y2);
/// k·G in affine coordinates; nothing for the point at infinity.
std::optional<Affine> mulG(const Limbs& k);
/// The affine form of a Jacobian point.
Affine toAffine(const Jac& point);

}  // namespace wren::secp256k1
