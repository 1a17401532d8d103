#pragma once
// An exclusive lock shared by threads of this process and by other processes of the same user, held
// on a lock file with flock(2). Unlike fs::FileLock (one scope, one descriptor) it keeps its
// descriptor open and may be taken again by the thread holding it, so a read-modify-write can
// call operations that lock on their own.

#include <filesystem>
#include <mutex>
#include <string>

namespace wren::fs {

class ReentrantFileLock {
 public:
  /// The lock file is created (mode 0600) on first use, not here; its directory must exist by then.
  explicit ReentrantFileLock(std::filesystem::path path);
  ~ReentrantFileLock();
  ReentrantFileLock(const ReentrantFileLock&) = delete;
  ReentrantFileLock& operator=(const ReentrantFileLock&) = delete;

  /// Holds the lock for its lifetime. Re-entrant on one thread: a nested guard on the same
  /// ReentrantFileLock only counts, so a caller holding the lock may call code that takes it again.
  /// Blocks until the lock is free (no time limit: holders keep it only for a file rewrite).
  class Guard {
   public:
    explicit Guard(ReentrantFileLock& lock);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;
    /// False when the lock file could not be opened or locked: then only this process's threads
    /// are excluded, and a writer must not go on as if other processes were.
    bool held() const { return held_; }

   private:
    ReentrantFileLock& lock_;
    bool held_;
  };

  const std::filesystem::path& path() const { return path_; }

 private:
  bool acquire();
  void release();

  std::filesystem::path path_;
  std::recursive_mutex mutex_;
  int depth_ = 0;
  bool flocked_ = false;
  int fd_ = -1;
};

}  // namespace wren::fs
