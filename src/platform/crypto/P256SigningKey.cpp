/*
 * Creates, loads, exports and uses an ECDSA key on P-256 through OpenSSL. A key is either
 * generated or built from a raw scalar, which is wrapped in DER, parsed and range-checked before
 * an object exists. The instance methods then read the one handle, key_, to export or to sign.
 * Verification is static and works from an encoded public key alone; it answers false where the
 * other methods throw CryptoError.
 */
#include "platform/crypto/P256SigningKey.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "platform/crypto/CryptoError.h"

namespace wren {
namespace {

using MdCtx = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// OpenSSL reports this curve as prime256v1, even for a key generated under the name P-256.
bool isP256(const EVP_PKEY* key) {
  if (!EVP_PKEY_is_a(key, "EC")) return false;
  char group[64] = {};
  std::size_t len = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &len) != 1)
    return false;
  return std::string(group, len) == "prime256v1";
}

}  // namespace

P256SigningKey::P256SigningKey(detail::EvpKey key) : key_(std::move(key)) {}
P256SigningKey::~P256SigningKey() = default;

P256SigningKey P256SigningKey::generate() {
  detail::EvpKey key(EVP_EC_gen("P-256"));
  if (!key) throw CryptoError("P-256 key generation failed");
  return P256SigningKey(std::move(key));
}

P256SigningKey P256SigningKey::fromRaw(ByteView scalar) {
  // The DER prefix below has fixed lengths that fit only a 32-byte scalar, so the size is checked
  // before the bytes are joined.
  if (scalar.size() != privateKeySize) throw CryptoError("P-256: a private key must be 32 bytes");
  // An RFC 5915 ECPrivateKey with the named curve and no public key: OpenSSL checks the scalar
  // against the group order and computes the public point itself.
  Bytes der = {0x30, 0x31, 0x02, 0x01, 0x01, 0x04, 0x20};
  der.insert(der.end(), scalar.begin(), scalar.end());
  const std::uint8_t curve[] = {0xa0, 0x0a, 0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07};
  der.insert(der.end(), std::begin(curve), std::end(curve));
  const std::uint8_t* p = der.data();
  detail::EvpKey key(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size())));
  // Wiped ahead of the check, so that a refused key does not leave its scalar in this buffer.
  OPENSSL_cleanse(der.data(), der.size());
  if (!key || !isP256(key.get())) throw CryptoError("P-256: the private key is refused");
  // d2i accepts zero and scalars at or above the order; a signing key must be in [1, n-1].
  BIGNUM* d = nullptr;
  BIGNUM* order = nullptr;
  BN_hex2bn(&order, "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551");
  // The export must come first, because d is null until it succeeds. Zero and n are refused; 1 and
  // n-1 pass.
  const bool inRange = EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) == 1 &&
                       !BN_is_zero(d) && BN_cmp(d, order) < 0;
  BN_clear_free(d);
  BN_free(order);
  if (!inRange) throw CryptoError("P-256: the private key is out of range");
  return P256SigningKey(std::move(key));
}

Bytes P256SigningKey::rawRepresentation() const {
  BIGNUM* d = nullptr;
  if (EVP_PKEY_get_bn_param(key_.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) != 1)
    throw CryptoError("P-256: the private key cannot be exported");
  Bytes out(privateKeySize);
  // Pads on the left to the full width: scalar 1 becomes 31 zero bytes and then 0x01. Without the
  // padding, fromRaw would refuse a scalar with leading zero bytes.
  const int ok = BN_bn2binpad(d, out.data(), static_cast<int>(out.size()));
  BN_clear_free(d);
  if (ok != static_cast<int>(privateKeySize)) throw CryptoError("P-256: the private key cannot be exported");
  return out;
}

Bytes P256SigningKey::publicKeyX963() const {
  Bytes out(x963Size);
  std::size_t len = 0;
  // Only the uncompressed form passes: 1 + 32 + 32 = 65 bytes. A compressed point would have 33.
  if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_ENCODED_PUBLIC_KEY, out.data(),
                                      out.size(), &len) != 1 ||
      len != x963Size || out[0] != 0x04)
    throw CryptoError("P-256: the public key cannot be exported");
  return out;
}

Bytes P256SigningKey::publicKeySpki() const {
  // A null output asks for the length alone. It must match before the second call, which writes
  // without being told the buffer's size.
  const int len = i2d_PUBKEY(key_.get(), nullptr);
  if (len != static_cast<int>(spkiSize)) throw CryptoError("P-256: the public key cannot be exported");
  Bytes out(spkiSize);
  std::uint8_t* p = out.data();
  if (i2d_PUBKEY(key_.get(), &p) != len) throw CryptoError("P-256: the public key cannot be exported");
  return out;
}

Bytes P256SigningKey::sign(ByteView message) const {
  MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::size_t len = 0;
  static const std::uint8_t none = 0;
  const std::uint8_t* data = message.empty() ? &none : message.data();
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_.get()) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, data, message.size()) != 1)
    throw CryptoError("P-256: signing failed");
  // The first call gave an upper bound. The DER integers vary in length, so the second call sets
  // the real size and the buffer is cut to it.
  Bytes out(len);
  if (EVP_DigestSign(ctx.get(), out.data(), &len, data, message.size()) != 1)
    throw CryptoError("P-256: signing failed");
  out.resize(len);
  return out;
}

bool P256SigningKey::verify(ByteView spki, ByteView message, ByteView derSignature) {
  if (spki.empty() || derSignature.empty()) return false;
  const std::uint8_t* p = spki.data();
  detail::EvpKey key(d2i_PUBKEY(nullptr, &p, static_cast<long>(spki.size())));
  // d2i_PUBKEY moves p past what it parsed, so a p short of the end means trailing bytes, which
  // are refused.
  if (!key || p != spki.data() + spki.size() || !isP256(key.get())) return false;
  MdCtx ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  static const std::uint8_t none = 0;
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return false;
  // A mismatch returns 0 and other errors may be negative, so only a result of exactly 1 counts as
  // valid.
  return EVP_DigestVerify(ctx.get(), derSignature.data(), derSignature.size(),
                          message.empty() ? &none : message.data(), message.size()) == 1;
}

}  // namespace wren
