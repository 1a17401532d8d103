/*
 * Hashes a list of byte views as one message, with a single helper behind both the fixed-size
 * digests and the extendable-output functions. The public functions keep their fetched algorithm
 * in a local static, so the first call pays for the lookup and later ones reuse it.
 */
#include "platform/crypto/Keccak.h"

#include <openssl/evp.h>

#include <memory>
#include <string>

#include "platform/crypto/CryptoError.h"

namespace wren::detail {
namespace {

// Fetched once: an implicit fetch on every call would dominate the lattice code's running time.
const EVP_MD* fetched(const char* name) {
  // This reference is not released: the callers hold it in statics until the process ends.
  EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
  if (!md) throw CryptoError(std::string(name) + " is not available");
  return md;
}

void run(const EVP_MD* md, std::initializer_list<ByteView> parts, std::uint8_t* out, std::size_t size,
         bool xof) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) throw CryptoError("SHA3: init failed");
  for (ByteView part : parts)
    if (!part.empty() && EVP_DigestUpdate(ctx.get(), part.data(), part.size()) != 1)
      throw CryptoError("SHA3: update failed");
  // The fixed-size branch ignores size and writes the whole digest, so out must have room for it.
  const int ok = xof ? EVP_DigestFinalXOF(ctx.get(), out, size) : EVP_DigestFinal_ex(ctx.get(), out, nullptr);
  if (ok != 1) throw CryptoError("SHA3: final failed");
}

}  // namespace

std::array<std::uint8_t, 32> sha3_256(std::initializer_list<ByteView> parts) {
  // If the fetch throws, the static stays uninitialised and the next call tries again.
  static const EVP_MD* md = fetched("SHA3-256");
  std::array<std::uint8_t, 32> out{};
  run(md, parts, out.data(), out.size(), false);
  return out;
}

std::array<std::uint8_t, 64> sha3_512(std::initializer_list<ByteView> parts) {
  static const EVP_MD* md = fetched("SHA3-512");
  std::array<std::uint8_t, 64> out{};
  run(md, parts, out.data(), out.size(), false);
  return out;
}

void shake128(std::initializer_list<ByteView> parts, std::span<std::uint8_t> out) {
  static const EVP_MD* md = fetched("SHAKE128");
  run(md, parts, out.data(), out.size(), true);
}

void shake256(std::initializer_list<ByteView> parts, std::span<std::uint8_t> out) {
  static const EVP_MD* md = fetched("SHAKE256");
  run(md, parts, out.data(), out.size(), true);
}

}  // namespace wren::detail
