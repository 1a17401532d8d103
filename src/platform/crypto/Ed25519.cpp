/*
 * Wraps OpenSSL's EVP calls for Ed25519. Verification turns a failure at any step into false,
 * while signing and public key derivation share a helper that makes an owned key from a seed, and
 * throw CryptoError when a step fails. Keys and contexts are built per call and freed by their
 * smart pointers on every path.
 */
#include "platform/crypto/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/crypto/CryptoError.h"
#include "platform/crypto/EvpKey.h"

namespace wren {

bool Ed25519::verify(ByteView publicKey, ByteView message, ByteView signature) {
  if (publicKey.size() != publicKeySize || signature.size() != signatureSize) return false;
  detail::EvpKey key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Ed25519 hashes internally, so the digest argument has to stay null.
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  // An empty view may carry a null data pointer; this byte gives OpenSSL a real address to go with
  // length zero.
  static const std::uint8_t none = 0;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          message.empty() ? &none : message.data(), message.size()) == 1;
}

namespace {

detail::EvpKey privateKey(ByteView seed) {
  if (seed.size() != Ed25519::seedSize) throw CryptoError("Ed25519: the seed must be 32 bytes");
  detail::EvpKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size()));
  if (!key) throw CryptoError("Ed25519: bad seed");
  return key;
}

}  // namespace

Bytes Ed25519::sign(ByteView seed, ByteView message) {
  auto key = privateKey(seed);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  Bytes out(signatureSize);
  std::size_t size = out.size();
  static const std::uint8_t none = 0;
  // size goes in as the buffer's capacity and comes back as the bytes written, so the last test
  // catches a short signature.
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), out.data(), &size, message.empty() ? &none : message.data(), message.size()) != 1 ||
      size != signatureSize)
    throw CryptoError("Ed25519: signing failed");
  return out;
}

Bytes Ed25519::publicKeyOf(ByteView seed) {
  auto key = privateKey(seed);
  Bytes out(publicKeySize);
  std::size_t size = out.size();
  if (EVP_PKEY_get_raw_public_key(key.get(), out.data(), &size) != 1 || size != publicKeySize)
    throw CryptoError("Ed25519: no public key");
  return out;
}

}  // namespace wren
