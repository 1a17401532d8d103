/*
 * Copies the running app file into the applications folder, checks its signature and hands back
 * what is needed to start it from there. run picks the target through canonical, then either
 * reuses a good installed copy or replaces it; its MoveRelaunch goes to relaunch, which clears the
 * old copy and arranges the start. Options hold the fixed facts and System the replaceable calls,
 * and both are set once in the constructor. cleanUpDuplicates and ejectLeftoverImages tidy up once
 * the app runs from its new place.
 */
#include "app/mover/AppMover.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#include "platform/fs/AtomicFile.h"
#include "platform/fs/Trash.h"
#include "platform/process/ProcessControl.h"

namespace wren {

namespace fsys = std::filesystem;

namespace {

// Symlinks are resolved for the part of the path that exists, so a target not yet created can
// still be compared. If that fails, the path is only tidied as text.
fsys::path normal(const fsys::path& p) {
  std::error_code ec;
  auto c = fsys::weakly_canonical(p, ec);
  return (ec ? p : c).lexically_normal();
}

// Strictly below: a root is not under itself. The character after the prefix must be a slash, so
// /home/u/Applications2/x is not under /home/u/Applications, while /home/u/Applications/x is.
bool under(const fsys::path& path, const fsys::path& root) {
  auto p = normal(path).string();
  auto r = normal(root).string();
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && (r == "/" || p[r.size()] == '/');
}

bool present(const fsys::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0;
}

// Copies `from` to `to` through a temporary file in `to`'s folder, renamed into place; executable.
std::optional<std::string> copyFile(const fsys::path& from, const fsys::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return from.string() + ": " + std::strerror(errno);
  // The temporary file sits beside the target because rename replaces a file in one step only
  // within one filesystem.
  fsys::path tmp = to.parent_path() / ("." + to.filename().string() + ".part-" + std::to_string(::getpid()));
  int out = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0700);
  if (out < 0) {
    int e = errno;
    ::close(in);
    return tmp.string() + ": " + std::strerror(e);
  }
  std::vector<char> buf(1 << 16);
  std::optional<std::string> error;
  for (;;) {
    ssize_t n = ::read(in, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = from.string() + ": " + std::strerror(errno);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buf.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) {
        error = tmp.string() + ": " + std::strerror(errno);
        break;
      }
      done += w;
    }
    if (error) break;
  }
  ::close(in);
  if (!error && ::fchmod(out, 0755) != 0) error = std::strerror(errno);
  // The data must reach the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (!error && ::fsync(out) != 0) error = std::strerror(errno);
  if (::close(out) != 0 && !error) error = std::strerror(errno);
  if (!error && ::rename(tmp.c_str(), to.c_str()) != 0) error = to.string() + ": " + std::strerror(errno);
  if (error) ::unlink(tmp.c_str());
  return error;
}

}  // namespace

// relaunch calls startAfterExit without a check, so an empty one gets its default here; the other
// calls may stay empty and are tested where they are used.
AppMover::AppMover(Options options, System system) : o_(std::move(options)), s_(std::move(system)) {
  if (!s_.startAfterExit) s_.startAfterExit = ProcessControl::startAfterExit;
}

fsys::path AppMover::runningAppFile() {
  if (const char* a = std::getenv("APPIMAGE"); a && *a == '/') return a;
  std::error_code ec;
  auto exe = fsys::read_symlink("/proc/self/exe", ec);
  return ec ? fsys::path() : exe;
}

namespace {

struct Mount {
  fsys::path point;
  bool image = false;
};

std::vector<Mount> readMounts(const fsys::path& mountinfo) {
  std::vector<Mount> out;
  std::ifstream in(mountinfo);
  std::string line;
  for (int n = 0; n < 100000 && std::getline(in, line); ++n) {
    std::istringstream fields(line);
    std::string id, parent, dev, root, mount, options, f, fstype;
    fields >> id >> parent >> dev >> root >> mount >> options;
    // A mountinfo line has a varying number of optional fields before the lone dash, so the
    // filesystem type cannot be read by position.
    while (fields >> f) {
      if (f == "-") {
        fields >> fstype;
        break;
      }
    }
    // Blanks and other specials in mount points come as octal escapes.
    std::string decoded;
    for (std::size_t i = 0; i < mount.size(); ++i) {
      auto octal = [&](std::size_t k) { return mount[k] >= '0' && mount[k] <= '7'; };
      if (mount[i] == '\\' && i + 3 < mount.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
        // Three octal digits give one byte: for \040 this is 0 | 4 << 3 | 0 = 32, a blank. The
        // loop's own step then passes the fourth character.
        decoded += static_cast<char>(((mount[i + 1] - '0') << 6) | ((mount[i + 2] - '0') << 3) | (mount[i + 3] - '0'));
        i += 3;
      } else {
        decoded += mount[i];
      }
    }
    bool readOnly = options == "ro" || options.rfind("ro,", 0) == 0;
    bool imageType = fstype == "squashfs" || fstype == "iso9660" || fstype == "udf" || fstype == "erofs" ||
                     fstype.rfind("fuse", 0) == 0;
    // A read-only root filesystem, as on a live system, is never taken for an app image.
    out.push_back({fsys::path(decoded), readOnly && imageType && decoded != "/"});
  }
  return out;
}

}  // namespace

