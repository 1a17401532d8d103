#pragma once
// Shared body of the two AEAD wrappers (internal to the crypto folder).

#include <optional>

#include "platform/bytes/Bytes.h"

typedef struct evp_cipher_st EVP_CIPHER;

namespace wren::detail {

Bytes aeadSeal(const EVP_CIPHER* cipher, const char* name, ByteView key, ByteView nonce,
               ByteView plaintext, ByteView aad);
std::optional<Bytes> aeadOpen(const EVP_CIPHER* cipher, const char* name, ByteView key,
                              ByteView nonce, ByteView sealed, ByteView aad);

}  // namespace wren::detail
