#pragma once
// Ed25519 signatures (RFC 8032): verification, and signing for the tools and tests that make
// signed files.

#include <cstddef>

#include "platform/bytes/Bytes.h"

namespace wren {

struct Ed25519 {
  static constexpr std::size_t publicKeySize = 32;
  static constexpr std::size_t signatureSize = 64;

  /// True when `signature` is a valid Ed25519 signature of `message` under the raw public key.
  /// False, never an exception, for a key that is not 32 bytes or not a curve point and for a
  /// signature that is not 64 bytes.
  static bool verify(ByteView publicKey, ByteView message, ByteView signature);

  static constexpr std::size_t seedSize = 32;
  /// The signature of `message` under the 32-byte private seed; throws CryptoError for a seed of
  /// another size.
  static Bytes sign(ByteView seed, ByteView message);
  /// The raw public key of a 32-byte private seed; throws CryptoError for a seed of another size.
  static Bytes publicKeyOf(ByteView seed);
};

}  // namespace wren
