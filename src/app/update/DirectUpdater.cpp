#include "app/update/DirectUpdater.h"

#include <boost/asio/post.hpp>
#include <boost/url/parse.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <random>
#include <system_error>

#include "app/update/SignedAppFile.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/TaskHandle.h"
#include "platform/crypto/Sha256Stream.h"

namespace wren {

namespace asio = boost::asio;
namespace fsys = std::filesystem;

struct DirectUpdater::State {
  explicit State(Deps d) : deps(std::move(d)) {}
  Deps deps;
  std::optional<DirectRelease> available;
  bool showPage = false;
  bool installing = false;
  int gateRuns = 0;
  std::optional<std::string> failure;
  std::optional<Phase> phase;
  bool retryable = false;
  /// The last check attempt; none: the first check after launch always asks.
  std::optional<Clock::MonoTime> lastCheck;
  std::optional<std::string> unopened;
  std::function<void()> changed;

  void publish() const {
    if (changed) changed();
  }
  void log(std::string_view level, const std::string& text) const {
    if (deps.hooks.log) deps.hooks.log(level, text);
  }
};

namespace {

std::string describe(DirectUpdater::UpdateError::Kind kind, int status, const std::string& text) {
  using Kind = DirectUpdater::UpdateError::Kind;
  switch (kind) {
    case Kind::signature: return "signature check failed (" + std::to_string(status) + ")";
    case Kind::replace: return "replace failed: " + text;
    case Kind::download: return "download failed";
    case Kind::hash: return "SHA-256 differs from the API";
    case Kind::noApp: return "no app file in the download";
    case Kind::notNewer: return "the new copy is not newer";
  }
  return "update failed";
}

// An address the download can be asked for: an https URI (every escape well formed) with a host,
// nothing that is no URL character.
bool parsesAsAddress(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme)) return false;
  if (!std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7f && c != '\\'; })) return false;
  auto parsed = boost::urls::parse_absolute_uri(url);
  return parsed && parsed->has_authority() && !parsed->encoded_host().empty();
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; });
  return s;
}

std::string newUuid() {
  std::random_device device;
  std::array<std::uint8_t, 16> b{};
  for (auto& x : b) x = static_cast<std::uint8_t>(device());
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | 0x40);
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
  auto h = hex::encode(ByteView(b.data(), b.size()));
  std::transform(h.begin(), h.end(), h.begin(), [](char c) { return c >= 'a' && c <= 'f' ? char(c - 32) : c; });
  return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

// Removes a path when the scope ends, unless kept.
struct RemoveOnExit {
  fsys::path path;
  bool keep = false;
  RemoveOnExit() = default;
  explicit RemoveOnExit(fsys::path p) : path(std::move(p)) {}
  RemoveOnExit(const RemoveOnExit&) = delete;
  RemoveOnExit& operator=(const RemoveOnExit&) = delete;
  ~RemoveOnExit() {
    if (keep || path.empty()) return;
    std::error_code ignored;
    fsys::remove_all(path, ignored);
  }
};

}  // namespace

DirectUpdater::UpdateError::UpdateError(Kind kind, int status, std::string text)
    : std::runtime_error(describe(kind, status, text)), kind_(kind), status_(status) {}

DirectUpdater::DirectUpdater(Deps deps) : s_(std::make_shared<State>(std::move(deps))) {
  if (!s_->deps.network) s_->deps.network = s_->deps.main;
}
DirectUpdater::~DirectUpdater() = default;

const std::optional<DirectRelease>& DirectUpdater::available() const { return s_->available; }
bool DirectUpdater::showPage() const { return s_->showPage; }
bool DirectUpdater::installing() const { return s_->installing; }
bool DirectUpdater::updatingFromGate() const { return s_->gateRuns > 0; }
const std::optional<std::string>& DirectUpdater::failure() const { return s_->failure; }
const std::optional<DirectUpdater::Phase>& DirectUpdater::phase() const { return s_->phase; }
bool DirectUpdater::retryable() const { return s_->retryable; }
bool DirectUpdater::packageManaged() const {
  return s_->deps.hooks.packageManaged && s_->deps.hooks.packageManaged();
}
const std::optional<std::string>& DirectUpdater::unopenedLink() const { return s_->unopened; }
void DirectUpdater::onChange(std::function<void()> changed) { s_->changed = std::move(changed); }

