#pragma once
// Whole-file reads and crash-safe replacement of small state files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace wren::fs {

/// Whether a read goes through a symbolic link at the last component of its path.
enum class Links { follow, refuse };

/// The whole content of a regular file, or nothing when it is missing or cannot be read (with
/// `Links::refuse`, also when the path names a link).
std::optional<std::string> readFile(const std::filesystem::path& file, Links links = Links::follow);

/// Replaces `file` with `content` so that a reader (or a crash) sees either the old or the new
/// content, never a mix: a temporary file in the same directory, opened exclusively with `mode`,
/// written, fsync'ed, renamed over `file`, then the directory fsync'ed. The directory must exist.
/// Returns false (and leaves `file` as it was) when any step fails.
bool writeFileAtomically(const std::filesystem::path& file, std::string_view content, mode_t mode = 0600);

/// The temporary files `writeFileAtomically` left beside `file` when a writer died before its rename.
/// Only a caller that shuts out every writer of `file` (its lock) may take them for stale.
std::vector<std::filesystem::path> temporariesOf(const std::filesystem::path& file);

/// The directory and its missing parents, created with `mode` (existing ones are left as they are).
bool makeDirectories(const std::filesystem::path& dir, mode_t mode = 0700);

/// Makes `dir` a directory of one user, closed to everybody else: missing parts are created 0700,
/// an existing directory of `owner` that others may enter is tightened to 0700, and one that belongs
/// to another user is refused. `owner` is this process's effective user unless given. Returns
/// nothing when the directory may be used, else why not (for a report; it names the path).
std::optional<std::string> preparePrivateDirectory(const std::filesystem::path& dir,
                                                   std::optional<uid_t> owner = std::nullopt);

/// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime. It serialises
/// read-modify-write cycles between threads holding separate objects and between processes.
class FileLock {
 public:
  /// Blocks until the lock is held; `held()` is false when the lock file cannot be opened (a link
  /// at its path is never followed).
  explicit FileLock(const std::filesystem::path& lockFile);
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

}  // namespace wren::fs
