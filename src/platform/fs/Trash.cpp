/*
 * Moves an item into a trash folder on its own volume by rename, after checking that it lies
 * within the permitted roots. The item's folder is resolved first, and both the root check and the
 * move work on that resolved path. The info entry is created exclusively before the move and so
 * reserves the name; a failed move removes it again. Failures are returned as text.
 */
#include "platform/fs/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/fs/AtomicFile.h"

namespace wren {

namespace fsys = std::filesystem;

namespace {

// Compares normalised text, without touching the disk. The character after the root must be a
// slash, so "/database" is not under "/data"; "/" is its own case because it already ends in one.
// A path equal to the root does not count.
bool isUnder(const fsys::path& path, const fsys::path& root) {
  auto p = path.lexically_normal().string();
  auto r = root.lexically_normal().string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r == "/" || p[r.size()] == '/');
}

// The path with its folder's links resolved, the last component kept as it is.
std::optional<fsys::path> resolvedParent(const fsys::path& item) {
  std::error_code ec;
  auto abs = fsys::absolute(item, ec);
  // A path ending in a slash has no last component and is turned down here.
  if (ec || !abs.has_filename()) return std::nullopt;
  auto parent = fsys::canonical(abs.parent_path(), ec);
  if (ec) return std::nullopt;
  return parent / abs.filename();
}

std::string percentEncode(const std::string& path) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // The unsigned type keeps bytes above 127 valid for isalnum and as table indexes. A space (0x20)
  // gives hex[2] and hex[0], so "/a b" becomes "/a%20b".
  for (unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  ::localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  return buf;
}

// A trash folder, made 0700 when missing as the freedesktop trash asks (whatever the umask: another
// user must not be able to take what goes there); one already there must be ours.
bool makePrivateDirectory(const fsys::path& dir) {
  // The result is not needed, since the check below decides for new and existing folders alike. It
  // uses lstat, so a link to a directory is turned down.
  fs::makeDirectories(dir, 0700);
  struct stat st{};
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The mount point of the volume that holds `path`.
fsys::path topDirectory(const fsys::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return "/";
  fsys::path cur = path;
  // Climbs until the parent is on another device: from /mnt/usb/docs, with /mnt on a different
  // volume, it stops at /mnt/usb.
  while (cur.has_parent_path() && cur != cur.parent_path()) {
    struct stat up{};
    if (::stat(cur.parent_path().c_str(), &up) != 0 || up.st_dev != st.st_dev) return cur;
    cur = cur.parent_path();
  }
  return "/";
}

}  // namespace

// Roots are kept in canonical form because they are compared with resolved paths. One that cannot
// be resolved is dropped, so it permits nothing.
Trash::Trash(fsys::path homeTrash, std::vector<fsys::path> roots) : home_(std::move(homeTrash)) {
  for (auto& r : roots) {
    std::error_code ec;
    auto c = fsys::canonical(r, ec);
    if (!ec) roots_.push_back(c);
  }
}

std::optional<fsys::path> Trash::homeTrashDirectory() {
  // A relative value counts as unset and the next variable is tried.
  if (const char* d = std::getenv("XDG_DATA_HOME"); d && *d == '/') return fsys::path(d) / "Trash";
  if (const char* h = std::getenv("HOME"); h && *h == '/') return fsys::path(h) / ".local/share/Trash";
  return std::nullopt;
}

bool Trash::insideRoots(const fsys::path& path) const {
  auto resolved = resolvedParent(path);
  if (!resolved) return false;
  for (const auto& r : roots_) {
    if (isUnder(*resolved, r)) return true;
  }
  return false;
}

std::string Trash::infoText(const std::string& path, const std::string& deletionDate) {
  return "[Trash Info]\nPath=" + percentEncode(path) + "\nDeletionDate=" + deletionDate + "\n";
}

std::optional<std::string> Trash::moveToTrash(const fsys::path& item) const {
  auto resolved = resolvedParent(item);
  if (!resolved || !insideRoots(item)) return "refused: " + item.string() + " is outside the folders the mover may change";
  struct stat st{};
  if (::lstat(resolved->c_str(), &st) != 0) return item.string() + ": " + std::strerror(errno);
  // The move takes the link itself, yet its target must also be a root or lie inside one. A
  // dangling link cannot be resolved and is refused.
  if (S_ISLNK(st.st_mode)) {
    std::error_code ec;
    auto target = fsys::canonical(*resolved, ec);
    bool inside = false;
    for (const auto& r : roots_) inside = inside || (!ec && (isUnder(target, r) || target == r));
    if (!inside) return "refused: " + item.string() + " is a link that leads out of the folders the mover may change";
  }

  // The trash of the item's own volume.
  fsys::path trash = home_;
  std::string infoPath = resolved->string();
  struct stat homeSt{};
  // Rename cannot cross volumes, so the home trash serves only when its device number equals the
  // item's.
  bool homeSameVolume = makePrivateDirectory(home_) && ::stat(home_.c_str(), &homeSt) == 0 && homeSt.st_dev == st.st_dev;
  if (!homeSameVolume) {
    fsys::path top = topDirectory(resolved->parent_path());
    std::string uid = std::to_string(::geteuid());
    struct stat shared{};
    fsys::path sharedTrash = top / ".Trash";
    // The shared folder is used only if it is a real directory with the sticky bit, which keeps
    // users from removing or renaming each other's entries.
    if (::lstat(sharedTrash.c_str(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) &&
        makePrivateDirectory(sharedTrash / uid)) {
      trash = sharedTrash / uid;
    } else {
      trash = top / (".Trash-" + uid);
      if (!makePrivateDirectory(trash)) return "no trash on the volume of " + item.string();
    }
    // A volume's own trash records paths relative to its top: /mnt/usb/docs/a.txt on /mnt/usb
    // becomes "docs/a.txt". The home trash keeps the absolute path.
    infoPath = resolved->lexically_relative(top).string();
  }
  if (!makePrivateDirectory(trash / "files") || !makePrivateDirectory(trash / "info")) {
    return "the trash at " + trash.string() + " cannot be used";
  }

  std::string base = resolved->filename().string();
  std::string text = infoText(infoPath, now());
  // Names run "a.txt", "a.txt.2", "a.txt.3" and so on. An existing info entry means the name is
  // taken, while any other open error ends the search.
  for (int n = 1; n <= 10000; ++n) {
    std::string name = n == 1 ? base : base + "." + std::to_string(n);
    fsys::path info = trash / "info" / (name + ".trashinfo");
    int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return "cannot write " + info.string() + ": " + std::strerror(errno);
    }
    bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    written = ::close(fd) == 0 && written;
    fsys::path dest = trash / "files" / name;
    struct stat exists{};
    // Rename would replace an existing file, so the destination is looked up first.
    if (written && ::lstat(dest.c_str(), &exists) != 0 && ::rename(resolved->c_str(), dest.c_str()) == 0) {
      return std::nullopt;
    }
    // Saved at once, because the unlink and lstat that follow may overwrite errno.
    int err = errno;
    ::unlink(info.c_str());
    if (written && ::lstat(dest.c_str(), &exists) == 0) continue;  // a stray file holds the name
    return "cannot move " + item.string() + " to the trash: " + std::strerror(err);
  }
  return "no free name in the trash for " + item.string();
}

}  // namespace wren
