#pragma once
// ML-KEM-768 (FIPS 203): key generation, encapsulation and decapsulation.
//
// The seeded forms are deterministic and exist so that the scheme can be checked byte for byte
// against another implementation; everything else draws its randomness from the system's secure
// random source.

#include <cstddef>

#include "platform/bytes/Bytes.h"

namespace wren {

class MlKem768 {
 public:
  static constexpr std::size_t publicKeySize = 1184;   ///< encapsulation key
  static constexpr std::size_t privateKeySize = 2400;  ///< decapsulation key
  static constexpr std::size_t ciphertextSize = 1088;
  static constexpr std::size_t sharedSecretSize = 32;
  static constexpr std::size_t keySeedSize = 64;            ///< d followed by z
  static constexpr std::size_t encapsulationSeedSize = 32;  ///< m

  /// A decapsulation key. Its bytes are wiped when it is destroyed.
  class PrivateKey {
   public:
    /// A fresh key pair.
    static PrivateKey generate();
    /// The key pair that the 64-byte seed (d, then z) determines. Throws CryptoError for another size.
    static PrivateKey fromSeed(ByteView seed);
    /// A stored 2400-byte decapsulation key, after the checks FIPS 203 asks of one (its size and the
    /// hash of the encapsulation key it carries). Throws CryptoError.
    static PrivateKey fromBytes(ByteView bytes);

    PrivateKey(const PrivateKey&);
    PrivateKey& operator=(const PrivateKey&);
    PrivateKey(PrivateKey&&) noexcept;
    PrivateKey& operator=(PrivateKey&&) noexcept;
    ~PrivateKey();

    /// The 2400-byte decapsulation key.
    ByteView bytes() const { return bytes_; }
    /// The 1184-byte encapsulation key that goes with it.
    Bytes publicKey() const;
    /// The 32-byte shared secret of a ciphertext. Throws CryptoError only when the ciphertext is not
    /// 1088 bytes: a damaged ciphertext of the right size yields an unrelated secret instead (implicit
    /// rejection), so a mismatch shows up later, where the secret is used.
    Bytes decapsulate(ByteView ciphertext) const;

   private:
    explicit PrivateKey(Bytes bytes);
    Bytes bytes_;
  };

  struct Encapsulation {
    Bytes ciphertext;    ///< 1088 bytes, for the key's holder
    Bytes sharedSecret;  ///< 32 bytes
  };

  /// Encapsulates a fresh secret to an encapsulation key. Throws CryptoError when the key is not
  /// 1184 bytes or one of its coefficients is not reduced modulo q.
  static Encapsulation encapsulate(ByteView publicKey);
  /// The same with the 32-byte message m given. Throws CryptoError as above or for another seed size.
  static Encapsulation encapsulate(ByteView publicKey, ByteView seed);
};

}  // namespace wren
