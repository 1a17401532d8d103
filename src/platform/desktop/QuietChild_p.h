#pragma once
// Starting a desktop helper (an opener, a launcher) with no input and no output, and waiting a short
// while to learn whether it failed: shared by the address opener and the desktop-entry opener.

#include <fcntl.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace wren::quietChild {

/// Starts `args` (looked up on PATH) with standard input, output and error on /dev/null: its chatter is
/// not ours to show, and no terminal is its to read. No other descriptor of ours reaches it: an opener
/// may start a browser that outlives the client, and it must not hold the client's connections. The
/// child's pid, or -1 when it could not start.
inline pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

/// Waits up to `settle` for `pid` to end (blocking; polls every 10 ms). Whether it ended with status 0
/// when it ended (reaped), nothing while it still runs (the caller reaps it later).
inline std::optional<bool> settled(pid_t pid, std::chrono::milliseconds settle) {
  const auto until = std::chrono::steady_clock::now() + settle;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (r < 0) return false;
    if (std::chrono::steady_clock::now() >= until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace wren::quietChild
