#pragma once
// ECDSA over P-256 with SHA-256: the request-proof key and its signatures.

#include <cstddef>

#include "platform/bytes/Bytes.h"
#include "platform/crypto/EvpKey.h"

namespace wren {

class P256SigningKey {
 public:
  static constexpr std::size_t privateKeySize = 32;  ///< the raw scalar
  static constexpr std::size_t x963Size = 65;        ///< 0x04, X, Y
  static constexpr std::size_t spkiSize = 91;        ///< DER SubjectPublicKeyInfo

  /// A fresh key from the system's secure random source.
  static P256SigningKey generate();
  /// The key whose 32-byte big-endian scalar is given (as kept in the secret store). Throws
  /// CryptoError for another length, zero, or a scalar not below the group order.
  static P256SigningKey fromRaw(ByteView scalar);

  P256SigningKey(P256SigningKey&&) noexcept = default;
  P256SigningKey& operator=(P256SigningKey&&) noexcept = default;
  ~P256SigningKey();

  /// The 32-byte big-endian scalar.
  Bytes rawRepresentation() const;
  /// The uncompressed public point, 65 bytes.
  Bytes publicKeyX963() const;
  /// The public key as DER SubjectPublicKeyInfo (id-ecPublicKey, prime256v1), 91 bytes.
  Bytes publicKeySpki() const;
  /// ECDSA with SHA-256 over the message; the signature in DER (X9.62) form. Randomised: two
  /// signatures of one message differ. Throws CryptoError.
  Bytes sign(ByteView message) const;

  /// True when `derSignature` is a valid ECDSA/SHA-256 signature of `message` under the P-256 key
  /// given as DER SubjectPublicKeyInfo. False for a key of another kind or any malformed input.
  static bool verify(ByteView spki, ByteView message, ByteView derSignature);

 private:
  explicit P256SigningKey(detail::EvpKey key);
  detail::EvpKey key_;
};

}  // namespace wren
