/*
 * Pairs a recursive mutex, which excludes this process's threads, with an flock taken by the
 * outermost acquire and dropped by the matching release.
 */
#include "platform/fs/ReentrantFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace wren::fs {

ReentrantFileLock::ReentrantFileLock(std::filesystem::path path) : path_(std::move(path)) {}

ReentrantFileLock::~ReentrantFileLock() {
  if (fd_ >= 0) ::close(fd_);
}

// Returns with the mutex held even on failure, so each call needs its release. Nested calls repeat
// the outermost result; a failed open is retried by the next outermost call.
bool ReentrantFileLock::acquire() {
  mutex_.lock();
  if (depth_++ > 0) return flocked_;
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    flocked_ = false;
    return false;
  }
  int rc;
  do {
    rc = ::flock(fd_, LOCK_EX);
  } while (rc != 0 && errno == EINTR);
  flocked_ = rc == 0;
  return flocked_;
}

void ReentrantFileLock::release() {
  if (--depth_ == 0 && flocked_) {
    ::flock(fd_, LOCK_UN);
    flocked_ = false;
  }
  mutex_.unlock();
}

ReentrantFileLock::Guard::Guard(ReentrantFileLock& lock) : lock_(lock), held_(lock.acquire()) {}
ReentrantFileLock::Guard::~Guard() {
  lock_.release();
}

}  // namespace wren::fs
