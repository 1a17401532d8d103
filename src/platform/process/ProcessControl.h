#pragma once
// Asking processes to quit, ending them when they do not, and starting a program once a process has
// ended, all through pidfds (a reused process identifier is never signalled).

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace wren::ProcessControl {

/// Processes other than this one that run `appFile`: their executable is it, or the app-file runtime
/// named it in their environment (`APPIMAGE`). Only the user's own processes can be seen.
std::vector<pid_t> runningFrom(const std::filesystem::path& appFile, const std::filesystem::path& proc = "/proc");

/// Sends each process SIGTERM, waits until all have ended or `deadline` has passed (looking every
/// `poll`), then sends SIGKILL to those still running. Returns the ones that had to be killed.
std::vector<pid_t> quit(const std::vector<pid_t>& pids, std::chrono::milliseconds deadline,
                        std::chrono::milliseconds poll = std::chrono::milliseconds(100));

/// Whether the process still runs (a zombie counts as ended).
bool alive(pid_t pid);

/// Starts a detached helper that waits until `waitFor` has ended, then runs `before` (when given, to
/// its end), then replaces itself with `program` (argument vectors, no shell). False when the helper
/// could not be started.
bool startAfterExit(pid_t waitFor, const std::vector<std::string>& program,
                    const std::optional<std::vector<std::string>>& before = std::nullopt);

/// Starts `program` at once as a detached process of its own session (nobody's child to reap). False
/// when it could not be started.
bool startDetached(const std::vector<std::string>& program);

}  // namespace wren::ProcessControl
