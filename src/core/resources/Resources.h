#pragma once
// Where the application's resources (string tables, icons, flags, geography, fonts) live. The
// composition root names the directory once at start-up; tests point it at the source tree.

#include <filesystem>

namespace wren {

class Resources {
 public:
  /// Sets the resource directory. Call before the first read of any resource-backed table: the
  /// tables load once per process and never reload. Any thread.
  static void setDirectory(std::filesystem::path directory);
  /// The directory set, else the value of the environment variable WREN_RESOURCE_DIR, else empty (every
  /// resource then reads as missing and its fallback applies).
  static std::filesystem::path directory();
  /// `relative` under the resource directory; empty when there is no directory.
  static std::filesystem::path path(const std::filesystem::path& relative);
};

}  // namespace wren
