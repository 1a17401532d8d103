#include "platform/crypto/Ed25519.h"

#include <openssl/evp.h>

#include <memory>

#include "platform/crypto/EvpKey.h"

namespace wren {

bool Ed25519::verify(ByteView publicKey, ByteView message, ByteView signature) {
  if (publicKey.size() != publicKeySize || signature.size() != signatureSize) return false;
  detail::EvpKey key(
      EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  if (!key) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  static const std::uint8_t none = 0;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(),
                          message.empty() ? &none : message.data(), message.size()) == 1;
}

}  // namespace wren
