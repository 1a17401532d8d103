#pragma once
// BIP-340 Schnorr signing over secp256k1, with its own 256-bit integer, field and point arithmetic.
// Signing only: nothing here verifies a signature. Every byte string is big-endian as in BIP-340:
// secrets, messages, aux inputs and x-only public keys are 32 bytes, signatures 64.
//
// The arithmetic is not constant-time. Its one caller signs with throw-away keys made per request.

#include <initializer_list>
#include <optional>
#include <string_view>

#include "platform/bytes/Bytes.h"

namespace wren {

struct Schnorr {
  /// 32 bytes from the system's secure random source that, read as a big-endian number d, satisfy
  /// 1 <= d < n (drawn again until they do). Throws `CryptoError` only when no randomness is available.
  static Bytes newSecret();

  /// The x-only public key bytes(x(d·G)); nothing when the secret is not 32 bytes, is zero or is not
  /// below the group order n. Any thread.
  static std::optional<Bytes> publicKey(ByteView secret);

  /// BIP-340's default signing of a 32-byte message with 32 bytes of auxiliary randomness: 64 bytes.
  /// Nothing when an input is not 32 bytes, the secret is zero or not below n, or the nonce is zero.
  /// The signature is not verified after signing. Any thread.
  static std::optional<Bytes> sign(ByteView secret, ByteView message, ByteView aux);

  /// SHA-256(SHA-256(tag) ‖ SHA-256(tag) ‖ parts in order), the tag hashed as its UTF-8 bytes.
  static digest::Sha256 taggedHash(std::string_view tag, std::initializer_list<ByteView> parts);
};

}  // namespace wren