std::optional<fsys::path> AppMover::imageMountOf(const fsys::path& path, const fsys::path& mountinfo) {
  auto p = normal(path);
  // best points into mounts, so the list has to stay in a local variable. The longest mount point
  // that holds the path wins; if that one is no image, the answer is nothing, even when an image
  // lies further up.
  const Mount* best = nullptr;
  auto mounts = readMounts(mountinfo);
  for (const auto& m : mounts) {
    if (!(p == m.point || under(p, m.point))) continue;
    if (best && best->point.string().size() >= m.point.string().size()) continue;
    best = &m;
  }
  if (best && best->image) return best->point;
  return std::nullopt;
}

std::vector<fsys::path> AppMover::imageMounts(const fsys::path& mountinfo) {
  std::vector<fsys::path> out;
  for (const auto& m : readMounts(mountinfo)) {
    if (m.image) out.push_back(m.point);
  }
  return out;
}

std::vector<std::string> AppMover::unmountCommand(const fsys::path& mountPoint) {
  for (const char* tool : {"/usr/bin/fusermount3", "/usr/bin/fusermount", "/bin/fusermount"}) {
    if (::access(tool, X_OK) == 0) return {tool, "-u", mountPoint.string()};
  }
  for (const char* tool : {"/usr/bin/umount", "/bin/umount"}) {
    if (::access(tool, X_OK) == 0) return {tool, mountPoint.string()};
  }
  return {};
}

