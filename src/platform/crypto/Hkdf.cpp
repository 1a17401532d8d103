#include "platform/crypto/Hkdf.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <memory>

#include "platform/crypto/CryptoError.h"

namespace wren {

Bytes Hkdf::sha256(ByteView inputKeyMaterial, ByteView salt, ByteView info, std::size_t length) {
  if (length == 0 || length > 255 * 32) throw CryptoError("HKDF-SHA256: output length out of range");
  std::unique_ptr<EVP_KDF, decltype(&EVP_KDF_free)> kdf(EVP_KDF_fetch(nullptr, "HKDF", nullptr),
                                                        &EVP_KDF_free);
  if (!kdf) throw CryptoError("HKDF is not available");
  std::unique_ptr<EVP_KDF_CTX, decltype(&EVP_KDF_CTX_free)> ctx(EVP_KDF_CTX_new(kdf.get()),
                                                                &EVP_KDF_CTX_free);
  if (!ctx) throw CryptoError("HKDF: out of memory");
  // OpenSSL takes non-const pointers in its parameter records but does not write through them.
  // An empty key or info is passed as a one-byte buffer of length zero: a null pointer is refused.
  static std::uint8_t none = 0;
  auto ptr = [](ByteView v) { return v.empty() ? &none : const_cast<std::uint8_t*>(v.data()); };
  char digestName[] = "SHA256";
  OSSL_PARAM params[5];
  std::size_t n = 0;
  params[n++] = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0);
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, ptr(inputKeyMaterial),
                                                   inputKeyMaterial.size());
  if (!salt.empty())
    params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, ptr(salt), salt.size());
  params[n++] = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, ptr(info), info.size());
  params[n] = OSSL_PARAM_construct_end();
  Bytes out(length);
  if (EVP_KDF_derive(ctx.get(), out.data(), out.size(), params) != 1)
    throw CryptoError("HKDF-SHA256 derivation failed");
  return out;
}

}  // namespace wren
