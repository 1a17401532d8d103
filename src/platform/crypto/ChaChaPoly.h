#pragma once
// ChaCha20-Poly1305 (RFC 8439) sealing and opening. A sealed box is the ciphertext followed by the
// 16-byte tag.

#include <cstddef>
#include <optional>

#include "platform/bytes/Bytes.h"

namespace wren {

struct ChaChaPoly {
  static constexpr std::size_t keySize = 32;
  static constexpr std::size_t nonceSize = 12;
  static constexpr std::size_t tagSize = 16;

  /// Ciphertext followed by the tag. Throws CryptoError for a key that is not 32 bytes or a nonce
  /// that is not 12 bytes.
  static Bytes seal(ByteView key, ByteView nonce, ByteView plaintext, ByteView aad = {});
  /// The plaintext, or nothing when the box is shorter than a tag or the tag does not verify.
  static std::optional<Bytes> open(ByteView key, ByteView nonce, ByteView sealed, ByteView aad = {});
};

}  // namespace wren
