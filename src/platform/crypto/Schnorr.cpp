/*
 * Derives x-only public keys and makes BIP-340 signatures on top of the secp256k1 integer and
 * point arithmetic. Secrets are parsed into limbs and range-checked before any multiplication.
 * Signing then derives a nonce from secret, aux, public key and message, and joins the nonce
 * point's x to the response s.
 */
#include "platform/crypto/Schnorr.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include "platform/crypto/CryptoError.h"
#include "platform/crypto/Secp256k1_p.h"

namespace wren {
namespace {

using namespace secp256k1;

bool validSecret(const Limbs& d) { return !d.isZero() && cmp(d, n()) < 0; }
bool oddY(const Affine& point) { return point.y[0] & 1; }

}  // namespace

Bytes Schnorr::newSecret() {
  Bytes secret(32);
  for (;;) {
    // Out-of-range draws are discarded rather than reduced modulo n, which keeps the secrets
    // uniform. Fewer than one draw in 2^127 is expected to repeat.
    if (RAND_priv_bytes(secret.data(), static_cast<int>(secret.size())) != 1)
      throw CryptoError("no randomness for a secp256k1 secret");
    if (validSecret(fromBytes(secret))) return secret;
  }
}

std::optional<Bytes> Schnorr::publicKey(ByteView secret) {
  if (secret.size() != 32) return std::nullopt;
  const Limbs d = fromBytes(secret);
  if (!validSecret(d)) return std::nullopt;
  const auto point = mulG(d);
  if (!point) return std::nullopt;
  return toBytes(point->x);
}

std::optional<Bytes> Schnorr::sign(ByteView secret, ByteView message, ByteView aux) {
  if (secret.size() != 32 || message.size() != 32 || aux.size() != 32) return std::nullopt;
  const Limbs d0 = fromBytes(secret);
  if (!validSecret(d0)) return std::nullopt;
  const auto P = mulG(d0);
  if (!P) return std::nullopt;
  // An x-only key stands for the point with even y. Since (n-d)·G is the negative of d·G, with the
  // same x, an odd y is corrected by negating the secret.
  const Limbs d = oddY(*P) ? sub(n(), d0) : d0;
  const Bytes px = toBytes(P->x);

  Bytes t = toBytes(d);
  const auto auxHash = taggedHash("BIP0340/aux", {aux});
  for (std::size_t i = 0; i < t.size(); ++i) t[i] ^= auxHash[i];
  auto rand = taggedHash("BIP0340/nonce", {t, px, message});
  OPENSSL_cleanse(t.data(), t.size());
  const Limbs k0 = reduce(fromBytes(rand), cN(), n());
  OPENSSL_cleanse(rand.data(), rand.size());
  if (k0.isZero()) return std::nullopt;
  const auto R = mulG(k0);
  if (!R) return std::nullopt;
  // The signature carries only R's x, so the nonce gets the same even-y correction as the secret.
  const Limbs k = oddY(*R) ? sub(n(), k0) : k0;
  const Bytes rx = toBytes(R->x);

  const Limbs e = reduce(fromBytes(taggedHash("BIP0340/challenge", {rx, px, message})), cN(), n());
  // The product has 8 limbs and the sum 9, within the capacity of 10. Both k and d must be the
  // corrected values, or s would not match the even-y points.
  const Limbs s = reduce(addAny(k, mulAny(e, d)), cN(), n());
  Bytes signature = rx;
  const Bytes sBytes = toBytes(s);
  signature.insert(signature.end(), sBytes.begin(), sBytes.end());
  return signature;
}

digest::Sha256 Schnorr::taggedHash(std::string_view tag, std::initializer_list<ByteView> parts) {
  const auto tagHash = digest::sha256(asBytes(tag));
  // The tag hash goes in twice, 64 bytes or one SHA-256 block. Parts follow without length marks,
  // so their boundaries are not part of the hash.
  Bytes data(tagHash.begin(), tagHash.end());
  data.insert(data.end(), tagHash.begin(), tagHash.end());
  for (ByteView part : parts) data.insert(data.end(), part.begin(), part.end());
  return digest::sha256(data);
}

}  // namespace wren
