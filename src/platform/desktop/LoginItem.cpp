#include "platform/desktop/LoginItem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/AtomicFile.h"

namespace wren {

namespace {

// Quoting of an Exec argument: inside double quotes, `"`, `` ` ``, `$` and `\` take a backslash; a
// literal `%` is doubled (field codes).
std::string quoteExecArgument(const std::string& arg) {
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';
    out += c;
  }
  out += '"';
  return out;
}

// A string value of a key: line breaks never enter the entry, and a backslash is escaped (the string
// rule applies before the Exec quoting rule, so a quoted backslash ends up as four).
std::string entryValue(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n' || c == '\r') continue;
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

AutostartEntry::AutostartEntry(std::filesystem::path file, std::string appName, std::filesystem::path exec)
    : file_(std::move(file)), appName_(std::move(appName)), exec_(std::move(exec)) {}

std::optional<std::filesystem::path> AutostartEntry::defaultFile(const std::string& appId) {
  std::filesystem::path base;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && *config == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || *home != '/') return std::nullopt;
    base = std::filesystem::path(home) / ".config";
  }
  return base / "autostart" / (appId + ".desktop");
}

bool AutostartEntry::startedFromEntry(const std::vector<std::string>& arguments) {
  for (const auto& a : arguments) {
    if (a == launchArgument) return true;
  }
  return false;
}

LoginItem::Status AutostartEntry::status() const {
  struct stat st{};
  if (::lstat(file_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return Status::enabled;
  return Status::notRegistered;
}

std::string AutostartEntry::contents() const {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + entryValue(appName_) + "\n";
  text += "Exec=" + entryValue(quoteExecArgument(exec_.string())) + " " + launchArgument + "\n";
  text += "X-GNOME-Autostart-enabled=true\nTerminal=false\n";
  return text;
}

std::optional<std::string> AutostartEntry::registerItem() {
  if (!fs::makeDirectories(file_.parent_path(), 0755)) {
    return "cannot make " + file_.parent_path().string() + ": " + std::strerror(errno);
  }
  if (!fs::writeFileAtomically(file_, contents(), 0644)) return "cannot write " + file_.string();
  return std::nullopt;
}

std::optional<std::string> AutostartEntry::unregisterItem() {
  if (::unlink(file_.c_str()) != 0 && errno != ENOENT) {
    return "cannot remove " + file_.string() + ": " + std::strerror(errno);
  }
  return std::nullopt;
}

}  // namespace wren