bool AppMover::unmount(const fsys::path& mountPoint) {
  auto command = unmountCommand(mountPoint);
  if (command.empty()) return false;
  std::vector<char*> argv;
  for (auto& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void AppMover::log(const std::string& level, const std::string& line) const {
  if (s_.log) s_.log(level, line);
}

std::optional<std::string> AppMover::identifierOf(const fsys::path& file) const {
  if (!s_.info) return std::nullopt;
  auto i = s_.info(file);
  if (!i) return std::nullopt;
  return i->identifier;
}

// An unreadable build counts as 0, so such a file ranks below any positive build.
long long AppMover::buildOf(const fsys::path& file) const {
  if (!s_.info) return 0;
  auto i = s_.info(file);
  return i ? i->build : 0;
}

// Returns an error text on failure and nothing on success. The folder of the running file is a
// root too, so relaunch can trash the copy the app was started from.
std::optional<std::string> AppMover::trash(const fsys::path& item) const {
  Trash t(o_.homeTrash, {o_.applications, o_.running.parent_path()});
  return t.moveToTrash(item);
}

fsys::path AppMover::canonical() const {
  auto preferred = o_.applications / o_.preferredName;
  if (present(preferred)) {
    // Only a file that names another identifier diverts to the alternate name. One with no
    // readable identifier keeps the preferred name, and run then stops rather than replace it.
    if (auto id = identifierOf(preferred); id && *id != o_.identifier) return o_.applications / o_.alternateName;
  }
  return preferred;
}

bool AppMover::isInPlace() const {
  auto r = normal(o_.running);
  if (under(r, o_.applications)) return true;
  for (const auto& prefix : o_.installPrefixes) {
    if (under(r, prefix)) return true;
  }
  return false;
}

std::optional<fsys::path> AppMover::installedElsewhere() const {
  auto c = canonical();
  if (normal(o_.running) == normal(c)) return std::nullopt;
  // Installed by the system's package manager: that copy is the one in place.
  for (const auto& prefix : o_.installPrefixes) {
    if (under(o_.running, prefix)) return std::nullopt;
  }
  if (auto id = identifierOf(c); id && *id == o_.identifier) return c;
  return std::nullopt;
}

bool AppMover::installedIsOlder() const {
  auto c = installedElsewhere();
  return c && buildOf(*c) < o_.build;
}

std::vector<fsys::path> AppMover::copiesInApplications() const {
  std::vector<fsys::path> out;
  std::error_code ec;
  fsys::directory_iterator it(o_.applications, ec), end;
  for (int n = 0; !ec && it != end && n < 100000; it.increment(ec), ++n) {
    const auto& p = it->path();
    if (p.extension() != ".AppImage") continue;
    std::error_code e2;
    if (!it->is_regular_file(e2) || it->is_symlink(e2)) continue;  // links are never followed out
    if (auto id = identifierOf(p); id && *id == o_.identifier) out.push_back(p);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Skips the two named paths, copies above notNewerThan when it is set, and copies that processes
// are running. A failure is logged and the loop goes on, so tidying never fails a move.
void AppMover::trashDuplicates(const fsys::path& keep, const fsys::path& except,
                               std::optional<long long> notNewerThan) const {
  for (const auto& copy : copiesInApplications()) {
    auto c = normal(copy);
    if (c == normal(keep) || c == normal(except)) continue;
    if (notNewerThan && buildOf(copy) > *notNewerThan) continue;
    if (s_.processesOf && !s_.processesOf(copy).empty()) continue;
    if (auto error = trash(copy)) {
      log("error", "duplicate left in place: " + *error);
    } else {
      log("default", "moved a duplicate copy to the Trash: " + copy.filename().string());
    }
  }
}

MoveResult AppMover::run() const {
  const auto target = canonical();
  const bool targetExists = present(target);
  if (targetExists) {
    auto id = identifierOf(target);
    // Another app or an unreadable file at the target is left untouched, and the move ends.
    if (!id || *id != o_.identifier) return std::nullopt;
  }
  auto eject = s_.imageMount ? s_.imageMount(o_.running) : std::nullopt;
  std::optional<fsys::path> original;
  // A file inside a mounted image cannot be trashed, so only eject is set then. The original is
  // also left out when it is the target itself or its identifier does not match.
  if (!eject && normal(o_.running) != normal(target) && identifierOf(o_.running) == o_.identifier) {
    original = o_.running;
  }

  if (targetExists) {
    // With build 42 installed and 41 running, the installed copy is kept if its signature passes;
    // 40 installed would be replaced.
    bool reusable = buildOf(target) >= o_.build;
    if (reusable && s_.verify && s_.verify(target)) {
      log("default", "a same or newer copy is in Applications; using it");
      trashDuplicates(target, o_.running, std::nullopt);
      return MoveRelaunch{target, original, eject};
    }
    if (reusable) log("error", "the copy in Applications did not pass the signature check; replacing it");
    if (s_.processesOf) {
      auto killed = ProcessControl::quit(s_.processesOf(target), o_.quitDeadline, o_.quitPoll);
      if (!killed.empty()) log("default", "ended " + std::to_string(killed.size()) + " copies that did not quit");
    }
    if (auto error = trash(target)) {
      log("error", "old copy could not go to the Trash: " + *error);
      return std::nullopt;
    }
  }

  // Made 0755 whatever the umask: the file the autostart entry and the relaunch start lives here, and
  // no other user may replace it.
  fs::makeDirectories(o_.applications, 0755);
  if (auto error = copyFile(o_.running, target)) {
    log("error", "copy failed: " + *error);
    return std::nullopt;
  }
  if (!s_.verify || !s_.verify(target)) {
    // Never start a copy whose signature fails: take it away again.
    log("error", "the copy did not pass the signature check; removed");
    if (Trash(o_.homeTrash, {o_.applications}).insideRoots(target)) ::unlink(target.c_str());
    return std::nullopt;
  }
  trashDuplicates(target, o_.running, std::nullopt);
  return MoveRelaunch{target, original, eject};
}

bool AppMover::relaunch(const MoveRelaunch& how) const {
  // The result is ignored: an old copy that stays must not prevent the relaunch.
  if (how.original) trash(*how.original);
  std::optional<std::vector<std::string>> before;
  if (how.eject) {
    auto command = unmountCommand(*how.eject);
    // Unmounting is handed to the helper because an image stays busy while this process runs from
    // it. With no unmount tool the new copy is started all the same.
    if (!command.empty()) before = std::move(command);
  }
  if (s_.startAfterExit(::getpid(), {how.target.string()}, before)) return true;
  // Never opened at once instead: while this process holds the session's instance name, the new
  // copy would hand over to it and end.
  log("error", "the relaunch could not be arranged");
  return false;
}

void AppMover::cleanUpDuplicates() const {
  if (normal(o_.running) != normal(canonical())) return;
  // Passing this build as the limit keeps a newer duplicate: running 42 trashes 41 and 42 but
  // leaves 43.
  trashDuplicates(o_.running, o_.running, o_.build);
}

}  // namespace wren

namespace wren {

void AppMover::ejectLeftoverImages() const {
  if (!under(o_.running, o_.applications)) return;
  auto mounts = s_.mountedImages ? s_.mountedImages() : imageMounts();
  for (const auto& mount : mounts) {
    if (under(o_.running, mount)) continue;
    bool ours = false;
    std::error_code ec;
    fsys::directory_iterator it(mount, ec), end;
    for (int n = 0; !ec && it != end && n < 10000 && !ours; it.increment(ec), ++n) {
      if (it->path().extension() != ".AppImage") continue;
      // An optional compared with the identifier is false for an unreadable file. One match ends
      // the loop, which looks at the top level of the image only.
      ours = identifierOf(it->path()) == o_.identifier;
    }
    if (!ours) continue;
    bool done = s_.unmountImage ? s_.unmountImage(mount) : unmount(mount);
    if (done) {
      log("info", "ejected the Wren VPN disk image left mounted");
    } else {
      log("default", "disk image eject failed: " + mount.string());
    }
  }
}

}  // namespace wren
