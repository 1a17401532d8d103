#pragma once
// AES-256-GCM sealing and opening. A sealed box is the ciphertext followed by the 16-byte tag.

#include <cstddef>
#include <optional>

#include "platform/bytes/Bytes.h"

namespace wren {

struct AesGcm {
  static constexpr std::size_t keySize = 32;
  static constexpr std::size_t nonceSize = 12;  ///< the usual nonce; other non-empty lengths work too
  static constexpr std::size_t tagSize = 16;

  /// Ciphertext followed by the tag. Throws CryptoError for a key that is not 32 bytes or an empty
  /// nonce. The caller must never use a nonce twice under one key.
  static Bytes seal(ByteView key, ByteView nonce, ByteView plaintext, ByteView aad = {});
  /// The plaintext, or nothing when the box is shorter than a tag or the tag does not verify.
  /// Throws CryptoError only for a key or nonce of the wrong size.
  static std::optional<Bytes> open(ByteView key, ByteView nonce, ByteView sealed, ByteView aad = {});
};

}  // namespace wren
