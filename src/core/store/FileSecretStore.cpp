#include "core/store/FileSecretStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>
#include <utility>

#include "platform/fs/AtomicFile.h"

namespace wren {
namespace {

std::string describe(std::string_view what, const std::filesystem::path& path, int err) {
  std::string s = "keychain file store: ";
  s += what;
  s += ' ';
  s += path.string();
  s += ": ";
  s += std::strerror(err);
  return s;
}

// Why `dir` could not be made, named by the folder in the way: the nearest one that exists is not a
// folder, or cannot be written to. `fallback` when neither explains it.
std::string blockedFolder(const std::filesystem::path& dir, std::string fallback) {
  std::error_code ec;
  std::filesystem::path missing = dir;
  std::filesystem::path up = dir.parent_path();
  // Bounded by the path's depth: each step is one level up.
  while (!up.empty() && up != up.root_path() && !std::filesystem::exists(up, ec)) {
    missing = up;
    up = up.parent_path();
  }
  if (up.empty() || !std::filesystem::exists(up, ec)) return fallback;
  if (!std::filesystem::is_directory(up, ec)) {
    return up.string() + " is not a folder (" + std::strerror(ENOTDIR) + "), so " + dir.string() +
           " cannot be made";
  }
  if (::access(up.c_str(), W_OK | X_OK) != 0) {
    return "the folder " + missing.string() + " cannot be made in " + up.string() + ": " + std::strerror(errno);
  }
  return fallback;
}

std::optional<std::map<std::string, std::string, std::less<>>> parseItems(const std::string& text) {
  auto json = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  std::map<std::string, std::string, std::less<>> items;
  for (auto it = json.begin(); it != json.end(); ++it) {
    if (!it.value().is_string()) return std::nullopt;
    items.emplace(it.key(), it.value().get<std::string>());
  }
  return items;
}

}  // namespace

FileSecretStore::Identity FileSecretStore::identityOf(const struct stat& s) {
  return Identity{static_cast<unsigned long long>(s.st_dev),
                  static_cast<unsigned long long>(s.st_ino),
                  static_cast<long long>(s.st_size),
                  s.st_mtim.tv_sec,
                  s.st_mtim.tv_nsec,
                  s.st_ctim.tv_sec,
                  s.st_ctim.tv_nsec};
}

FileSecretStore::FileSecretStore(std::filesystem::path directory, std::string name, SecretStoreReport report)
    : directory_(std::move(directory)),
      url_(directory_ / name),
      report_(report ? std::move(report) : SecretStoreReport(reportToStderr)),
      lock_(directory_ / "keychain.lock") {
  if (auto problem = fs::preparePrivateDirectory(directory_)) {
    std::error_code ec;
    problem_ = std::filesystem::exists(directory_, ec) ? *problem : blockedFolder(directory_, *problem);
    report_("keychain file store: " + *problem_);
    return;
  }
  usable_ = true;
  // Only when there is something to sweep: the lock file stays unopened until the first change.
  if (!fs::temporariesOf(url_).empty()) {
    fs::ReentrantFileLock::Guard guard(lock_);
    if (guard.held()) sweepTemporariesLocked();
  }
}

void FileSecretStore::sweepTemporariesLocked() {
  // Every writer holds the lock across its write, so a temporary seen now belongs to one that died.
  for (const auto& stale : fs::temporariesOf(url_)) {
    if (::unlink(stale.c_str()) != 0 && errno != ENOENT) report_(describe("cannot remove", stale, errno));
  }
}

FileSecretStore::~FileSecretStore() = default;

void FileSecretStore::refreshLocked() {
  struct stat st {};
  if (::stat(url_.c_str(), &st) != 0) {
    if (errno == ENOENT) {
      items_.clear();
      state_ = FileState::absent;
      identity_ = {};
    } else {
      state_ = FileState::unreadable;
    }
    return;
  }
  if (state_ == FileState::loaded && identityOf(st) == identity_) return;

  int fd = ::open(url_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    if (errno == ENOENT) {
      items_.clear();
      state_ = FileState::absent;
      identity_ = {};
    } else {
      report_(describe("cannot open", url_, errno));
      state_ = FileState::unreadable;
    }
    return;
  }
  struct stat opened {};
  std::string text;
  bool ok = ::fstat(fd, &opened) == 0;
  int err = errno;
  if (ok && (opened.st_mode & 077) != 0 && opened.st_uid == ::geteuid()) ::fchmod(fd, 0600);
  char buf[16384];
  while (ok) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ok = false;
      err = errno;
    }
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (!ok) {
    report_(describe("cannot read", url_, err));
    state_ = FileState::unreadable;
    return;
  }
  // A malformed file holds nothing usable: it reads as empty, and the next write replaces it.
  auto parsed = parseItems(text);
  items_ = parsed ? std::move(*parsed) : Items{};
  state_ = FileState::loaded;
  identity_ = identityOf(opened);
}

