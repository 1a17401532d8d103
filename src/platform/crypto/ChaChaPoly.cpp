/*
 * Refuses a nonce of the wrong length, then passes sealing and opening on to the shared AEAD
 * helpers with OpenSSL's ChaCha20-Poly1305 cipher.
 */
#include "platform/crypto/ChaChaPoly.h"

#include <openssl/evp.h>

#include <string>

#include "platform/crypto/Aead.h"
#include "platform/crypto/CryptoError.h"

namespace wren {

Bytes ChaChaPoly::seal(ByteView key, ByteView nonce, ByteView plaintext, ByteView aad) {
  // Tested first, so a wrong nonce throws before the key or plaintext is touched.
  if (nonce.size() != nonceSize) throw CryptoError("ChaCha20-Poly1305: the nonce must be 12 bytes");
  return detail::aeadSeal(EVP_chacha20_poly1305(), "ChaCha20-Poly1305", key, nonce, plaintext, aad);
}

std::optional<Bytes> ChaChaPoly::open(ByteView key, ByteView nonce, ByteView sealed, ByteView aad) {
  if (nonce.size() != nonceSize) throw CryptoError("ChaCha20-Poly1305: the nonce must be 12 bytes");
  return detail::aeadOpen(EVP_chacha20_poly1305(), "ChaCha20-Poly1305", key, nonce, sealed, aad);
}

}  // namespace wren
