#include "core/resources/Resources.h"

#include <cstdlib>
#include <mutex>

namespace wren {
namespace {

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::filesystem::path& configured() {
  static std::filesystem::path p;
  return p;
}

}  // namespace

void Resources::setDirectory(std::filesystem::path directory) {
  std::lock_guard g(lock());
  configured() = std::move(directory);
}

std::filesystem::path Resources::directory() {
  {
    std::lock_guard g(lock());
    if (!configured().empty()) return configured();
  }
  if (const char* env = std::getenv("WREN_RESOURCE_DIR"); env && *env) return env;
  return {};
}

std::filesystem::path Resources::path(const std::filesystem::path& relative) {
  auto dir = directory();
  if (dir.empty()) return {};
  return dir / relative;
}

}  // namespace wren
