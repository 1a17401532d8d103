#pragma once
// ML-DSA-65 (FIPS 204) signature verification, pure form with an empty context.

#include <cstddef>

#include "platform/bytes/Bytes.h"

namespace wren {

struct MlDsa65 {
  static constexpr std::size_t publicKeySize = 1952;
  static constexpr std::size_t signatureSize = 3309;

  /// True when `signature` is a valid ML-DSA-65 signature of `message` under the public key, signed
  /// in the pure form with an empty context string. False, never an exception, for inputs of the
  /// wrong size or a malformed hint. Runs on public data only, so it takes no care over timing.
  static bool verify(ByteView publicKey, ByteView message, ByteView signature);
};

}  // namespace wren
