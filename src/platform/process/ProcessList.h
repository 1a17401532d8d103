#pragma once
// The processes of this machine as /proc shows them: identifier and program name.

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wren {

struct RunningProcess {
  pid_t pid = 0;
  /// The kernel's name of the program (/proc/<pid>/comm, at most 15 bytes).
  std::string comm;
  /// The last component of the first command-line argument; empty when unreadable.
  std::string program;
  friend bool operator==(const RunningProcess&, const RunningProcess&) = default;
};

namespace ProcessList {
/// Every process readable under `proc`, in ascending identifier order; empty when `proc` cannot be
/// listed. Processes that end while being read are left out.
std::vector<RunningProcess> read(const std::filesystem::path& proc = "/proc");
}  // namespace ProcessList

}  // namespace wren
