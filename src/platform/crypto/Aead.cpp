/*
 * Encrypts and authenticates messages with a cipher the caller picks, through OpenSSL's EVP
 * interface. Both directions build a fresh context with the same set-up step, which also feeds the
 * associated data. Sealing appends a 16-byte tag to the ciphertext; opening splits it off and has
 * the final step check it. A wrong key size or an empty nonce throws, whereas a sealed message
 * that fails authentication yields nothing.
 */
#include "platform/crypto/Aead.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "platform/crypto/CryptoError.h"

namespace wren::detail {
namespace {

constexpr int tagSize = 16;

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// Both ciphers take their nonce length through the same control (OpenSSL maps the GCM and AEAD
// names to one value), so one set-up serves both.
CipherCtx start(const EVP_CIPHER* cipher, const char* name, ByteView key, ByteView nonce,
                ByteView aad, bool encrypt) {
  if (key.size() != 32) throw CryptoError(std::string(name) + ": the key must be 32 bytes");
  if (nonce.empty()) throw CryptoError(std::string(name) + ": empty nonce");
  CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  // The order matters: cipher first, then the nonce length, then key and nonce, since the length
  // decides how much of the nonce is read. The last -1 keeps the direction already set.
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, nullptr, nullptr, encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_IVLEN, static_cast<int>(nonce.size()),
                          nullptr) != 1 ||
      EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, key.data(), nonce.data(), -1) != 1)
    throw CryptoError(std::string(name) + ": the nonce length is refused");
  int len = 0;
  // A null output marks the input as associated data, which must go in before any text.
  if (!aad.empty() &&
      EVP_CipherUpdate(ctx.get(), nullptr, &len, aad.data(), static_cast<int>(aad.size())) != 1)
    throw CryptoError(std::string(name) + ": associated data refused");
  return ctx;
}

}  // namespace

Bytes aeadSeal(const EVP_CIPHER* cipher, const char* name, ByteView key, ByteView nonce,
               ByteView plaintext, ByteView aad) {
  CipherCtx ctx = start(cipher, name, key, nonce, aad, true);
  // Five bytes of plaintext give 21: ciphertext at 0 to 4, tag from 5.
  Bytes out(plaintext.size() + tagSize);
  int len = 0;
  int total = 0;
  if (!plaintext.empty()) {
    if (EVP_EncryptUpdate(ctx.get(), out.data(), &len, plaintext.data(),
                          static_cast<int>(plaintext.size())) != 1)
      throw CryptoError(std::string(name) + ": encryption failed");
    total = len;
  }
  if (EVP_EncryptFinal_ex(ctx.get(), out.data() + total, &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, tagSize, out.data() + plaintext.size()) != 1)
    throw CryptoError(std::string(name) + ": encryption failed");
  return out;
}

std::optional<Bytes> aeadOpen(const EVP_CIPHER* cipher, const char* name, ByteView key,
                              ByteView nonce, ByteView sealed, ByteView aad) {
  // Checked ahead of the length, so a wrong key throws even when the message is too short.
  if (key.size() != 32) throw CryptoError(std::string(name) + ": the key must be 32 bytes");
  if (sealed.size() < static_cast<std::size_t>(tagSize)) return std::nullopt;
  CipherCtx ctx = start(cipher, name, key, nonce, aad, false);
  const std::size_t textSize = sealed.size() - tagSize;
  Bytes out(textSize);
  int len = 0;
  int total = 0;
  if (textSize > 0) {
    if (EVP_DecryptUpdate(ctx.get(), out.data(), &len, sealed.data(), static_cast<int>(textSize)) != 1)
      return std::nullopt;
    total = len;
  }
  // Copied because the control call takes a non-const pointer.
  Bytes tag(sealed.begin() + static_cast<std::ptrdiff_t>(textSize), sealed.end());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_SET_TAG, tagSize, tag.data()) != 1)
    return std::nullopt;
  std::uint8_t tail[16];
  // The tag is verified here; until then the output is unauthenticated, so a mismatch wipes it. An
  // empty text uses `tail`, as an empty vector may have no buffer.
  if (EVP_DecryptFinal_ex(ctx.get(), textSize > 0 ? out.data() + total : tail, &len) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

}  // namespace wren::detail
