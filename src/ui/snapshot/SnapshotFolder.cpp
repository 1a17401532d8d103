/*
 * Opens and checks one directory, then does its file work relative to the descriptor it holds, so
 * a later change of what the path points to cannot redirect a write. Folder::open picks a path
 * from the environment and hands it to openPath, which makes the directory if needed and tests its
 * kind and owner. A refused folder carries descriptor -1 and the reason; write and holds then
 * return false without touching the disk.
 */
#include "ui/snapshot/SnapshotFolder.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace wren::ui::Snapshot {

namespace {

// A NUL is refused because the system calls take C strings: "a.png" followed by NUL and "b" would
// silently become "a.png".
bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Makes `path` and its missing parents; the parents as the umask says, the last one 0700.
void makeWithParents(const std::string& path) {
  // Failures here go unreported; openPath looks at the path again afterwards and decides from what
  // it finds.
  std::error_code ec;
  const std::filesystem::path p(path);
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path(), ec);
  ::mkdir(path.c_str(), 0700);
}

// `path` without "." steps, ".." steps taken lexically and trailing slashes, so that its last name is
// the folder itself: with "out/link/" or "out/link/." the checks below would look through the link.
// "/" stays "/"; a path that normalises to nothing is ".".
std::string withoutTrailingSteps(const std::string& path) {
  std::string out = std::filesystem::path(path).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out.empty() ? std::string(".") : out;
}

}  // namespace

std::string_view describe(Folder::Refusal refusal) {
  switch (refusal) {
    case Folder::Refusal::none: return "usable";
    case Folder::Refusal::cannotMake: return "cannot be made or opened";
    case Folder::Refusal::link: return "is a symbolic link";
    case Folder::Refusal::notDirectory: return "is not a folder";
    case Folder::Refusal::foreign: return "belongs to another user";
  }
  return "refused";
}

Folder Folder::open(const EnvReader& env) {
  // A set variable is final: if that folder is refused, or the value is empty, the refusal is
  // returned and no default is tried.
  if (auto named = env("WREN_SNAPSHOT_DIR")) return openPath(*named);
  // The runtime directory is the user's own and private; without one, a fresh temporary folder.
  if (auto runtime = env("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && runtime->front() == '/') {
    Folder inRuntime = openPath(*runtime + "/wren-shots");
    if (inRuntime.usable()) return inRuntime;
  }
  std::string base = env("TMPDIR").value_or("/tmp");
  if (base.empty() || base.front() != '/') base = "/tmp";
  std::string pattern = base + "/wren-shots-XXXXXX";
  // mkdtemp creates the directory 0700 and replaces the X's in place, so pattern holds the real
  // path afterwards.
  if (!::mkdtemp(pattern.data())) return Folder(pattern, -1, Refusal::cannotMake);
  return openPath(pattern);
}

Folder Folder::openPath(const std::string& named) {
  if (named.empty()) return Folder(named, -1, Refusal::cannotMake);
  const std::string path = withoutTrailingSteps(named);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    makeWithParents(path);
    if (::lstat(path.c_str(), &st) != 0) return Folder(path, -1, Refusal::cannotMake);
  }
  if (S_ISLNK(st.st_mode)) return Folder(path, -1, Refusal::link);
  if (!S_ISDIR(st.st_mode)) return Folder(path, -1, Refusal::notDirectory);
  // Opened without following a link planted after the check; what was opened is checked again.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return Folder(path, -1, errno == ELOOP ? Refusal::link : Refusal::cannotMake);
  if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Folder(path, -1, Refusal::notDirectory);
  }
  if (st.st_uid != ::geteuid()) {
    ::close(fd);
    return Folder(path, -1, Refusal::foreign);
  }
  return Folder(path, fd, Refusal::none);
}

// The source is left with -1, so its destructor closes nothing; its refusal may still read none,
// so usable() is the test to rely on.
Folder::Folder(Folder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)), refusal_(other.refusal_) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    path_ = std::move(other.path_);
    fd_ = std::exchange(other.fd_, -1);
    refusal_ = other.refusal_;
  }
  return *this;
}

Folder::~Folder() {
  if (fd_ >= 0) ::close(fd_);
}

bool Folder::write(std::string_view name, std::string_view bytes) const {
  if (fd_ < 0 || !plainName(name)) return false;
  static thread_local std::mt19937_64 names{std::random_device{}()};
  std::string temporary;
  int out = -1;
  for (int attempt = 0; attempt < 16 && out < 0; ++attempt) {
    temporary = "." + std::string(name) + "." + std::to_string(names() % 1000000000ULL) + ".part";
    out = ::openat(fd_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only a name clash earns another draw, up to 16 in all; any other error ends the write.
    if (out < 0 && errno != EEXIST) return false;
  }
  if (out < 0) return false;
  bool ok = true;
  // write may take fewer bytes than asked: of 10 bytes it may take 6, and the next turn asks for
  // the other 4. An interrupted call is retried, and a return of 0 counts as failure so the loop
  // cannot spin.
  for (std::size_t done = 0; ok && done < bytes.size();) {
    const ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // close can report a late write error, so it comes before the rename, which would otherwise
  // replace a good file with a damaged one.
  if (::close(out) != 0) ok = false;
  if (ok && ::renameat(fd_, temporary.c_str(), fd_, std::string(name).c_str()) == 0) return true;
  ::unlinkat(fd_, temporary.c_str(), 0);
  return false;
}

bool Folder::holds(std::string_view name) const {
  if (fd_ < 0 || !plainName(name)) return false;
  struct stat st {};
  return ::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
}

}  // namespace wren::ui::Snapshot
