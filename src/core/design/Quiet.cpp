/*
 * Holds one process-wide answer that is settled on the first call of `on()` and kept from then on.
 * `configure` only stores its inputs; `on()` applies `decide` to them, or to the process's own
 * command line when nothing was configured. Both work on the same state under its mutex, so a call
 * to `configure` lands either wholly before the decision or has no effect.
 */
#include "core/design/Quiet.h"

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "core/text/Unicode.h"

namespace wren {
namespace {

struct QuietState {
  std::mutex mutex;
  bool decided = false;
  bool value = false;
  // Kept apart from `arguments` because an empty list handed to `configure` still counts and stops
  // the fallback to the command line.
  bool configured = false;
  std::vector<std::string> arguments;
  std::optional<std::string> infoText;
};

QuietState& quietState() {
  static QuietState s;
  return s;
}

std::vector<std::string> ownCommandLine() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  // The kernel ends each argument with a NUL, so empty arguments are kept as well. A last piece
  // without its NUL is added after the loop; an unreadable file gives no arguments.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\0') {
      args.emplace_back(all, start, i - start);
      start = i + 1;
    }
  }
  if (start < all.size()) args.emplace_back(all, start);
  return args;
}

}  // namespace

bool Quiet::decide(std::span<const std::string> arguments, const std::optional<std::string>& infoText) {
  for (const auto& a : arguments)
    if (a == "--quiet") return true;
  return infoText && *infoText == "YES";
}

void Quiet::configure(std::span<const std::string> arguments, std::optional<std::string> infoText) {
  auto& s = quietState();
  std::lock_guard lock(s.mutex);
  if (s.decided) return;
  s.configured = true;
  s.arguments.assign(arguments.begin(), arguments.end());
  s.infoText = std::move(infoText);
}

bool Quiet::on() {
  auto& s = quietState();
  std::lock_guard lock(s.mutex);
  if (!s.decided) {
    if (!s.configured) s.arguments = ownCommandLine();
    s.value = decide(s.arguments, s.infoText);
    s.decided = true;
  }
  return s.value;
}

std::string Quiet::colourName(const std::string& name, bool quiet) {
  if (!quiet) return name;
  return "quiet" + unicode::capitalizeFirst(name);
}

}  // namespace wren
