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

/// Points the process-wide resource directory at the source tree's resources/.
inline void useSourceResources() { Resources::setDirectory(sourceResources()); }

}  // namespace wren::test
