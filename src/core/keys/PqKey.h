#pragma once
// The post-quantum preshared key: when a tunnel key is registered, the device may send a fresh
// ML-KEM-768 public key, and the service then delivers the tunnel's preshared key encapsulated to it
// (a ciphertext, a salt and the key wrapped with a key derived from the encapsulated secret). The
// pair lives in memory for one exchange only and is never stored.

#include <memory>
#include <string>
#include <string_view>

#include "core/api/ApiError.h"
#include "core/records/DeviceProfile.h"
#include "core/records/JSONValue.h"
#include "platform/crypto/MlKem768.h"

namespace wren {

struct PqKey {
  /// The algorithm name sent with the public key.
  static constexpr std::string_view alg = "ML-KEM-768";

  /// One key pair, made per request; shared by reference for the length of that exchange.
  class Pair {
   public:
    explicit Pair(MlKem768::PrivateKey privateKey);
    /// Standard base64 of the 1184-byte encapsulation key.
    const std::string publicKeyBase64;
    const MlKem768::PrivateKey privateKey;
  };

  /// A new pair; null when key generation fails (the request then goes without a post-quantum key).
  static std::shared_ptr<const Pair> fresh();

  /// The request member sent under the body key "pq_kem": {"alg": "ML-KEM-768", "pk": <base64>}.
  static JSONValue request(const Pair& pair);

  /// The preshared key (standard base64 of 32 bytes) from the service's answer (its ciphertext,
  /// salt and wrapped key, each standard base64; `alg` is not examined) and the tunnel public key
  /// text that the same call registered. Throws ApiError "pq_failed" for a field that does not
  /// decode or a salt or wrapped key that is not 32 bytes, and CryptoError, unchanged, when
  /// decapsulation refuses the ciphertext, which happens only for a ciphertext of the wrong size. A
  /// damaged ciphertext of the right size opens to an unrelated key rather than an error: the answer
  /// carries nothing to check it against.
  static std::string unwrap(const DeviceProfile::PqPsk& answer, std::string_view devicePublicKey, const Pair& pair);

  /// The profile with its preshared key opened from its post-quantum answer: unchanged when it holds
  /// no answer (with or without a pair); otherwise `presharedKey` set to the unwrapped key and
  /// `pqPsk` removed, every other field kept. Throws ApiError "pq_failed" when an answer came but no
  /// pair was sent, and whatever `unwrap` throws; no partial profile escapes.
  static DeviceProfile resolve(const DeviceProfile& profile, std::string_view devicePublicKey, const Pair* pair);

  /// The error of an answer that arrived although no pair was sent.
  static ApiError notAskedError();
  /// The error of an answer that cannot be opened.
  static ApiError openError();
};

}  // namespace wren
