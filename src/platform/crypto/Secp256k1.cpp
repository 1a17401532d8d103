/*
 * Implements the integer, field and curve arithmetic that turns a scalar k into the point k·G.
 * Addition and multiplication produce wide limb arrays, and reduction folds them back to four
 * limbs below the modulus. The field helpers pair the two steps, so the point formulas work on
 * reduced values throughout. Scalar multiplication stays in Jacobian coordinates and converts to
 * affine once at the end, since that conversion needs a costly inversion.
 */
#include "platform/crypto/Secp256k1_p.h"

#include <algorithm>
#include <stdexcept>

namespace wren::secp256k1 {
namespace {

using u128 = unsigned __int128;

Limbs make4(std::uint64_t l0, std::uint64_t l1, std::uint64_t l2, std::uint64_t l3) { return Limbs{l0, l1, l2, l3}; }

const Limbs& one() {
  static const Limbs v = make4(1, 0, 0, 0);
  return v;
}
const Limbs& two() {
  static const Limbs v = make4(2, 0, 0, 0);
  return v;
}

Limbs fadd(const Limbs& a, const Limbs& b) { return reduce(addAny(a, b), cP(), p()); }
Limbs fmul(const Limbs& a, const Limbs& b) { return reduce(mulAny(a, b), cP(), p()); }
Limbs fsq(const Limbs& a) { return fmul(a, a); }
Limbs fdbl(const Limbs& a) { return fadd(a, a); }
Limbs fsub(const Limbs& a, const Limbs& b) {
  // sub needs its first operand to be the larger, so a negative difference is taken the other way
  // round and subtracted from p: 2 - 5 becomes p - 3.
  if (cmp(a, b) < 0) return sub(p(), sub(b, a));
  return sub(a, b);
}

}  // namespace

Limbs::Limbs(std::initializer_list<std::uint64_t> limbs) {
  if (limbs.size() > capacity) throw std::length_error("too many limbs");
  std::copy(limbs.begin(), limbs.end(), w.begin());
  size = limbs.size();
}

bool Limbs::isZero() const {
  return std::all_of(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(size), [](std::uint64_t x) { return x == 0; });
}

bool operator==(const Limbs& a, const Limbs& b) {
  // The limb counts must agree too: a one-limb 1 and a four-limb 1 compare as different.
  return a.size == b.size && std::equal(a.w.begin(), a.w.begin() + static_cast<std::ptrdiff_t>(a.size), b.w.begin());
}

const Limbs& p() {
  static const Limbs v = make4(0xFFFFFFFEFFFFFC2Full, ~0ull, ~0ull, ~0ull);
  return v;
}
const Limbs& cP() {
  // 2^32 + 977 fits in one limb, which keeps the folding product in reduce short.
  static const Limbs v{0x1000003D1ull};
  return v;
}
const Limbs& n() {
  static const Limbs v = make4(0xBFD25E8CD0364141ull, 0xBAAEDCE6AF48A03Bull, 0xFFFFFFFFFFFFFFFEull, ~0ull);
  return v;
}
const Limbs& cN() {
  static const Limbs v{0x402DA1732FC9BEBFull, 0x4551231950B75FC4ull, 1ull};
  return v;
}
const Limbs& gx() {
  static const Limbs v = make4(0x59F2815B16F81798ull, 0x029BFCDB2DCE28D9ull, 0x55A06295CE870B07ull, 0x79BE667EF9DCBBACull);
  return v;
}
const Limbs& gy() {
  static const Limbs v = make4(0x9C47D08FFB10D4B8ull, 0xFD17B448A6855419ull, 0x5DA4FBFC0E1108A8ull, 0x483ADA7726A3C465ull);
  return v;
}

Limbs fromBytes(ByteView bytes) {
  Limbs v = make4(0, 0, 0, 0);
  for (std::size_t limb = 0; limb < 4; ++limb) {
    std::uint64_t x = 0;
    // The first byte is the most significant, so bytes 0 to 7 fill limb 3 and bytes 24 to 31 fill
    // limb 0.
    for (std::size_t i = 0; i < 8; ++i) x = (x << 8) | bytes[(3 - limb) * 8 + i];
    v[limb] = x;
  }
  return v;
}

Bytes toBytes(const Limbs& v) {
  Bytes out(32);
  for (std::size_t limb = 0; limb < 4; ++limb)
    for (std::size_t i = 0; i < 8; ++i)
      out[(3 - limb) * 8 + i] = static_cast<std::uint8_t>(v[limb] >> (56 - 8 * i));
  return out;
}

int cmp(const Limbs& a, const Limbs& b) {
  // Starts at the top limb, where the first difference decides. Limbs above the fourth are not
  // looked at, so longer values must be shortened first.
  for (std::size_t i = 4; i-- > 0;) {
    if (a[i] < b[i]) return -1;
    if (a[i] > b[i]) return 1;
  }
  return 0;
}

Limbs addAny(const Limbs& a, const Limbs& b) {
  const std::size_t len = std::max(a.size, b.size);
  if (len + 1 > Limbs::capacity) throw std::length_error("sum too long");
  Limbs r;
  r.size = len + 1;
  std::uint64_t carry = 0;
  for (std::size_t i = 0; i < len; ++i) {
    // The shorter input is read as if padded with zero limbs. The final carry, 0 or 1, takes the
    // extra top limb.
    const u128 s = u128{i < a.size ? a[i] : 0} + (i < b.size ? b[i] : 0) + carry;
    r[i] = static_cast<std::uint64_t>(s);
    carry = static_cast<std::uint64_t>(s >> 64);
  }
  r[len] = carry;
  return r;
}

Limbs mulAny(const Limbs& a, const Limbs& b) {
  if (a.size + b.size > Limbs::capacity) throw std::length_error("product too long");
  Limbs r;
  r.size = a.size + b.size;
  for (std::size_t i = 0; i < a.size; ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < b.size; ++j) {
      // This cannot overflow: (2^64-1)^2 + 2·(2^64-1) = 2^128 - 1, exactly the largest value of
      // 128 bits.
      const u128 t = u128{a[i]} * b[j] + r[i + j] + carry;
      r[i + j] = static_cast<std::uint64_t>(t);
      carry = static_cast<std::uint64_t>(t >> 64);
    }
    // Earlier rows stop one limb below this one, so the carry can be stored instead of added.
    r[i + b.size] = carry;
  }
  return r;
}

