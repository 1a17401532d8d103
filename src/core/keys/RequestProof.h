#pragma once
// The request-proof key: one P-256 signing key per device, kept in the keychain item
// "request_proof_key" and never handed out. Its public half is registered with the service (the
// `proof_key` member of the sign-in and device-code bodies); afterwards each authenticated request
// carries three headers that prove it comes from this device: the time, a fresh nonce and an ECDSA
// signature over a canonical text of the request.
//
// The key is made at first use, found again on later runs, and removed only by `reset` (and by the
// keychain's erase). One process-wide lock serialises every find, create and delete, so threads that
// ask at first use at once make one key; the keychain's inter-process lock does the same across the
// app and the provider.

#include <array>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

#include "platform/bytes/Bytes.h"

namespace wren {
class Keychain;
class P256SigningKey;
struct Environment;
}  // namespace wren

namespace wren::RequestProof {

/// The body member that carries the base64 public key in the sign-in and device-code link bodies.
inline constexpr std::string_view bodyMember = "proof_key";

/// The DER prefix of a P-256 SubjectPublicKeyInfo (id-ecPublicKey, prime256v1, RFC 5480) before the
/// 65-byte uncompressed point.
inline constexpr std::array<std::uint8_t, 26> p256SPKIHeader = {
    0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
    0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};

/// The proof of one request.
struct Headers {
  std::string time;       ///< whole Unix seconds of the signing, decimal
  std::string nonce;      ///< 24 random bytes, base64url without padding (32 characters)
  std::string signature;  ///< the DER ECDSA signature, base64url without padding

  /// X-Wren-Proof-Time, X-Wren-Proof-Nonce and X-Wren-Proof-Signature to their values.
  std::map<std::string, std::string> asDictionary() const;
  friend bool operator==(const Headers&, const Headers&) = default;
};

/// Why no proof could be made.
class ProofError : public std::exception {
 public:
  enum class Kind {
    signingFailed,   ///< the crypto layer refused to sign; `text` says why ("unknown" without a reason)
    keyUnavailable,  ///< the key could not be found, made, stored or exported
  };
  static ProofError signingFailed(std::string text);
  static ProofError keyUnavailable();
  /// The key could not be kept because the keychain has nowhere to keep it: the text names the
  /// cause (`Keychain::storageProblem`), for the user and the log.
  static ProofError keyUnavailable(const std::string& cause);

  Kind kind() const { return kind_; }
  const std::string& text() const { return text_; }
  const char* what() const noexcept override { return text_.c_str(); }
  friend bool operator==(const ProofError& a, const ProofError& b) { return a.kind_ == b.kind_ && a.text_ == b.text_; }

 private:
  ProofError(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
  Kind kind_;
  std::string text_;
};

/// The process-wide lock around every find, create and delete of the key. Code that carries those
/// steps itself takes it too. Never held while signing.
std::mutex& lock();

/// Signs one request: the canonical text of `method`, `path`, the body (empty when there is none),
/// the environment's wall time and a nonce drawn from its randomness. Makes the key first when it is
/// missing and `createIfMissing` holds. Synchronous and may block on the keychain (a Secret Service
/// call is bounded by the keychain's own limit): from asynchronous code, run it through `offload`.
/// Throws ProofError.
Headers sign(Keychain& keychain, const Environment& env, std::string_view method, std::string_view path,
             ByteView body, bool createIfMissing = true);

/// ECDSA P-256 with SHA-256 over `message`, the DER signature as bytes. Never makes the key: without
/// one it throws ProofError::keyUnavailable and leaves none behind.
Bytes signRaw(ByteView message, Keychain& keychain);

/// Standard base64 (padded, 124 characters) of the key's DER SubjectPublicKeyInfo; makes the key when
/// it is missing. Throws ProofError::keyUnavailable.
std::string publicKey(Keychain& keychain);
/// The same SubjectPublicKeyInfo as 91 bytes.
Bytes publicKeyDER(Keychain& keychain);

/// The key, found or made as `publicKeyDER` does, held to sign several messages without going back to
/// the keychain: find it through `offload`, then sign on any thread. It stays in this process.
class Signer {
 public:
  /// The same SubjectPublicKeyInfo as `publicKeyDER`.
  Bytes publicKeyDER() const;
  /// As `signRaw`, with the key held.
  Bytes signRaw(ByteView message) const;

 private:
  friend Signer signer(Keychain& keychain);
  explicit Signer(std::shared_ptr<const P256SigningKey> key) : key_(std::move(key)) {}
  std::shared_ptr<const P256SigningKey> key_;
};
/// Finds or makes the key. Synchronous and may block on the keychain. Throws ProofError::keyUnavailable.
Signer signer(Keychain& keychain);

/// Deletes the key; the next use makes a fresh one. Deleting a missing key is no failure.
void reset(Keychain& keychain);

/// `p256SPKIHeader` followed by the 65-byte uncompressed point (0x04, X, Y).
Bytes spki(ByteView x963);
/// Standard base64 with "+" as "-", "/" as "_" and no "=".
std::string base64url(ByteView bytes);
/// The 32-byte SHA-256 digest.
Bytes sha256(ByteView bytes);
/// The UTF-8 text that is signed: the method in upper case, the path as given, base64url of the
/// body's SHA-256, the time and the nonce, joined by single line feeds, none after the last.
Bytes canonical(std::string_view method, std::string_view path, ByteView body, std::string_view time,
                std::string_view nonce);

}  // namespace wren::RequestProof
