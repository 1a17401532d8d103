/*
 * Verifies ML-DSA-65 signatures with integer polynomial arithmetic modulo q. The public key splits
 * into a matrix seed and six packed polynomials, the signature into a challenge hash, five
 * response polynomials and a hint. Verification range-checks the response, rebuilds the commitment
 * from matrix, response, challenge and key in the NTT domain, corrects its high parts with the
 * hint and hashes them with the message digest. The signature holds when the result equals the
 * challenge hash it carried. Products are taken coefficient by coefficient, so both factors must
 * be in the NTT domain first.
 */
#include "platform/crypto/MlDsa65.h"

#include "platform/crypto/PackedBits_p.h"

#include <array>
#include <cstdint>
#include <algorithm>
#include <optional>

#include "platform/crypto/Keccak.h"

namespace wren {
namespace {

constexpr std::int64_t q = 8380417;
constexpr int k = 6;
constexpr int l = 5;
constexpr int d = 13;
constexpr int tau = 49;
constexpr std::int32_t gamma1 = 1 << 19;
// This is 261888, so 2 * gamma2 goes into q - 1 exactly 16 times and a high part fits in four
// bits.
constexpr std::int32_t gamma2 = (q - 1) / 32;
constexpr std::int32_t beta = tau * 4;
constexpr int omega = 55;
constexpr std::size_t cTildeSize = 48;
constexpr std::size_t t1PolySize = 320;  // 256 coefficients of 10 bits
constexpr std::size_t zPolySize = 640;   // 256 coefficients of 20 bits

static_assert(32 + k * t1PolySize == MlDsa65::publicKeySize);
static_assert(cTildeSize + l * zPolySize + omega + k == MlDsa65::signatureSize);

using Poly = std::array<std::int32_t, 256>;  // coefficients in [0, q) unless said otherwise

// The C++ remainder takes the sign of the dividend, so a negative one is lifted by q: mod(-1)
// gives 8380416.
std::int32_t mod(std::int64_t x) {
  const std::int64_t r = x % q;
  return static_cast<std::int32_t>(r < 0 ? r + q : r);
}

// Powers of zeta = 1753 in bit-reversed order.
const std::array<std::int32_t, 256>& zetas() {
  static const std::array<std::int32_t, 256> table = [] {
    std::array<std::int32_t, 256> z{};
    for (std::uint32_t m = 0; m < 256; ++m) {
      std::uint32_t rev = 0;
      for (int b = 0; b < 8; ++b) rev |= ((m >> b) & 1u) << (7 - b);
      std::int64_t r = 1;
      for (std::uint32_t i = 0; i < rev; ++i) r = r * 1753 % q;
      z[m] = static_cast<std::int32_t>(r);
    }
    return z;
  }();
  return table;
}

void ntt(Poly& w) {
  const auto& z = zetas();
  std::size_t m = 0;
  for (std::size_t len = 128; len >= 1; len /= 2)
    for (std::size_t start = 0; start < 256; start += 2 * len) {
      // The counter steps before the read, so entry 0 is skipped and entries 1 to 255 serve one
      // block each.
      const std::int64_t zeta = z[++m];
      for (std::size_t j = start; j < start + len; ++j) {
        const std::int64_t t = zeta * w[j + len] % q;
        w[j + len] = mod(w[j] - t);
        w[j] = mod(w[j] + t);
      }
    }
}

void inverseNtt(Poly& w) {
  const auto& z = zetas();
  std::size_t m = 256;
  for (std::size_t len = 1; len < 256; len *= 2)
    for (std::size_t start = 0; start < 256; start += 2 * len) {
      // The 256th power of zeta is -1, so the inverse of a root is a negated table entry, and
      // walking the table backwards meets the right one for each block.
      const std::int64_t zeta = q - z[--m];
      for (std::size_t j = start; j < start + len; ++j) {
        const std::int32_t t = w[j];
        w[j] = mod(std::int64_t{t} + w[j + len]);
        w[j + len] = mod(zeta * mod(std::int64_t{t} - w[j + len]));
      }
    }
  for (auto& c : w) c = mod(std::int64_t{c} * 8347681);  // 256^-1 mod q
}

Poly unpack(const std::uint8_t* in, int bits) { return crypto_detail::unpackBits<std::int32_t>(in, bits); }

// Uniform polynomial in the NTT domain from SHAKE128(rho || s || r) by rejection; almost never
// needs more than the first five blocks, and asks for a longer prefix when it does.
Poly rejNttPoly(ByteView rho, std::uint8_t s, std::uint8_t r) {
  const std::uint8_t index[2] = {s, r};
  Bytes stream(5 * 168);
  for (;;) {
    detail::shake128({rho, index}, stream);
    Poly a{};
    std::size_t n = 0;
    for (std::size_t p = 0; p + 3 <= stream.size() && n < 256; p += 3) {
      // Three bytes give 23 bits once the top bit is masked off. Values of q or more are dropped,
      // because reducing them would make small coefficients slightly more likely.
      const std::int32_t z = static_cast<std::int32_t>(stream[p] | (std::uint32_t{stream[p + 1]} << 8) |
                                                       ((std::uint32_t{stream[p + 2]} & 0x7f) << 16));
      if (z < q) a[n++] = z;
    }
    if (n == 256) return a;
    stream.resize(stream.size() * 2);
  }
}

// The challenge: tau coefficients of +-1, from SHAKE256(cTilde).
Poly sampleInBall(ByteView cTilde) {
  Bytes stream(2 * 136);
  for (;;) {
    detail::shake256({cTilde}, stream);
    std::uint64_t signs = 0;
    for (int i = 0; i < 8; ++i) signs |= std::uint64_t{stream[i]} << (8 * i);
    Poly c{};
    std::size_t pos = 8;
    bool exhausted = false;
    for (int i = 256 - tau; i < 256 && !exhausted; ++i) {
      int j = 0;
      do {
        if (pos == stream.size()) {
          exhausted = true;
          break;
        }
        j = stream[pos++];
      } while (j > i);
      if (exhausted) break;
      // Whatever sits at j moves to the still empty slot i before j gets its sign, so each round
      // adds exactly one non-zero coefficient. When j equals i, a zero is copied onto itself.
      c[i] = c[j];
      c[j] = ((signs >> (i + tau - 256)) & 1) ? static_cast<std::int32_t>(q - 1) : 1;
    }
    if (!exhausted) return c;
    stream.resize(stream.size() * 2);
  }
}

// The hint vector, or nothing when its encoding is malformed (indices out of order, counts
// decreasing or above omega, or non-zero padding).
std::optional<std::array<std::array<bool, 256>, k>> unpackHint(const std::uint8_t* y) {
  std::array<std::array<bool, 256>, k> h{};
  int index = 0;
  for (int i = 0; i < k; ++i) {
    // The last k bytes are running totals. With totals 2, 2, 5, polynomial 0 owns entries 0 and 1,
    // polynomial 1 none, and polynomial 2 entries 2 to 4. Testing the total against omega first
    // keeps the reads below inside the position list.
    const int end = y[omega + i];
    if (end < index || end > omega) return std::nullopt;
    const int first = index;
    while (index < end) {
      // Strictly rising positions, together with the zero padding checked below, leave a hint just
      // one accepted encoding.
      if (index > first && y[index - 1] >= y[index]) return std::nullopt;
      h[i][y[index]] = true;
      ++index;
    }
  }
  for (int i = index; i < omega; ++i)
    if (y[i] != 0) return std::nullopt;
  return h;
}

// The high part of r (in [0, q)), moved by one step in the direction of the low part when the hint
// is set.
std::int32_t useHint(bool hint, std::int32_t r) {
  std::int32_t r0 = r % (2 * gamma2);
  if (r0 > gamma2) r0 -= 2 * gamma2;
  std::int32_t r1;
  // For r = 300000, r0 becomes -223776 and r1 is 1; a set hint then steps down to 0. For r = q - 1
  // the division would give 16, one past the last high part, so it wraps to 0 with r0 = -1, and a
  // set hint gives 15.
  if (r - r0 == q - 1) {
    r1 = 0;
    r0 -= 1;
  } else {
    r1 = (r - r0) / (2 * gamma2);
  }
  if (!hint) return r1;
  return r0 > 0 ? (r1 + 1) % 16 : (r1 + 15) % 16;
}

}  // namespace

bool MlDsa65::verify(ByteView publicKey, ByteView message, ByteView signature) {
  if (publicKey.size() != publicKeySize || signature.size() != signatureSize) return false;
  const ByteView rho = publicKey.first(32);
  const ByteView cTilde = signature.first(cTildeSize);

  std::array<Poly, l> z{};
  for (int i = 0; i < l; ++i) {
    z[i] = unpack(signature.data() + cTildeSize + i * zPolySize, 20);
    for (auto& c : z[i]) {
      c = gamma1 - c;  // now in (-gamma1, gamma1]
      // Tested before mod, while the sign is still visible: accepted values lie strictly between
      // -524092 and 524092.
      if (c >= gamma1 - beta || c <= -(gamma1 - beta)) return false;
      c = mod(c);
    }
    ntt(z[i]);
  }
  const auto hint = unpackHint(signature.data() + cTildeSize + l * zPolySize);
  if (!hint) return false;

  std::array<std::uint8_t, 64> tr{};
  detail::shake256({publicKey}, tr);
  // The pure form's message prefix: domain 0, then the context length 0 and no context bytes.
  const std::uint8_t prefix[2] = {0, 0};
  std::array<std::uint8_t, 64> mu{};
  detail::shake256({tr, prefix, message}, mu);

  Poly c = sampleInBall(cTilde);
  ntt(c);

  Bytes w1Encoded(k * 128);
  for (int i = 0; i < k; ++i) {
    Poly t1 = unpack(publicKey.data() + 32 + i * t1PolySize, 10);
    // The largest result is 1023 * 8192 = 8380416, which is q - 1, so no reduction is needed
    // before ntt.
    for (auto& x : t1) x <<= d;
    ntt(t1);
    Poly w{};
    for (int j = 0; j < l; ++j) {
      const Poly a = rejNttPoly(rho, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i));
      for (std::size_t n = 0; n < 256; ++n) w[n] = mod(w[n] + std::int64_t{a[n]} * z[j][n]);
    }
    for (std::size_t n = 0; n < 256; ++n) w[n] = mod(w[n] - std::int64_t{c[n]} * t1[n]);
    inverseNtt(w);
    for (std::size_t n = 0; n < 256; n += 2) {
      const std::int32_t lo = useHint((*hint)[i][n], w[n]);
      const std::int32_t hi = useHint((*hint)[i][n + 1], w[n + 1]);
      w1Encoded[i * 128 + n / 2] = static_cast<std::uint8_t>(lo | (hi << 4));
    }
  }

  std::array<std::uint8_t, cTildeSize> expected{};
  detail::shake256({mu, w1Encoded}, expected);
  return std::equal(expected.begin(), expected.end(), cTilde.begin());
}

}  // namespace wren
