#pragma once
#include <filesystem>
#include <string>

namespace wren::test {

/// A fresh directory under $TMPDIR (or the given base, e.g. /dev/shm), removed with its contents when
/// the object goes away.
class TempDir {
 public:
  explicit TempDir(const std::filesystem::path& base = {});
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// Path of a fixture under tests/data.
std::filesystem::path dataPath(const std::string& relative);

}  // namespace wren::test
