#pragma once
// Where the application's resources (string tables, icons, flags, geography, fonts) live: a fact of
// the build (the tree's resources/ folder) that the environment variable WREN_RESOURCE_DIR overrides,
// for a test or a relocated install. Nothing sets it at run time.

#include <filesystem>

namespace wren {

class Resources {
 public:
  /// The value of WREN_RESOURCE_DIR when set, else the build's resource directory. Any thread.
  static std::filesystem::path directory();
  /// `relative` under the resource directory; empty when there is no directory.
  static std::filesystem::path path(const std::filesystem::path& relative);
};

}  // namespace wren
