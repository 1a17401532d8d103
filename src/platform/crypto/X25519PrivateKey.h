#pragma once
// X25519 key agreement (RFC 7748).

#include <cstddef>

#include "platform/bytes/Bytes.h"
#include "platform/crypto/EvpKey.h"

namespace wren {

class X25519PrivateKey {
 public:
  static constexpr std::size_t keySize = 32;

  /// A fresh key from the system's secure random source.
  static X25519PrivateKey generate();
  /// The key whose raw 32-byte scalar is given. Throws CryptoError for any other length.
  static X25519PrivateKey fromRaw(ByteView scalar);

  X25519PrivateKey(X25519PrivateKey&&) noexcept = default;
  X25519PrivateKey& operator=(X25519PrivateKey&&) noexcept = default;
  ~X25519PrivateKey();

  /// The raw 32-byte scalar.
  Bytes rawRepresentation() const;
  /// The raw 32-byte public key (the u-coordinate).
  Bytes publicKey() const;
  /// The 32-byte shared secret with a peer's raw public key. Throws CryptoError when the peer key is
  /// not 32 bytes or is a low-order point (the shared secret would be all zeros).
  Bytes sharedSecret(ByteView peerPublicKey) const;

 private:
  explicit X25519PrivateKey(detail::EvpKey key);
  detail::EvpKey key_;
};

}  // namespace wren
