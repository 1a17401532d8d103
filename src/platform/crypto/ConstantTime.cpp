/*
 * Compares the lengths openly, then hands equally long, non-empty views to OpenSSL's fixed-time
 * comparison.
 */
#include "platform/crypto/ConstantTime.h"

#include <openssl/crypto.h>

namespace wren {

bool constantTimeEqual(ByteView a, ByteView b) {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace wren
