#include "core/resources/Resources.h"

#include <cstdlib>

namespace wren {

std::filesystem::path Resources::directory() {
  if (const char* env = std::getenv("WREN_RESOURCE_DIR"); env && *env) return env;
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
