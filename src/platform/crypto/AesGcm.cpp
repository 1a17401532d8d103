/*
 * Binds the shared AEAD routines to AES-256 in GCM mode; the name passed along serves just for
 * error messages, while the cipher argument selects the algorithm.
 */
#include "platform/crypto/AesGcm.h"

#include <openssl/evp.h>

#include "platform/crypto/Aead.h"

namespace wren {

Bytes AesGcm::seal(ByteView key, ByteView nonce, ByteView plaintext, ByteView aad) {
  return detail::aeadSeal(EVP_aes_256_gcm(), "AES-256-GCM", key, nonce, plaintext, aad);
}

std::optional<Bytes> AesGcm::open(ByteView key, ByteView nonce, ByteView sealed, ByteView aad) {
  return detail::aeadOpen(EVP_aes_256_gcm(), "AES-256-GCM", key, nonce, sealed, aad);
}

}  // namespace wren
