#pragma once
// Ed25519 signature verification (RFC 8032).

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
};

}  // namespace wren