std::optional<Bytes> FileSecretStore::get(std::string_view name) {
  return read(name).value;
}

SecretStore::Read FileSecretStore::read(std::string_view name) {
  // A refused directory may hold a file planted by someone else: nothing in it is ours to read.
  if (!usable_) return {Read::Status::failed, std::nullopt};
  std::lock_guard guard(stateMutex_);
  refreshLocked();
  if (state_ == FileState::unreadable) return {Read::Status::failed, std::nullopt};
  auto it = items_.find(name);
  if (it == items_.end()) return {Read::Status::missing, std::nullopt};
  auto bytes = base64::decode(it->second);
  if (!bytes) return {Read::Status::missing, std::nullopt};
  return {Read::Status::found, std::move(bytes)};
}

template <typename F>
bool FileSecretStore::change(std::string_view what, bool always, F&& edit) {
  fs::ReentrantFileLock::Guard guard(lock_);
  const int lockError = errno;
  std::lock_guard state(stateMutex_);
  if (!usable_) {
    report_("keychain file store: " + std::string(what) + " not written: the directory " +
            directory_.string() + " is not usable");
    return false;
  }
  if (!guard.held()) {
    report_("keychain file store: " + std::string(what) + " not written: cannot lock " +
            lock_.path().string() + ": " + std::strerror(lockError));
    return false;
  }
  refreshLocked();
  if (state_ == FileState::unreadable) {
    // Writing now would replace records we could not read.
    report_("keychain file store: " + std::string(what) + " not written: " + url_.string() +
            " is unreadable");
    return false;
  }
  Items next = items_;
  edit(next);
  if (!always && next == items_) return true;

  nlohmann::json json = nlohmann::json::object();
  for (const auto& [k, v] : next) json[k] = v;
  std::string text = json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (!fs::writeFileAtomically(url_, text, 0600)) {
    report_("keychain file store: " + std::string(what) + " not written: cannot replace " + url_.string() +
            ": " + std::strerror(errno));
    return false;
  }
  items_ = std::move(next);
  // Other writers are shut out until the guard goes, so the file now at the path is ours.
  struct stat st {};
  if (::stat(url_.c_str(), &st) == 0) {
    state_ = FileState::loaded;
    identity_ = identityOf(st);
  } else {
    state_ = FileState::unread;
  }
  return true;
}

bool FileSecretStore::set(std::string_view name, std::optional<ByteView> bytes) {
  if (bytes) return write(name, *bytes);
  std::string_view one[] = {name};
  return remove(one);
}

bool FileSecretStore::write(std::string_view name, ByteView bytes) {
  std::string encoded = base64::encode(bytes);
  return change(name, false,
                [&](Items& items) { items.insert_or_assign(std::string(name), std::move(encoded)); });
}

bool FileSecretStore::remove(std::span<const std::string_view> names) {
  std::string what = names.size() == 1 ? std::string(names.front()) : std::string("removal of several items");
  return change(what, false, [&](Items& items) {
    for (auto n : names) {
      if (auto it = items.find(n); it != items.end()) items.erase(it);
    }
  });
}

bool FileSecretStore::eraseAll() {
  fs::ReentrantFileLock::Guard guard(lock_);
  bool erased = change("erase", true, [](Items& items) { items.clear(); });
  // A copy of the items a killed write left behind is erased with them.
  if (usable_ && guard.held()) sweepTemporariesLocked();
  return erased;
}

}  // namespace wren
