#include "core/tunnel/TestLogCleanup.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "platform/deploy/AppInfo.h"
#include "platform/deploy/Deployment.h"

namespace wren::TestLogCleanup {

std::optional<std::filesystem::path> container() {
  auto group = AppInfo::current().text(AppInfo::appGroupKey).value_or(Deployment::compiled().appGroup());
  // A group name is one path component; anything else from the information file is not a group.
  if (group.empty() || group == "." || group == ".." || group.find('/') != std::string::npos)
    return std::nullopt;
  // Only the user's own data directory: a shared temporary directory could hold anyone's links.
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/')
    return std::filesystem::path(data) / group;
  if (const char* home = std::getenv("HOME"); home && *home == '/')
    return std::filesystem::path(home) / ".local" / "share" / group;
  return std::nullopt;
}

void run(const std::filesystem::path& container) {
  std::error_code ec;
  if (!std::filesystem::is_directory(container, ec)) return;
  for (const char* name : {"Library/tunnel.log", "tunnel.log"}) {
    std::filesystem::remove(container / name, ec);
  }
}

void run() {
  if (auto dir = container()) run(*dir);
}

}  // namespace wren::TestLogCleanup
