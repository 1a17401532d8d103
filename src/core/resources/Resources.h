#pragma once
// Where the application's resources (string tables, icons, flags, geography, fonts) live: beside an
// installed program ("../share/wren" from its folder, as `cmake --install` and the package lay it
// out), else the build tree's resources/ folder; the environment variable WREN_RESOURCE_DIR overrides
// both, for a test. Nothing sets it at run time.

#include <filesystem>
#include <optional>

namespace wren {

class Resources {
 public:
  /// The value of WREN_RESOURCE_DIR when set, else the installed resource directory beside the running
  /// program when there is one, else the build's resource directory. Any thread.
  static std::filesystem::path directory();
  /// The installed resource directory for a program at `executable`: "<prefix>/share/wren" for
  /// "<prefix>/bin/wren"; nothing when it does not exist.
  static std::optional<std::filesystem::path> installedBeside(const std::filesystem::path& executable);
  /// `relative` under the resource directory; empty when there is no directory.
  static std::filesystem::path path(const std::filesystem::path& relative);
};

}  // namespace wren
