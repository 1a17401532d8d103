/*
 * Reads small files whole and replaces them by way of a temporary file beside the target, which is
 * synced and then renamed over it. The writer and the search for leftovers share one naming
 * pattern for these temporaries, so a change to one must be made in the other. Directory creation
 * and an flock-based lock supply what a caller needs around such a rewrite.
 */
#include "platform/fs/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace wren::fs {

namespace {

// A write may take only part of the data, so the loop drops what was accepted and goes on with the
// rest: if 4 of 10 bytes are taken, the next call offers 6. An interrupted call is retried with
// nothing dropped.
bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

constexpr std::string_view kTemporaryMark = ".tmp.";
constexpr std::size_t kTemporaryDigits = 12;

// Sixteen possible digits match four random bits each, taken lowest first, so the 12 digits use 48
// of the 64 bits. Process 4321 gets ".tmp.4321." followed by the digits. The generator is per
// thread, so no lock is needed.
std::string uniqueSuffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static constexpr char digits[] = "0123456789abcdef";
  std::string s = std::string(kTemporaryMark) + std::to_string(::getpid()) + ".";
  auto r = gen();
  for (std::size_t i = 0; i < kTemporaryDigits; ++i, r >>= 4) s += digits[r & 0xF];
  return s;
}

// `suffix` is exactly what uniqueSuffix makes after the mark: a process id, a dot, the digits.
bool isUniqueSuffix(std::string_view suffix) {
  auto dot = suffix.find('.');
  // For "4321.0123456789ab" the dot is at 4 and 17 - 4 - 1 gives the required 12. A leading dot
  // means there is no process id.
  if (dot == 0 || dot == std::string_view::npos || suffix.size() - dot - 1 != kTemporaryDigits) return false;
  auto all = [](std::string_view s, auto pred) {
    for (char c : s)
      if (!pred(c)) return false;
    return true;
  };
  return all(suffix.substr(0, dot), [](char c) { return c >= '0' && c <= '9'; }) &&
         all(suffix.substr(dot + 1), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string describe(std::string_view what, const std::filesystem::path& path, int err) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(err);
}

}  // namespace

std::optional<std::string> readFile(const std::filesystem::path& file, Links links) {
  int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | (links == Links::refuse ? O_NOFOLLOW : 0));
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // The check is made on the open descriptor, so it concerns the very file that is read even if
  // the path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

bool writeFileAtomically(const std::filesystem::path& file, std::string_view content, mode_t mode) {
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  // Staying in the target's directory keeps both names on one file system, which rename needs.
  std::filesystem::path tmp = file;
  tmp += uniqueSuffix();
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return false;
  // The umask may have narrowed the mode; the file gets exactly the mode asked for.
  bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
  // The close comes first in the expression so that the descriptor is released even after an
  // earlier failure; its own error also stops the rename.
  ok = (::close(fd) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), file.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Syncing the file does not make its new name durable; that takes a sync of the directory
  // holding it.
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::vector<std::filesystem::path> temporariesOf(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> found;
  std::filesystem::path dir = file.parent_path();
  if (dir.empty()) dir = ".";
  const std::string prefix = file.filename().string() + std::string(kTemporaryMark);
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    // The prefix alone would also match a neighbour such as "state.tmp.old", so the rest of the
    // name must have the generated form too.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        isUniqueSuffix(std::string_view(name).substr(prefix.size())))
      found.push_back(it->path());
  }
  return found;
}

bool makeDirectories(const std::filesystem::path& dir, mode_t mode) {
  std::error_code ec;
  if (std::filesystem::is_directory(dir, ec)) return true;
  std::filesystem::path parent = dir.parent_path();
  // The recursion ends at the first existing ancestor, at an empty parent (relative path) or at
  // the root, which is its own parent.
  if (!parent.empty() && parent != dir && !makeDirectories(parent, mode)) return false;
  // Another process may create the directory between the check and this call, so EEXIST is no
  // failure yet; the last check tells a directory from some other file of that name.
  if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return false;
  return std::filesystem::is_directory(dir, ec);
}

std::optional<std::string> preparePrivateDirectory(const std::filesystem::path& dir, std::optional<uid_t> owner) {
  if (!makeDirectories(dir, 0700)) return describe("cannot create directory", dir, errno);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return describe("cannot inspect directory", dir, errno);
  if (!S_ISDIR(st.st_mode)) return describe("cannot use", dir, ENOTDIR);
  if (st.st_uid != owner.value_or(::geteuid()))
    return "refusing directory " + dir.string() + ": it belongs to another user";
  // 0755 & 077 leaves 055, so the mode is tightened; 0700 & 077 is 0 and the chmod is skipped.
  // Ownership is checked first, so another user's directory is not altered.
  if ((st.st_mode & 077) != 0 && ::chmod(dir.c_str(), 0700) != 0)
    return describe("cannot restrict permissions of", dir, errno);
  return std::nullopt;
}

FileLock::FileLock(const std::filesystem::path& lockFile) {
  fd_ = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) return;
  // The lock belongs to this open of the file, so a second FileLock on the same path blocks even
  // in the same thread while the first lives.
  while (::flock(fd_, LOCK_EX) != 0) {
    if (errno != EINTR) {
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases the lock
}

}  // namespace wren::fs
