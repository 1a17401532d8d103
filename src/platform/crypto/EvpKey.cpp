/*
 * Keeps the OpenSSL call out of the header; null is harmless.
 */
#include "platform/crypto/EvpKey.h"

#include <openssl/evp.h>

namespace wren::detail {

void EvpKeyFree::operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }

}  // namespace wren::detail
