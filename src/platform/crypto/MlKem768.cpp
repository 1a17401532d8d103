/*
 * Generates ML-KEM-768 keys, encapsulates and decapsulates. An inner public-key scheme works on
 * polynomials modulo q, and the public methods wrap it with hashes. Encapsulation hashes a 32-byte
 * message and the public key's hash into a shared secret and the encryption randomness.
 * Decapsulation recovers the message, encrypts it again and returns the real secret when the
 * ciphertexts agree, or else one derived from the private key and the ciphertext. Polynomials are
 * multiplied in the NTT domain but compressed outside it, so the order of the transforms matters.
 */
#include "platform/crypto/MlKem768.h"

#include "platform/crypto/PackedBits_p.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <utility>

#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Keccak.h"

namespace wren {
namespace {

constexpr std::uint32_t q = 3329;
constexpr int k = 3;
constexpr int du = 10;
constexpr int dv = 4;
constexpr std::size_t polyBytes = 384;                  // one polynomial at 12 bits per coefficient
constexpr std::size_t pkePrivateSize = k * polyBytes;   // 1152
constexpr std::size_t pkePublicSize = k * polyBytes + 32;
constexpr std::size_t c1Size = k * 32 * du;             // 960
constexpr std::size_t c2Size = 32 * dv;                 // 128

static_assert(pkePublicSize == MlKem768::publicKeySize);
static_assert(2 * pkePrivateSize + 96 == MlKem768::privateKeySize);
static_assert(c1Size + c2Size == MlKem768::ciphertextSize);

using Poly = std::array<std::uint16_t, 256>;
using PolyVec = std::array<Poly, k>;
using Matrix = std::array<PolyVec, k>;

// Arithmetic modulo q without data-dependent branches or divisions, since most of it runs on
// secret values. floor(a / q) for any 32-bit a: the estimate from floor(2^32 / q) is at most one
// short.
std::uint32_t divq(std::uint32_t a) {
  // For a = 3329 the estimate is 0 and r is 3329; r - q is then 0 with a clear top bit, and the
  // xor supplies the missing 1. When r is below q the subtraction wraps, the top bit is set and
  // nothing is added.
  const std::uint32_t t = static_cast<std::uint32_t>((std::uint64_t{a} * 1290167u) >> 32);
  const std::uint32_t r = a - t * q;  // in [0, 2q)
  return t + (((r - q) >> 31) ^ 1u);
}
std::uint16_t reduce(std::uint32_t a) { return static_cast<std::uint16_t>(a - divq(a) * q); }
// x in [0, 2q) to [0, q).
std::uint16_t csub(std::uint32_t x) {
  // Below q the subtraction wraps, and its top bit turns the mask into all ones, which adds q
  // back; otherwise the mask is zero. An x of 2q or more would come out unreduced.
  const std::uint32_t y = x - q;
  return static_cast<std::uint16_t>(y + (q & (0u - (y >> 31))));
}

// Powers of zeta = 17 in bit-reversed order, and the gammas of the base-case products.
struct Tables {
  std::array<std::uint16_t, 128> zetas{};
  std::array<std::uint16_t, 128> gammas{};
  Tables() {
    auto power = [](std::uint32_t e) {
      std::uint32_t r = 1;
      for (std::uint32_t i = 0; i < e; ++i) r = r * 17 % q;
      return static_cast<std::uint16_t>(r);
    };
    for (std::uint32_t i = 0; i < 128; ++i) {
      std::uint32_t rev = 0;
      for (int b = 0; b < 7; ++b) rev |= ((i >> b) & 1u) << (6 - b);
      zetas[i] = power(rev);
      // The transform stops at pairs of coefficients, which are multiplied modulo X^2 - gamma; the
      // odd exponents give each pair its own gamma.
      gammas[i] = power(2 * rev + 1);
    }
  }
};
const Tables& tables() {
  static const Tables t;
  return t;
}

void ntt(Poly& f) {
  const auto& z = tables().zetas;
  std::size_t i = 1;
  for (std::size_t len = 128; len >= 2; len /= 2)
    for (std::size_t start = 0; start < 256; start += 2 * len) {
      const std::uint32_t zeta = z[i++];
      for (std::size_t j = start; j < start + len; ++j) {
        const std::uint16_t t = reduce(zeta * f[j + len]);
        // Adding q before subtracting keeps the value positive and below 2q, as csub requires.
        f[j + len] = csub(f[j] + q - t);
        f[j] = csub(f[j] + t);
      }
    }
}

void inverseNtt(Poly& f) {
  const auto& z = tables().zetas;
  std::size_t i = 127;
  for (std::size_t len = 2; len <= 128; len *= 2)
    for (std::size_t start = 0; start < 256; start += 2 * len) {
      const std::uint32_t zeta = z[i--];
      for (std::size_t j = start; j < start + len; ++j) {
        const std::uint16_t t = f[j];
        f[j] = csub(t + f[j + len]);
        // Taking the upper value minus the lower one absorbs the minus sign of the inverse root,
        // so the table entries serve unnegated when read backwards.
        f[j + len] = reduce(zeta * csub(f[j + len] + q - t));
      }
    }
  for (auto& c : f) c = reduce(c * 3303u);  // 128^-1 mod q
}

// acc += a * b in the NTT domain (pairs of degree-one products).
void multiplyAdd(Poly& acc, const Poly& a, const Poly& b) {
  const auto& g = tables().gammas;
  for (std::size_t i = 0; i < 128; ++i) {
    const std::uint32_t a0 = a[2 * i], a1 = a[2 * i + 1], b0 = b[2 * i], b1 = b[2 * i + 1];
    // The inner reduce keeps the product with gamma within 32 bits: with reduced inputs, each term
    // is at most 3328 * 3328, about 11 million.
    const std::uint32_t c0 = a0 * b0 + reduce(a1 * b1) * std::uint32_t{g[i]};
    const std::uint32_t c1 = a0 * b1 + a1 * b0;
    acc[2 * i] = reduce(acc[2 * i] + c0);
    acc[2 * i + 1] = reduce(acc[2 * i + 1] + c1);
  }
}

void add(Poly& a, const Poly& b) {
  for (std::size_t i = 0; i < 256; ++i) a[i] = csub(a[i] + b[i]);
}

// Little-endian packing of d-bit coefficients, 32 * d bytes per polynomial.
void encode(const Poly& f, int d, std::uint8_t* out) {
  std::uint32_t acc = 0;
  int bits = 0;
  // At most 7 bits wait in acc when a coefficient arrives, so it peaks at 19 bits for d = 12. A
  // coefficient must fit in d bits or it would spill into its neighbour. As 256 * d is a multiple
  // of 8, no bits are left over at the end.
  for (std::uint16_t c : f) {
    acc |= std::uint32_t{c} << bits;
    bits += d;
    while (bits >= 8) {
      *out++ = static_cast<std::uint8_t>(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
}

Poly decode(const std::uint8_t* in, int d) { return crypto_detail::unpackBits<std::uint16_t>(in, d); }

// Twelve-bit decoding reduces modulo q, as a decapsulation key read from storage may hold any value.
Poly decode12(const std::uint8_t* in) {
  Poly f = decode(in, 12);
  // One subtraction is enough, since a twelve-bit value is at most 4095, below 2q.
  for (auto& c : f) c = csub(c);
  return f;
}

std::uint16_t compress(std::uint16_t x, int d) {
  // Rounds x * 2^d / q to the nearest integer, and the mask wraps the top end. With d = 1, x = 833
  // gives 3330 / 3329 = 1, while x = 3328 gives 8320 / 3329 = 2, masked to 0, because 3328 lies
  // next to zero modulo q.
  return static_cast<std::uint16_t>(divq((std::uint32_t{x} << d) + q / 2) & ((1u << d) - 1));
}
std::uint16_t decompress(std::uint16_t y, int d) {
  return static_cast<std::uint16_t>((std::uint32_t{y} * q + (1u << (d - 1))) >> d);
}

// Uniform polynomial in the NTT domain from SHAKE128(rho || j || i) by rejection. The expected need
// is under three blocks; in the rare case that five blocks run out, a longer prefix is asked for.
Poly sampleNtt(ByteView rho, std::uint8_t j, std::uint8_t i) {
  const std::uint8_t index[2] = {j, i};
  Bytes stream(5 * 168);
  for (;;) {
    detail::shake128({rho, index}, stream);
    Poly a{};
    std::size_t n = 0;
    for (std::size_t p = 0; p + 3 <= stream.size() && n < 256; p += 3) {
      const std::uint32_t d1 = stream[p] | ((stream[p + 1] & 0x0fu) << 8);
      const std::uint32_t d2 = (stream[p + 1] >> 4) | (std::uint32_t{stream[p + 2]} << 4);
      if (d1 < q) a[n++] = static_cast<std::uint16_t>(d1);
      // d1 may just have filled the last slot, so n is tested again before this write.
      if (d2 < q && n < 256) a[n++] = static_cast<std::uint16_t>(d2);
    }
    if (n == 256) return a;
    stream.resize(stream.size() * 2);
  }
}

Matrix expandA(ByteView rho) {
  Matrix a{};
  // The column index is hashed before the row index; swapping them would produce the transposed
  // matrix and keys that do not match other implementations.
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j)
      a[i][j] = sampleNtt(rho, static_cast<std::uint8_t>(j), static_cast<std::uint8_t>(i));
  return a;
}

// Centred binomial sample with eta = 2 from SHAKE256(seed || n) (128 bytes).
Poly sampleCbd(ByteView seed, std::uint8_t n) {
  std::uint8_t buf[128];
  const std::uint8_t nonce[1] = {n};
  detail::shake256({seed, nonce}, buf);
  Poly f{};
  for (std::size_t i = 0; i < 256; ++i) {
    const std::uint32_t nibble = (buf[i / 2] >> (4 * (i % 2))) & 0x0fu;
    // Two bits minus two bits gives -2 to 2, with negatives stored near q: nibble 1100 in binary
    // has x = 0 and y = 2, so the coefficient is 3327.
    const std::uint32_t x = (nibble & 1u) + ((nibble >> 1) & 1u);
    const std::uint32_t y = ((nibble >> 2) & 1u) + ((nibble >> 3) & 1u);
    f[i] = csub(x + q - y);
  }
  OPENSSL_cleanse(buf, sizeof buf);
  return f;
}

// OPENSSL_cleanse is not optimised away as a plain memset of a dying object may be. Only the
// object's own bytes are cleared, so this suits arrays, not containers that keep their data on the
// heap.
template <typename T>
void wipe(T& value) {
  OPENSSL_cleanse(&value, sizeof value);
}

struct PkeKeys {
  Bytes publicKey;   // 1184
  Bytes privateKey;  // 1152
};

PkeKeys pkeKeyGen(ByteView d) {
  // Hashing k in with the seed makes the same seed give unrelated keys under another parameter
  // set.
  const std::uint8_t kByte[1] = {k};
  auto g = detail::sha3_512({d, kByte});
  const ByteView rho(g.data(), 32);
  const ByteView sigma(g.data() + 32, 32);
  const Matrix a = expandA(rho);
  PolyVec s{}, e{};
  // One counter runs on through both vectors, so each sample has its own nonce; restarting it for
  // e would make e equal to s.
  std::uint8_t n = 0;
  for (auto& p : s) p = sampleCbd(sigma, n++);
  for (auto& p : e) p = sampleCbd(sigma, n++);
  for (auto& p : s) ntt(p);
  for (auto& p : e) ntt(p);
  PkeKeys keys{Bytes(pkePublicSize), Bytes(pkePrivateSize)};
  for (int i = 0; i < k; ++i) {
    // Starting from the error lets the accumulating products finish as t = A * s + e, still in the
    // NTT domain, which is the form the key stores.
    Poly t = e[i];
    for (int j = 0; j < k; ++j) multiplyAdd(t, a[i][j], s[j]);
    encode(t, 12, keys.publicKey.data() + i * polyBytes);
    encode(s[i], 12, keys.privateKey.data() + i * polyBytes);
  }
  std::copy(rho.begin(), rho.end(), keys.publicKey.begin() + k * polyBytes);
  wipe(s);
  wipe(e);
  wipe(g);
  return keys;
}

// The ciphertext of the 32-byte message m under the public key, with the randomness r.
Bytes pkeEncrypt(ByteView publicKey, ByteView m, ByteView r) {
  // The result depends on nothing but the three arguments; decapsulate relies on this when it
  // encrypts again and compares the bytes.
  PolyVec t{};
  for (int i = 0; i < k; ++i) t[i] = decode12(publicKey.data() + i * polyBytes);
  const Matrix a = expandA(publicKey.subspan(k * polyBytes, 32));
  PolyVec y{}, e1{};
  std::uint8_t n = 0;
  for (auto& p : y) p = sampleCbd(r, n++);
  for (auto& p : e1) p = sampleCbd(r, n++);
  Poly e2 = sampleCbd(r, n++);
  for (auto& p : y) ntt(p);

  Bytes c(MlKem768::ciphertextSize);
  for (int i = 0; i < k; ++i) {
    Poly u{};
    for (int j = 0; j < k; ++j) multiplyAdd(u, a[j][i], y[j]);
    inverseNtt(u);
    add(u, e1[i]);
    for (auto& x : u) x = compress(x, du);
    encode(u, du, c.data() + i * 32 * du);
  }
  Poly v{};
  for (int i = 0; i < k; ++i) multiplyAdd(v, t[i], y[i]);
  inverseNtt(v);
  add(v, e2);
  // Each message bit becomes one coefficient, 0 or 1665, so the two values lie about half of q
  // apart and survive the small noise.
  Poly mu = decode(m.data(), 1);
  for (auto& x : mu) x = decompress(x, 1);
  add(v, mu);
  for (auto& x : v) x = compress(x, dv);
  encode(v, dv, c.data() + c1Size);
  wipe(y);
  wipe(e1);
  wipe(e2);
  wipe(mu);
  wipe(v);
  return c;
}

std::array<std::uint8_t, 32> pkeDecrypt(ByteView privateKey, ByteView c) {
  Poly w{};
  for (int i = 0; i < k; ++i) {
    Poly u = decode(c.data() + i * 32 * du, du);
    for (auto& x : u) x = decompress(x, du);
    ntt(u);
    Poly s = decode12(privateKey.data() + i * polyBytes);
    multiplyAdd(w, s, u);
    wipe(s);
  }
  inverseNtt(w);
  Poly v = decode(c.data() + c1Size, dv);
  for (auto& x : v) x = decompress(x, dv);
  // Subtracting the product from v leaves values near 0 or near 1665, and one-bit compression
  // picks the closer: 833 to 2496 become 1, the rest 0.
  for (std::size_t i = 0; i < 256; ++i) w[i] = compress(csub(v[i] + q - w[i]), 1);
  std::array<std::uint8_t, 32> m{};
  encode(w, 1, m.data());
  wipe(w);
  return m;
}

// The encapsulation key check: every twelve-bit value must already be reduced modulo q.
bool modulusCheck(ByteView publicKey) {
  for (int i = 0; i < k; ++i) {
    const Poly f = decode(publicKey.data() + i * polyBytes, 12);
    for (std::uint16_t c : f)
      if (c >= q) return false;
  }
  return true;
}

void randomBytes(std::span<std::uint8_t> out) {
  if (RAND_bytes(out.data(), static_cast<int>(out.size())) != 1)
    throw CryptoError("the system's random source failed");
}

}  // namespace

MlKem768::PrivateKey::PrivateKey(Bytes bytes) : bytes_(std::move(bytes)) {}
MlKem768::PrivateKey::PrivateKey(const PrivateKey&) = default;
MlKem768::PrivateKey& MlKem768::PrivateKey::operator=(const PrivateKey& other) {
  if (this != &other) {
    // The old key is cleared before the assignment can release its buffer. Without the
    // self-assignment test this would wipe the very bytes about to be copied.
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_ = other.bytes_;
  }
  return *this;
}
MlKem768::PrivateKey::PrivateKey(PrivateKey&&) noexcept = default;
MlKem768::PrivateKey& MlKem768::PrivateKey::operator=(PrivateKey&& other) noexcept {
  if (this != &other) {
    OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_ = std::move(other.bytes_);
  }
  return *this;
}
MlKem768::PrivateKey::~PrivateKey() { OPENSSL_cleanse(bytes_.data(), bytes_.size()); }

MlKem768::PrivateKey MlKem768::PrivateKey::generate() {
  std::array<std::uint8_t, keySeedSize> seed{};
  randomBytes(seed);
  PrivateKey key = fromSeed(seed);
  OPENSSL_cleanse(seed.data(), seed.size());
  return key;
}

MlKem768::PrivateKey MlKem768::PrivateKey::fromSeed(ByteView seed) {
  if (seed.size() != keySeedSize) throw CryptoError("ML-KEM-768: a key seed must be 64 bytes");
  PkeKeys pke = pkeKeyGen(seed.first(32));
  const auto h = detail::sha3_256({pke.publicKey});
  Bytes dk;
  // Reserving the full size keeps the inserts from reallocating, which would leave an uncleared
  // copy of the private part in freed memory.
  dk.reserve(privateKeySize);
  dk.insert(dk.end(), pke.privateKey.begin(), pke.privateKey.end());
  dk.insert(dk.end(), pke.publicKey.begin(), pke.publicKey.end());
  dk.insert(dk.end(), h.begin(), h.end());
  // The second half of the seed goes in last; decapsulate uses it to derive the secret for a
  // rejected ciphertext.
  dk.insert(dk.end(), seed.begin() + 32, seed.end());
  OPENSSL_cleanse(pke.privateKey.data(), pke.privateKey.size());
  return PrivateKey(std::move(dk));
}

MlKem768::PrivateKey MlKem768::PrivateKey::fromBytes(ByteView bytes) {
  if (bytes.size() != privateKeySize) throw CryptoError("ML-KEM-768: a decapsulation key must be 2400 bytes");
  // The size test above makes these fixed offsets valid. The stored hash must match the embedded
  // public key, since decapsulate feeds it into the secret without computing it again.
  const auto h = detail::sha3_256({bytes.subspan(pkePrivateSize, pkePublicSize)});
  if (CRYPTO_memcmp(h.data(), bytes.data() + pkePrivateSize + pkePublicSize, h.size()) != 0)
    throw CryptoError("ML-KEM-768: the decapsulation key fails its hash check");
  return PrivateKey(Bytes(bytes.begin(), bytes.end()));
}

Bytes MlKem768::PrivateKey::publicKey() const {
  return Bytes(bytes_.begin() + pkePrivateSize, bytes_.begin() + pkePrivateSize + pkePublicSize);
}

Bytes MlKem768::PrivateKey::decapsulate(ByteView ciphertext) const {
  if (ciphertext.size() != ciphertextSize) throw CryptoError("ML-KEM-768: a ciphertext must be 1088 bytes");
  const ByteView dk(bytes_);
  const ByteView pkePrivate = dk.first(pkePrivateSize);
  const ByteView ek = dk.subspan(pkePrivateSize, pkePublicSize);
  const ByteView h = dk.subspan(pkePrivateSize + pkePublicSize, 32);
  const ByteView z = dk.subspan(pkePrivateSize + pkePublicSize + 32, 32);

  auto m = pkeDecrypt(pkePrivate, ciphertext);
  auto kr = detail::sha3_512({m, h});
  std::array<std::uint8_t, 32> rejected{};
  // Computed for every ciphertext, so the amount of work does not tell whether the ciphertext was
  // accepted.
  detail::shake256({z, ciphertext}, rejected);
  const Bytes again = pkeEncrypt(ek, m, ByteView(kr).subspan(32, 32));

  // Re-encryption check and selection without a branch on the outcome.
  std::uint32_t diff = 0;
  for (std::size_t i = 0; i < ciphertextSize; ++i) diff |= std::uint32_t{ciphertext[i]} ^ again[i];
  // diff stays within 0 to 255. Zero wraps to 0xffffffff, whose shifted low byte is 0xff; 1 to 255
  // become 0 to 254, which shift to 0 and select the rejected value.
  const std::uint8_t keep = static_cast<std::uint8_t>((diff - 1) >> 8);  // 0xff when equal
  Bytes secret(sharedSecretSize);
  for (std::size_t i = 0; i < sharedSecretSize; ++i)
    secret[i] = static_cast<std::uint8_t>((kr[i] & keep) | (rejected[i] & ~keep));
  wipe(m);
  wipe(kr);
  wipe(rejected);
  return secret;
}

MlKem768::Encapsulation MlKem768::encapsulate(ByteView publicKey) {
  std::array<std::uint8_t, encapsulationSeedSize> m{};
  randomBytes(m);
  Encapsulation result = encapsulate(publicKey, m);
  OPENSSL_cleanse(m.data(), m.size());
  return result;
}

MlKem768::Encapsulation MlKem768::encapsulate(ByteView publicKey, ByteView seed) {
  if (seed.size() != encapsulationSeedSize) throw CryptoError("ML-KEM-768: an encapsulation seed must be 32 bytes");
  if (publicKey.size() != publicKeySize) throw CryptoError("ML-KEM-768: an encapsulation key must be 1184 bytes");
  // Must follow the size test, because the check reads all three packed polynomials by offset.
  if (!modulusCheck(publicKey)) throw CryptoError("ML-KEM-768: the encapsulation key is not reduced modulo q");
  const auto h = detail::sha3_256({publicKey});
  // The first 32 bytes become the shared secret and the last 32 the encryption randomness;
  // decapsulate splits its hash the same way.
  auto kr = detail::sha3_512({seed, h});
  Encapsulation result{pkeEncrypt(publicKey, seed, ByteView(kr).subspan(32, 32)),
                       Bytes(kr.begin(), kr.begin() + 32)};
  wipe(kr);
  return result;
}

}  // namespace wren
