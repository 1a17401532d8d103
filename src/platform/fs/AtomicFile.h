#pragma once
// Whole-file reads and crash-safe replacement of small state files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace wren::fs {

/// The whole content of a regular file, or nothing when it is missing or cannot be read.
std::optional<std::string> readFile(const std::filesystem::path& file);

/// Replaces `file` with `content` so that a reader (or a crash) sees either the old or the new
/// content, never a mix: a temporary file in the same directory, opened exclusively with `mode`,
/// written, fsync'ed, renamed over `file`, then the directory fsync'ed. The directory must exist.
/// Returns false (and leaves `file` as it was) when any step fails.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content, mode_t mode = 0600);

/// The directory and its missing parents, created with `mode` (existing ones are left as they are).
bool makeDirectories(const std::filesystem::path& dir, mode_t mode = 0700);

/// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime. It serialises
/// read-modify-write cycles between threads holding separate objects and between processes.
class FileLock {
 public:
  /// Blocks until the lock is held; `held()` is false when the lock file cannot be opened.
  explicit FileLock(const std::filesystem::path& lockFile);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace wren::fs