Limbs sub(const Limbs& a, const Limbs& b) {
  Limbs r = make4(0, 0, 0, 0);
  std::uint64_t borrow = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    // A negative difference wraps and sets the high half: 0 - 1 gives limb 2^64 - 1 and a borrow.
    // The last borrow is dropped, hence the need for a >= b.
    const u128 d = u128{a[i]} - b[i] - borrow;
    r[i] = static_cast<std::uint64_t>(d);
    borrow = static_cast<std::uint64_t>(d >> 64) ? 1 : 0;
  }
  return r;
}

// Since 2^256 = m + c, the part above 256 bits can be replaced by its product with c: 2^256 + 5
// becomes c + 5. Folding repeats until four limbs remain. Both moduli used here exceed 2^255, so
// one final subtraction at most is then needed.
Limbs reduce(Limbs v, const Limbs& c, const Limbs& m) {
  while (v.size > 4) {
    if (v[v.size - 1] == 0) {
      --v.size;
      continue;
    }
    Limbs low = make4(v[0], v[1], v[2], v[3]);
    Limbs high;
    high.size = v.size - 4;
    for (std::size_t i = 0; i < high.size; ++i) high[i] = v[4 + i];
    v = addAny(low, mulAny(high, c));
    while (v.size > 4 && v[v.size - 1] == 0) --v.size;
  }
  while (v.size < 4) v[v.size++] = 0;
  while (cmp(v, m) >= 0) v = sub(v, m);
  return v;
}

