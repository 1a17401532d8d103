#pragma once
// SHA-256 over data that arrives in pieces (a file read a megabyte at a time), and the digest of a
// file read that way, so a large file is never held in memory whole.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/bytes/Bytes.h"

namespace wren {

class Sha256Stream {
 public:
  Sha256Stream();
  ~Sha256Stream();
  Sha256Stream(const Sha256Stream&) = delete;
  Sha256Stream& operator=(const Sha256Stream&) = delete;

  void update(ByteView piece);
  /// The digest of everything fed; the stream is spent afterwards.
  digest::Sha256 finish();

  /// Reads at most this much at a time.
  static constexpr std::size_t readSize = 1 << 20;
  /// The digest of the file's first `length` bytes (all of it when none). Throws
  /// std::filesystem::filesystem_error when it cannot be opened or read, or is shorter than `length`.
  static digest::Sha256 ofFile(const std::filesystem::path& file, std::optional<std::uint64_t> length = {});

 private:
  struct Ctx;
  std::unique_ptr<Ctx> ctx_;
};

}  // namespace wren
