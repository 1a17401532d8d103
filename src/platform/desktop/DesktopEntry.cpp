#include "platform/desktop/DesktopEntry.h"

#include <sys/wait.h>

#include <cstdlib>
#include <thread>

#include "platform/desktop/QuietChild_p.h"

namespace wren {

namespace {

namespace fsys = std::filesystem;

std::vector<fsys::path> applicationFolders() {
  std::vector<fsys::path> out;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (dataHome && *dataHome == '/') {
    out.push_back(fsys::path(dataHome) / "applications");
  } else if (home && *home == '/') {
    out.push_back(fsys::path(home) / ".local/share/applications");
  }
  const char* dirs = std::getenv("XDG_DATA_DIRS");
  std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
  std::size_t at = 0;
  while (at <= list.size()) {
    const auto end = list.find(':', at);
    const std::string dir = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (!dir.empty() && dir.front() == '/') out.push_back(fsys::path(dir) / "applications");
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

// Runs `args` with no input and no output; its status within `settle`: 0 or still running is true.
bool runSettled(std::vector<std::string> args, std::chrono::milliseconds settle) {
  const pid_t pid = quietChild::spawn(std::move(args));
  if (pid < 0) return false;
  if (const auto ended = quietChild::settled(pid, settle)) return *ended;
  // Still running: it stays with what it started. Reaped once it ends, by a thread of its own.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

}  // namespace

std::optional<fsys::path> DesktopEntry::locate(const std::string& id) {
  // A NUL ends the name where the system reads it: an id holding one would be found under another name.
  if (id.empty() || id.find('/') != std::string::npos || id.find('\0') != std::string::npos || id == "." ||
      id == "..")
    return std::nullopt;
  for (const auto& folder : applicationFolders()) {
    std::error_code ec;
    const auto file = folder / id;
    if (fsys::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

bool DesktopEntry::launch(const std::string& id, std::chrono::milliseconds settle) {
  return launch(id, settle, {{{"gio", "launch"}, false}, {{"gtk-launch"}, true}});
}

bool DesktopEntry::launch(const std::string& id, std::chrono::milliseconds settle,
                          const std::vector<Launcher>& launchers) {
  const auto file = locate(id);
  if (!file) return false;
  std::string name = id;
  if (name.ends_with(".desktop")) name.resize(name.size() - 8);
  for (const auto& l : launchers) {
    auto args = l.command;
    args.push_back(l.byName ? name : file->string());
    if (runSettled(std::move(args), settle)) return true;
  }
  return false;
}

}  // namespace wren
