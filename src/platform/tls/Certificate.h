#pragma once
// One X.509 certificate held as DER, and the facts about its public key that trust checks read.

#include "platform/bytes/Bytes.h"

#include <optional>
#include <string_view>
#include <vector>

namespace wren::tls {

class Certificate {
 public:
  enum class KeyType { rsa, ecP256, ecP384, other };
  struct PublicKey {
    KeyType type = KeyType::other;
    int bits = 0;
    Bytes spkiDer;  ///< the DER SubjectPublicKeyInfo
  };

  explicit Certificate(Bytes der) : der_(std::move(der)) {}
  /// Every certificate in a PEM text, in order; nothing readable gives an empty list.
  static std::vector<Certificate> fromPem(std::string_view pem);

  const Bytes& der() const { return der_; }
  /// The key's type, size and SubjectPublicKeyInfo; nothing when the certificate or key cannot be read.
  std::optional<PublicKey> publicKey() const;

  friend bool operator==(const Certificate&, const Certificate&) = default;

 private:
  Bytes der_;
};

}  // namespace wren::tls
