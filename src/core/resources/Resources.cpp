/*
 * Finds the resource folder by trying the environment, the installed layout and the build setting
 * in turn, afresh on each call since nothing is cached.
 */
#include "core/resources/Resources.h"

#include <cstdlib>

namespace wren {

std::optional<std::filesystem::path> Resources::installedBeside(const std::filesystem::path& executable) {
  if (executable.empty()) return std::nullopt;
  // The first parent_path drops the program name, the second its folder: "/usr/bin/wren" leads to
  // "/usr/share/wren".
  const auto dir = executable.parent_path().parent_path() / "share" / "wren";
  std::error_code ec;
  // The i18n folder marks a real installation. The error_code overload turns a failed lookup into
  // false instead of an exception.
  if (!std::filesystem::is_directory(dir / "i18n", ec)) return std::nullopt;
  return dir;
}

std::filesystem::path Resources::directory() {
  // A variable set to the empty text counts as unset.
  if (const char* env = std::getenv("WREN_RESOURCE_DIR"); env && *env) return env;
  std::error_code ec;
  // When the link cannot be read, the path is empty and installedBeside returns nothing, so the
  // search moves on.
  if (auto installed = installedBeside(std::filesystem::read_symlink("/proc/self/exe", ec)); installed && !ec)
    return *installed;
#ifdef WREN_BUILD_RESOURCE_DIR
  return WREN_BUILD_RESOURCE_DIR;
#else
  return {};
#endif
}

std::filesystem::path Resources::path(const std::filesystem::path& relative) {
  auto dir = directory();
  if (dir.empty()) return {};
  return dir / relative;
}

}  // namespace wren
