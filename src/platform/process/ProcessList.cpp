/*
 * Lists processes by walking the numeric directories of /proc, reading two small files in each and
 * sorting the result by identifier.
 */
#include "platform/process/ProcessList.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/fs/AtomicFile.h"

namespace wren::ProcessList {

std::vector<RunningProcess> read(const std::filesystem::path& proc) {
  std::vector<RunningProcess> out;
  std::error_code ec;
  std::filesystem::directory_iterator it(proc, ec), end;
  // Bounded: a machine has far fewer processes than this.
  for (int n = 0; !ec && it != end && n < 1000000; it.increment(ec), ++n) {
    std::string name = it->path().filename().string();
    pid_t pid = 0;
    auto [p, err] = std::from_chars(name.data(), name.data() + name.size(), pid);
    // A name must be a positive number throughout, which skips entries such as "self" and
    // "meminfo".
    if (err != std::errc() || p != name.data() + name.size() || pid <= 0) continue;
    auto comm = fs::readFile(it->path() / "comm");
    // No comm means the process has probably ended since the listing, so it is left out; an
    // unreadable cmdline only leaves program empty.
    if (!comm) continue;
    RunningProcess rp;
    rp.pid = pid;
    rp.comm = *comm;
    while (!rp.comm.empty() && (rp.comm.back() == '\n' || rp.comm.back() == '\0')) rp.comm.pop_back();
    if (auto cmdline = fs::readFile(it->path() / "cmdline")) {
      // Arguments end in NUL: "/usr/bin/foo", NUL, "-x" gives "foo".
      std::string first = cmdline->substr(0, cmdline->find('\0'));
      auto slash = first.rfind('/');
      rp.program = slash == std::string::npos ? first : first.substr(slash + 1);
    }
    out.push_back(std::move(rp));
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
  return out;
}

}  // namespace wren::ProcessList