Limbs fpow(const Limbs& base, const Limbs& e) {
  Limbs r = one();
  // Square-and-multiply from the top bit. For e = 5, binary 101, r becomes base, then base^2, then
  // base^4·base = base^5.
  for (int bit = 255; bit >= 0; --bit) {
    r = fsq(r);
    if ((e[static_cast<std::size_t>(bit) / 64] >> (bit % 64)) & 1) r = fmul(r, base);
  }
  return r;
}

std::optional<Jac> doublePoint(const std::optional<Jac>& point) {
  // A point with y = 0 is its own negative, so doubling it gives infinity. Ruling it out also
  // keeps Z3 = 2YZ nonzero.
  if (!point || point->y.isZero()) return std::nullopt;
  const Limbs &X = point->x, &Y = point->y, &Z = point->z;
  const Limbs A = fsq(X), B = fsq(Y), C = fsq(B);
  const Limbs D = fdbl(fsub(fsub(fsq(fadd(X, B)), A), C));
  // The slope term is 3X^2 alone because the curve equation y^2 = x^3 + 7 has no x term.
  const Limbs E = fadd(fdbl(A), A), F = fsq(E);
  const Limbs X3 = fsub(F, fdbl(D));
  const Limbs C2 = fdbl(C);
  const Limbs C8 = fadd(fadd(C2, C2), fadd(C2, C2));
  const Limbs Y3 = fsub(fmul(E, fsub(D, X3)), C8);
  const Limbs Z3 = fmul(fdbl(Y), Z);
  return Jac{X3, Y3, Z3};
}

std::optional<Jac> addAffine(const std::optional<Jac>& point, const Limbs& x2, const Limbs& y2) {
  if (!point) return Jac{x2, y2, one()};
  const Limbs &X1 = point->x, &Y1 = point->y, &Z1 = point->z;
  // Scales the affine point to the Jacobian point's denominators, so that x and y can be compared
  // without an inversion.
  const Limbs Z1Z1 = fsq(Z1), U2 = fmul(x2, Z1Z1), S2 = fmul(y2, fmul(Z1, Z1Z1));
  const Limbs H = fsub(U2, X1), R0 = fsub(S2, Y1);
  // H = 0 means equal x. The general formula would then give Z3 = 2·Z1·H = 0, so equal points are
  // doubled and opposite points yield infinity.
  if (H.isZero()) {
    if (R0.isZero()) return doublePoint(point);
    return std::nullopt;
  }
  const Limbs HH = fsq(H), I = fadd(fdbl(HH), fdbl(HH)), J = fmul(H, I), r = fdbl(R0), V = fmul(X1, I);
  const Limbs X3 = fsub(fsub(fsq(r), J), fdbl(V));
  const Limbs Y3 = fsub(fmul(r, fsub(V, X3)), fdbl(fmul(Y1, J)));
  const Limbs Z3 = fsub(fsub(fsq(fadd(Z1, H)), Z1Z1), HH);
  return Jac{X3, Y3, Z3};
}

Affine toAffine(const Jac& point) {
  // Fermat's little theorem gives the inverse as z^(p-2), which holds only for nonzero z.
  const Limbs zi = fpow(point.z, sub(p(), two()));
  const Limbs zi2 = fsq(zi);
  return Affine{fmul(point.x, zi2), fmul(fmul(point.y, zi2), zi)};
}

std::optional<Affine> mulG(const Limbs& k) {
  std::optional<Jac> acc;
  // Double-and-add from the top bit: for k = 3 the accumulator goes G, 2G, 3G. Leading zero bits
  // leave it empty, and k = 0 never fills it.
  for (int bit = 255; bit >= 0; --bit) {
    acc = doublePoint(acc);
    if ((k[static_cast<std::size_t>(bit) / 64] >> (bit % 64)) & 1) acc = addAffine(acc, gx(), gy());
  }
  if (!acc) return std::nullopt;
  return toAffine(*acc);
}

}  // namespace wren::secp256k1
