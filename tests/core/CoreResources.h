#pragma once
// The resource directory of the source tree, for tests of resource-backed tables.

#include <cstdlib>
#include <filesystem>

#include "core/resources/Resources.h"

namespace wren::test {

inline std::filesystem::path sourceResources() {
  const char* src = std::getenv("WREN_SOURCE_DIR");
  if (src && *src) return std::filesystem::path(src) / "resources";
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "resources";
}

/// Makes the resource tables read the source tree's resources/: the build's resource directory
/// already is that folder, unless the run points WREN_RESOURCE_DIR elsewhere (the test's source
/// tree then wins; set before the test starts its threads).
inline void useSourceResources() {
  if (Resources::directory() != sourceResources()) setenv("WREN_RESOURCE_DIR", sourceResources().c_str(), 1);
}

}  // namespace wren::test
