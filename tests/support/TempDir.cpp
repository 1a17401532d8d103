/*
 * Makes uniquely named test directories that are deleted with their owner, and locates fixtures.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace wren::test {

TempDir::TempDir(const std::filesystem::path& base) {
  auto root = base.empty() ? std::filesystem::temp_directory_path() : base;
  // mkdtemp overwrites the six X's in place, so pattern then holds the real name.
  std::string pattern = (root / "wren-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed under " + root.string());
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error_code, a failed removal does not throw.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path dataPath(const std::string& relative) {
  return std::filesystem::path(WREN_TEST_DATA_DIR) / relative;
}

}  // namespace wren::test
