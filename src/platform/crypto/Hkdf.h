#pragma once
// HKDF (RFC 5869) over SHA-256.

#include <cstddef>

#include "platform/bytes/Bytes.h"

namespace wren {

struct Hkdf {
  /// Extract-then-expand: `length` bytes (1 to 8160) from the input key material, an optional salt
  /// (empty means a string of zeros, as the RFC says) and the context info. Throws CryptoError.
  static Bytes sha256(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length);
};

}  // namespace wren
