#pragma once
// What descriptors a program this process starts holds: a shell snippet that writes its own
// descriptors as /proc names them ("0=/dev/null", "5=socket:[1234]") to a file, made whole by a
// rename, and the wait for that file.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <thread>

namespace wren::test {

/// What the descriptor `fd` of this process is, as /proc names it; empty when it is not open.
inline std::string describeDescriptor(int fd) {
  std::error_code ec;
  auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? std::string() : target.string();
}

/// Shell commands that list the shell's own descriptors, one "fd=target" line each, into `listed`
/// (written beside it first, then renamed, so a reader never sees half a list).
inline std::string descriptorListingScript(const std::filesystem::path& listed) {
  const std::string tmp = listed.string() + ".tmp";
  return "for f in /proc/$$/fd/*; do printf '%s=%s\\n' \"${f##*/}\" \"$(readlink \"$f\")\"; done > \"" + tmp +
         "\"\necho \"pid=$$\" >> \"" + tmp + "\"\nmv \"" + tmp + "\" \"" + listed.string() + "\"\n";
}

/// The list `listed` once the started program has written it (empty if it has not within 20 s),
/// removed so the next start writes afresh. The program runs on its own and hands back nothing to
/// wait on, so this looks for the file every 10 ms.
inline std::string waitForDescriptorListing(const std::filesystem::path& listed) {
  for (int i = 0; i < 2000 && !std::filesystem::exists(listed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(listed);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::error_code ignored;
  std::filesystem::remove(listed, ignored);
  return text;
}

}  // namespace wren::test
