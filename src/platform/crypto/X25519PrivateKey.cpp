/*
 * Wraps an OpenSSL X25519 key: generation, raw import and export, and key agreement. Both ways of
 * creating a key end in the private constructor, which takes over the handle that the other
 * methods read. Agreement builds a temporary handle for the peer's key and derives from the pair.
 * Failures throw CryptoError.
 */
#include "platform/crypto/X25519PrivateKey.h"

#include <openssl/evp.h>

#include "platform/crypto/CryptoError.h"

namespace wren {

X25519PrivateKey::X25519PrivateKey(detail::EvpKey key) : key_(std::move(key)) {}
X25519PrivateKey::~X25519PrivateKey() = default;

X25519PrivateKey X25519PrivateKey::generate() {
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new_id(EVP_PKEY_X25519, nullptr), &EVP_PKEY_CTX_free);
  // Stays null until key generation succeeds; the raw pointer then passes straight to EvpKey,
  // which owns it.
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &key) != 1)
    throw CryptoError("X25519 key generation failed");
  return X25519PrivateKey(detail::EvpKey(key));
}

X25519PrivateKey X25519PrivateKey::fromRaw(ByteView scalar) {
  // Length is the only check on the scalar made here. X25519 takes any 32 bytes as a private key,
  // so there is no range test like the one for P-256.
  if (scalar.size() != keySize) throw CryptoError("X25519: a private key must be 32 bytes");
  detail::EvpKey key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, scalar.data(), scalar.size()));
  if (!key) throw CryptoError("X25519: the private key is refused");
  return X25519PrivateKey(std::move(key));
}

Bytes X25519PrivateKey::rawRepresentation() const {
  Bytes out(keySize);
  // Goes in as the buffer's capacity and comes back as the number of bytes written, which is why
  // it is compared again after the call.
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_private_key(key_.get(), out.data(), &len) != 1 || len != keySize)
    throw CryptoError("X25519: the private key cannot be exported");
  return out;
}

Bytes X25519PrivateKey::publicKey() const {
  Bytes out(keySize);
  std::size_t len = out.size();
  if (EVP_PKEY_get_raw_public_key(key_.get(), out.data(), &len) != 1 || len != keySize)
    throw CryptoError("X25519: the public key cannot be exported");
  return out;
}

Bytes X25519PrivateKey::sharedSecret(ByteView peerPublicKey) const {
  if (peerPublicKey.size() != keySize) throw CryptoError("X25519: a public key must be 32 bytes");
  detail::EvpKey peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, peerPublicKey.data(),
                                                  peerPublicKey.size()));
  if (!peer) throw CryptoError("X25519: the public key is refused");
  // The context is bound to this object's private key. Derivation must be initialised before the
  // peer is set, and the peer set before the secret is derived; the chain of tests below keeps
  // that order.
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
      EVP_PKEY_CTX_new(key_.get(), nullptr), &EVP_PKEY_CTX_free);
  Bytes out(keySize);
  std::size_t len = out.size();
  // OpenSSL refuses a derivation that ends in the all-zero secret (a low-order peer point).
  if (!ctx || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer.get()) != 1 ||
      EVP_PKEY_derive(ctx.get(), out.data(), &len) != 1 || len != keySize)
    throw CryptoError("X25519: key agreement failed");
  // This is the raw X25519 output, with no hash or key derivation applied.
  return out;
}

}  // namespace wren