void DirectUpdater::setShowPage(bool value) {
  if (s_->showPage == value) return;
  s_->showPage = value;
  s_->publish();
}

std::int64_t DirectUpdater::parseBuild(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return 0;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    if (value > (INT64_MAX - (c - '0')) / 10) return 0;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

bool DirectUpdater::acceptable(const DirectRelease& r, std::int64_t currentBuild, const Settings& settings) {
  return currentBuild < r.build                       //
         && r.teamId == settings.signer               //
         && r.url.starts_with(settings.downloadPrefix)  //
         && r.url.ends_with(settings.suffix)          //
         && r.sha256.size() == 64                     //
         && parsesAsAddress(r.url);
}

namespace {

using StatePtr = std::shared_ptr<DirectUpdater::State>;
using UpdateError = DirectUpdater::UpdateError;
using Phase = DirectUpdater::Phase;

asio::awaitable<bool> openLink(StatePtr s, std::string link) {
  bool opened = false;
  if (s->deps.hooks.openUrl) {
    auto opening = s->deps.hooks.openUrl(link);
    opened = co_await std::move(opening);
  }
  std::optional<std::string> unopened;
  if (!opened) unopened = link;
  if (s->unopened != unopened) {
    s->unopened = std::move(unopened);
    s->publish();
  }
  if (!opened) s->log("error", "no opener took " + link);
  co_return opened;
}

asio::awaitable<bool> openDownloadPage(StatePtr s) {
  if (s->deps.settings.downloadPage.empty()) co_return false;
  auto opening = openLink(s, s->deps.settings.downloadPage);
  co_return co_await std::move(opening);
}

bool managedByPackages(const StatePtr& s) { return s->deps.hooks.packageManaged && s->deps.hooks.packageManaged(); }

asio::awaitable<void> checkOn(StatePtr s, DirectUpdater::ReleaseQuery query) {
  // Measured on the monotonic clock: a wall clock set back cannot stop checks for hours or days.
  const auto now = s->deps.clock.monoNow();
  if (s->lastCheck && now - *s->lastCheck <= s->deps.timing.throttle) co_return;
  // Set before the request, so a second call while this one waits returns at once.
  const auto previous = s->lastCheck;
  s->lastCheck = now;
  std::optional<DirectRelease> release;
  try {
    auto asking = query();
    release = co_await std::move(asking);
  } catch (...) {
    // A failed request (offline, say) is no attempt: the next activation asks again. Unless a newer
    // attempt has started meanwhile (the gate's).
    if (s->lastCheck == now) s->lastCheck = previous;
    co_return;
  }
  if (!release) co_return;
  const auto current = s->deps.hooks.currentBuild ? s->deps.hooks.currentBuild() : 0;
  if (!DirectUpdater::acceptable(*release, current, s->deps.settings)) co_return;
  s->log("info", "build " + std::to_string(release->build) + " is available (this is " + std::to_string(current) + ")");
  if (!s->available || s->available->build != release->build) {
    s->failure.reset();
    s->showPage = true;
  }
  s->available = std::move(*release);
  s->publish();
}

// The staged app file: a private folder (0700 whatever the umask) beside the installed file and the
// file in it, both held open from creation to the rename, so what was checked is what is put in
// place: the file is checked through its descriptor and renamed relative to the folders' descriptors,
// never through a path another user could change in between.
struct Staged {
  int parentFd = -1;
  int folderFd = -1;
  int fileFd = -1;
  std::string folderName;
  std::string fileName;
  bool keep = false;
  Staged() = default;
  Staged(const Staged&) = delete;
  Staged& operator=(const Staged&) = delete;
  ~Staged() {
    if (!keep && folderFd >= 0) {
      if (!fileName.empty()) ::unlinkat(folderFd, fileName.c_str(), 0);
      if (parentFd >= 0) ::unlinkat(parentFd, folderName.c_str(), AT_REMOVEDIR);
    }
    for (int fd : {fileFd, folderFd, parentFd}) {
      if (fd >= 0) ::close(fd);
    }
  }
  fsys::path fileThroughDescriptor() const { return fsys::path("/proc/self/fd") / std::to_string(fileFd); }
};

[[noreturn]] void failStaging(const char* what) {
  throw fsys::filesystem_error(what, std::error_code(errno, std::generic_category()));
}

// Makes the staging folder and copies `download` into it. Blocking.
std::shared_ptr<Staged> stage(const fsys::path& download, const fsys::path& installed) {
  auto staged = std::make_shared<Staged>();
  const fsys::path parent = installed.parent_path().empty() ? fsys::path(".") : installed.parent_path();
  staged->parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (staged->parentFd < 0) failStaging("open the app file's folder");
  staged->folderName = ".wren-update-" + newUuid();
  if (::mkdirat(staged->parentFd, staged->folderName.c_str(), 0700) != 0) failStaging("make the staging folder");
  staged->folderFd = ::openat(staged->parentFd, staged->folderName.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (staged->folderFd < 0 || ::fstat(staged->folderFd, &st) != 0) failStaging("open the staging folder");
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    errno = EPERM;
    failStaging("the staging folder is not ours");
  }
  // The mode asked for at creation is already cut by the umask only; set it outright.
  if (::fchmod(staged->folderFd, 0700) != 0) failStaging("make the staging folder private");
  staged->fileName = installed.filename().string();
  staged->fileFd = ::openat(staged->folderFd, staged->fileName.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (staged->fileFd < 0) {
    staged->fileName.clear();
    failStaging("make the staged file");
  }
  const int in = ::open(download.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) failStaging("open the download");
  std::array<char, 1 << 16> buffer{};
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(staged->fileFd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) {
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (!ok || ::fsync(staged->fileFd) != 0) throw UpdateError(UpdateError::Kind::replace, 0, "copy");
  return staged;
}

// Downloads, checks and stages the release. Throws UpdateError, DownloadFailure or a file error.
// Leaves no download behind, and the staging folder only on success.
asio::awaitable<std::shared_ptr<Staged>> fetchAndVerify(StatePtr s, DirectRelease release,
                                                        std::function<void(std::optional<double>)> progress,
                                                        std::function<void()> checking) {
  const auto& settings = s->deps.settings;
  const auto& timing = s->deps.timing;
  if (!release.url.starts_with(settings.downloadPrefix)) throw UpdateError(UpdateError::Kind::download);

  const fsys::path dir = s->deps.downloadDirectory;
  fsys::create_directories(dir);
  fsys::permissions(dir, fsys::perms::owner_all, fsys::perm_options::replace);

  std::exception_ptr remembered = std::make_exception_ptr(UpdateError(UpdateError::Kind::download));
  std::optional<fsys::path> file;
  const std::string expected = lower(release.sha256);
  for (const auto& source : release.sources()) {
    if (!parsesAsAddress(source)) continue;
    fsys::path got;
    try {
      auto report = [progress](std::uint64_t received, std::optional<std::uint64_t> size) {
        if (size && *size >= 1) {
          progress(std::min(1.0, static_cast<double>(received) / static_cast<double>(*size)));
        } else {
          progress(std::nullopt);
        }
      };
      // Named, not temporaries in the co_await expression: GCC 12 mishandles their lifetime there.
      auto fetching = s->deps.hooks.fetch(source, dir, timing.maxSize, timing.idleLimit, timing.totalLimit, report);
      auto spawned = runOn(s->deps.network, std::move(fetching));
      got = co_await std::move(spawned);
    } catch (...) {
      remembered = std::current_exception();
      continue;
    }
    // From here this source's file goes as soon as the source is given up.
    RemoveOnExit guard(got);
    checking();
    std::string digest;
    try {
      auto hash = [got] { return hex::encode(Sha256Stream::ofFile(got)); };
      auto hashing = offload(s->deps.pool, std::move(hash));
      digest = co_await std::move(hashing);
    } catch (...) {
      remembered = std::current_exception();
      continue;
    }
    if (digest != expected) {
      remembered = std::make_exception_ptr(UpdateError(UpdateError::Kind::hash));
      continue;
    }
    guard.keep = true;
    file = got;
    break;
  }
  if (!file) std::rethrow_exception(remembered);
  RemoveOnExit download(*file);

  // The job holds copies of what it needs, never the updater: it may still run on the pool after the
  // updater is gone.
  const fsys::path installed = s->deps.hooks.installedFile();
  const auto current = s->deps.hooks.currentBuild ? s->deps.hooks.currentBuild() : 0;
  auto job = [from = *file, installed, release, settings, current] {
    auto staged = stage(from, installed);
    DirectUpdater::verify(staged->fileThroughDescriptor(), release, settings, current);
    if (::fchmod(staged->fileFd, 0755) != 0) throw UpdateError(UpdateError::Kind::replace, 0, "mode");
    return staged;
  };
  auto staging = offload(s->deps.pool, std::move(job));
  co_return co_await std::move(staging);
}

// Renames the staged app file over the installed one, removes the staging folder, arranges the
// relaunch and asks the app to quit. Throws UpdateError::replace.
void replaceSelf(const StatePtr& s, Staged& staged) {
  const auto& hooks = s->deps.hooks;
  const fsys::path installed = hooks.installedFile();
  // Beside the installed file, so on its file system: the rename is atomic and a reader sees either
  // the old file or the new one.
  if (::renameat(staged.folderFd, staged.fileName.c_str(), staged.parentFd, installed.filename().c_str()) != 0) {
    throw UpdateError(UpdateError::Kind::replace, 0, std::generic_category().message(errno));
  }
  staged.fileName.clear();
  if (hooks.relaunch && !hooks.relaunch(installed)) s->log("error", "relaunch could not be arranged");
  if (hooks.terminate) hooks.terminate();
}

asio::awaitable<void> installOn(StatePtr s) {
  if (!s->available || s->installing) co_return;
  // The package manager owns an app it installed; and a file that failed its checks is never offered
  // again: both go to the download page.
  if (managedByPackages(s) || (s->failure && !s->retryable)) {
    auto opening = openDownloadPage(s);
    co_await std::move(opening);
    co_return;
  }
  s->installing = true;
  s->failure.reset();
  s->retryable = false;
  s->phase = Phase{Phase::Kind::downloading, std::nullopt};
  s->publish();

  std::weak_ptr<DirectUpdater::State> weak = s;
  auto main = s->deps.main;
  auto progress = [weak, main](std::optional<double> fraction) {
    asio::post(main, [weak, fraction] {
      auto s = weak.lock();
      // A report that arrives after the install ended changes nothing.
      if (!s || !s->installing) return;
      s->phase = Phase{Phase::Kind::downloading, fraction};
      s->publish();
    });
  };
  auto checking = [weak, main] {
    asio::post(main, [weak] {
      auto s = weak.lock();
      if (!s || !s->installing) return;
      s->phase = Phase{Phase::Kind::checking, std::nullopt};
      s->publish();
    });
  };

  std::exception_ptr error;
  try {
    auto fetching = fetchAndVerify(s, *s->available, progress, checking);
    auto staged = co_await std::move(fetching);
    s->phase = Phase{Phase::Kind::installing, std::nullopt};
    s->publish();
    replaceSelf(s, *staged);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const DirectUpdater::DownloadFailure& e) {
      s->log("error", std::string("update download failed: ") + e.what());
      s->failure = std::string(DirectUpdater::downloadFailedText);
      s->retryable = true;
    } catch (const UpdateError& e) {
      if (e.kind() == UpdateError::Kind::download) {
        s->log("error", "update download failed: no source gave the file");
        s->failure = std::string(DirectUpdater::downloadFailedText);
        s->retryable = true;
      } else {
        s->log("error", std::string("update failed: ") + e.what());
        s->failure = std::string(DirectUpdater::installFailedText);
      }
    } catch (const std::exception& e) {
      s->log("error", std::string("update failed: ") + e.what());
      s->failure = std::string(DirectUpdater::installFailedText);
    } catch (...) {
      s->log("error", "update failed: unknown error");
      s->failure = std::string(DirectUpdater::installFailedText);
    }
  }
  s->installing = false;
  s->phase.reset();
  s->publish();
}

// Marks the gate's update as running from its first step (the release check) to its end, whichever
// way it ends.
struct GateRun {
  explicit GateRun(StatePtr state) : s(std::move(state)) {
    if (s->gateRuns++ == 0) s->publish();
  }
  ~GateRun() {
    if (--s->gateRuns == 0) s->publish();
  }
  GateRun(const GateRun&) = delete;
  GateRun& operator=(const GateRun&) = delete;
  StatePtr s;
};

asio::awaitable<void> updateFromGateOn(StatePtr s, DirectUpdater::ReleaseQuery query, std::optional<std::string> link) {
  GateRun running(s);
  s->lastCheck.reset();
  auto checking = checkOn(s, std::move(query));
  co_await std::move(checking);
  if (managedByPackages(s)) {
    // The notice's own address when it is one the browser can be handed, else the download page.
    auto opening = link && parsesAsAddress(*link) ? openLink(s, *link) : openDownloadPage(s);
    co_await std::move(opening);
  } else if (s->available) {
    auto installing = installOn(s);
    co_await std::move(installing);
  } else {
    auto opening = openDownloadPage(s);
    co_await std::move(opening);
  }
}

}  // namespace

asio::awaitable<void> DirectUpdater::check(ReleaseQuery query) { return checkOn(s_, std::move(query)); }

asio::awaitable<void> DirectUpdater::updateFromGate(ReleaseQuery query, std::optional<std::string> link) {
  return updateFromGateOn(s_, std::move(query), std::move(link));
}

asio::awaitable<void> DirectUpdater::install() { return installOn(s_); }

void DirectUpdater::beginConnecting() {
  if (s_->installing) return;
  s_->phase = Phase{Phase::Kind::connecting, std::nullopt};
  s_->publish();
}

void DirectUpdater::connectingEnded() {
  if (!s_->phase || s_->phase->kind != Phase::Kind::connecting) return;
  s_->phase.reset();
  s_->publish();
}

asio::awaitable<bool> DirectUpdater::openDownload() { return openDownloadPage(s_); }

void DirectUpdater::verify(const fsys::path& app, const DirectRelease& release, const Settings& settings,
                           std::int64_t current) {
  SignedAppFile::Verdict verdict;
  try {
    verdict = SignedAppFile::verify(app, settings.signingKey);
  } catch (const std::exception&) {
    throw UpdateError(UpdateError::Kind::signature, signatureUnreadable);
  }
  switch (verdict.check) {
    case SignedAppFile::Check::ok: break;
    case SignedAppFile::Check::noManifest: throw UpdateError(UpdateError::Kind::noApp);
    case SignedAppFile::Check::badSignature: throw UpdateError(UpdateError::Kind::signature, signatureInvalid);
    case SignedAppFile::Check::programDiffers:
      throw UpdateError(UpdateError::Kind::signature, signatureProgramDiffers);
  }
  if (verdict.manifest->identifier != settings.identifier)
    throw UpdateError(UpdateError::Kind::signature, signatureOtherApp);
  const auto build = verdict.manifest->build;
  if (!(current < build && build == release.build)) throw UpdateError(UpdateError::Kind::notNewer);
}

namespace {

asio::awaitable<void> installWithRetryOn(StatePtr s, DirectUpdater::RetryHooks hooks) {
  auto first = installOn(s);
  co_await std::move(first);
  if (!s->failure || !s->retryable || hooks.tunnelOn() || hooks.tunnelBusy() || !hooks.signedIn()) co_return;
  if (!s->installing) {
    s->phase = Phase{Phase::Kind::connecting, std::nullopt};
    s->publish();
  }
  try {
    auto connecting = hooks.connect();
    co_await std::move(connecting);
  } catch (...) {
  }
  for (int look = 0; look < s->deps.timing.tunnelLooks; ++look) {
    if (hooks.tunnelOn()) continue;
    try {
      auto waiting = s->deps.clock.sleep(s->deps.timing.tunnelLookWait);
      co_await std::move(waiting);
    } catch (...) {
      // An interrupted wait counts as done.
    }
  }
  if (s->phase && s->phase->kind == Phase::Kind::connecting) {
    s->phase.reset();
    s->publish();
  }
  if (hooks.tunnelOn()) {
    auto again = installOn(s);
    co_await std::move(again);
  }
}

}  // namespace

asio::awaitable<void> DirectUpdater::installWithRetry(RetryHooks hooks) { return installWithRetryOn(s_, std::move(hooks)); }

}  // namespace wren
