/*
 * Computes SHA-256 incrementally over an OpenSSL digest context, and uses that stream to hash a
 * file or its prefix through one fixed buffer. Pieces are fed in order and the digest is taken
 * once at the end, because finishing does not restart the context.
 */
#include "platform/crypto/Sha256Stream.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "platform/crypto/CryptoError.h"

namespace wren {

struct Sha256Stream::Ctx {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md{EVP_MD_CTX_new(), &EVP_MD_CTX_free};
};

Sha256Stream::Sha256Stream() : ctx_(std::make_unique<Ctx>()) {
  if (!ctx_->md || EVP_DigestInit_ex(ctx_->md.get(), EVP_sha256(), nullptr) != 1)
    throw CryptoError("SHA-256: init failed");
}

// Defined here because destroying the unique_ptr needs the complete Ctx, which the header only
// declares.
Sha256Stream::~Sha256Stream() = default;

void Sha256Stream::update(ByteView piece) {
  if (piece.empty()) return;
  if (EVP_DigestUpdate(ctx_->md.get(), piece.data(), piece.size()) != 1) throw CryptoError("SHA-256: update failed");
}

digest::Sha256 Sha256Stream::finish() {
  digest::Sha256 out{};
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx_->md.get(), out.data(), &size) != 1 || size != out.size())
    throw CryptoError("SHA-256: final failed");
  return out;
}

digest::Sha256 Sha256Stream::ofFile(const std::filesystem::path& file, std::optional<std::uint64_t> length) {
  auto fail = [&](int error) {
    throw std::filesystem::filesystem_error("cannot read for its digest", file, std::error_code(error, std::generic_category()));
  };
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) fail(errno);
  // Closes the descriptor on each way out after a successful open, including exceptions from
  // reading or hashing.
  struct Close {
    int fd;
    ~Close() { ::close(fd); }
  } close{fd};
  Sha256Stream hasher;
  std::vector<std::uint8_t> buffer(readSize);
  std::uint64_t left = length.value_or(UINT64_MAX);
  while (left > 0) {
    // Caps the last read at the requested prefix: for 1,500,000 bytes, full reads take 1,048,576
    // and then 451,424.
    std::size_t want = left < buffer.size() ? static_cast<std::size_t>(left) : buffer.size();
    ssize_t n = ::read(fd, buffer.data(), want);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno);
    }
    if (n == 0) break;
    hasher.update(ByteView(buffer.data(), static_cast<std::size_t>(n)));
    // Without a length the count stays at its maximum, and end of file ends the loop.
    if (length) left -= static_cast<std::uint64_t>(n);
  }
  if (length && left > 0) fail(EIO);
  return hasher.finish();
}

}  // namespace wren
