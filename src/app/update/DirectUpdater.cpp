#include "app/update/DirectUpdater.h"

#include <boost/asio/post.hpp>

#include <algorithm>
#include <random>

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
  std::optional<MacDirectRelease> available;
  bool showPage = false;
  bool installing = false;
  std::optional<std::string> failure;
  std::optional<Phase> phase;
  bool retryable = false;
  /// The last check attempt; none: the first check after launch always asks.
  std::optional<Clock::MonoTime> lastCheck;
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

// An address the download can be asked for: https, a host, nothing that is no URL character.
bool parsesAsAddress(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (!url.starts_with(scheme) || url.size() == scheme.size()) return false;
  if (url[scheme.size()] == '/') return false;
  return std::all_of(url.begin(), url.end(), [](char c) { return c > ' ' && c < 0x7f && c != '\\'; });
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

const std::optional<MacDirectRelease>& DirectUpdater::available() const { return s_->available; }
bool DirectUpdater::showPage() const { return s_->showPage; }
bool DirectUpdater::installing() const { return s_->installing; }
const std::optional<std::string>& DirectUpdater::failure() const { return s_->failure; }
const std::optional<DirectUpdater::Phase>& DirectUpdater::phase() const { return s_->phase; }
bool DirectUpdater::retryable() const { return s_->retryable; }
bool DirectUpdater::packageManaged() const {
  return s_->deps.hooks.packageManaged && s_->deps.hooks.packageManaged();
}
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

bool DirectUpdater::acceptable(const MacDirectRelease& r, std::int64_t currentBuild, const Settings& settings) {
  return currentBuild < r.build                       //
         && r.teamId == settings.signer               //
         && r.url.starts_with(settings.downloadPrefix)  //
         && r.url.ends_with(settings.suffix)          //
         && r.sha256.size() == 64                     //
         && parsesAsAddress(r.url);
}

asio::awaitable<void> DirectUpdater::check(ReleaseQuery query) {
  auto s = s_;
  // Measured on the monotonic clock: a wall clock set back cannot stop checks for hours or days.
  const auto now = s->deps.clock.monoNow();
  if (s->lastCheck && now - *s->lastCheck <= s->deps.timing.throttle) co_return;
  s->lastCheck = now;
  std::optional<MacDirectRelease> release;
  try {
    auto asking = query();
    release = co_await std::move(asking);
  } catch (...) {
    co_return;
  }
  if (!release) co_return;
  const auto current = s->deps.hooks.currentBuild ? s->deps.hooks.currentBuild() : 0;
  if (!acceptable(*release, current, s->deps.settings)) co_return;
  s->log("info", "build " + std::to_string(release->build) + " is available (this is " + std::to_string(current) + ")");
  if (!s->available || s->available->build != release->build) {
    s->failure.reset();
    s->showPage = true;
  }
  s->available = std::move(*release);
  s->publish();
}

asio::awaitable<void> DirectUpdater::updateFromGate(ReleaseQuery query) {
  s_->lastCheck.reset();
  co_await check(std::move(query));
  if (s_->available) {
    co_await install();
  } else if (s_->deps.hooks.openUrl) {
    s_->deps.hooks.openUrl(s_->deps.settings.downloadPage);
  }
}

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

void DirectUpdater::openDownload() {
  if (s_->deps.hooks.openUrl && !s_->deps.settings.downloadPage.empty())
    s_->deps.hooks.openUrl(s_->deps.settings.downloadPage);
}

asio::awaitable<void> DirectUpdater::install() {
  auto s = s_;
  if (!s->available || s->installing) co_return;
  // The package manager owns an app it installed; and a file that failed its checks is never offered
  // again: both go to the download page.
  if (packageManaged() || (s->failure && !s->retryable)) {
    openDownload();
    co_return;
  }
  s->installing = true;
  s->failure.reset();
  s->retryable = false;
  s->phase = Phase{Phase::Kind::downloading, std::nullopt};
  s->publish();

  std::weak_ptr<State> weak = s;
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
    auto fetching = fetchAndVerify(*s->available, progress, checking);
    auto staged = co_await std::move(fetching);
    s->phase = Phase{Phase::Kind::installing, std::nullopt};
    s->publish();
    replaceSelf(staged);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    try {
      std::rethrow_exception(error);
    } catch (const DownloadFailure& e) {
      s->log("error", std::string("update download failed: ") + e.what());
      s->failure = std::string(downloadFailedText);
      s->retryable = true;
    } catch (const UpdateError& e) {
      if (e.kind() == UpdateError::Kind::download) {
        s->log("error", "update download failed: no source gave the file");
        s->failure = std::string(downloadFailedText);
        s->retryable = true;
      } else {
        s->log("error", std::string("update failed: ") + e.what());
        s->failure = std::string(installFailedText);
      }
    } catch (const std::exception& e) {
      s->log("error", std::string("update failed: ") + e.what());
      s->failure = std::string(installFailedText);
    } catch (...) {
      s->log("error", "update failed: unknown error");
      s->failure = std::string(installFailedText);
    }
  }
  s->installing = false;
  s->phase.reset();
  s->publish();
}

asio::awaitable<fsys::path> DirectUpdater::fetchAndVerify(MacDirectRelease release,
                                                          std::function<void(std::optional<double>)> progress,
                                                          std::function<void()> checking) {
  auto s = s_;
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
      auto hashing = offload(s->deps.pool, [got] { return hex::encode(Sha256Stream::ofFile(got)); });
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

  const fsys::path installed = s->deps.hooks.installedFile();
  const fsys::path staging = installed.parent_path() / (".wren-update-" + newUuid());
  fsys::create_directory(staging);
  // Removed on every way out but success.
  RemoveOnExit stagingGuard(staging);
  fsys::path staged = staging / installed.filename();
  auto copying = offload(s->deps.pool, [from = *file, staged] {
    std::error_code ec;
    fsys::copy_file(from, staged, ec);
    if (!ec) fsys::permissions(staged, fsys::perms::owner_read | fsys::perms::owner_write, fsys::perm_options::replace, ec);
    return !ec;
  });
  const bool copied = co_await std::move(copying);
  if (!copied) throw UpdateError(UpdateError::Kind::replace, 0, "copy");
  auto verifying = offload(s->deps.pool, [this, staged, release] { verify(staged, release); });
  co_await std::move(verifying);
  fsys::permissions(staged, fsys::perms::owner_all | fsys::perms::group_read | fsys::perms::group_exec |
                                fsys::perms::others_read | fsys::perms::others_exec,
                    fsys::perm_options::replace);
  stagingGuard.keep = true;
  co_return fsys::path(staged.native());
}

void DirectUpdater::verify(const fsys::path& app, const MacDirectRelease& release) const {
  const auto& settings = s_->deps.settings;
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
  const auto current = s_->deps.hooks.currentBuild ? s_->deps.hooks.currentBuild() : 0;
  const auto build = verdict.manifest->build;
  if (!(current < build && build == release.build)) throw UpdateError(UpdateError::Kind::notNewer);
}

void DirectUpdater::replaceSelf(const fsys::path& staged) {
  const auto& hooks = s_->deps.hooks;
  const fsys::path installed = hooks.installedFile();
  RemoveOnExit staging(staged.parent_path());
  std::error_code ec;
  // Beside the installed file, so on its file system: the rename is atomic and a reader sees either
  // the old file or the new one.
  fsys::rename(staged, installed, ec);
  if (ec) throw UpdateError(UpdateError::Kind::replace, 0, ec.message());
  if (hooks.relaunch && !hooks.relaunch(installed)) s_->log("error", "relaunch could not be arranged");
  if (hooks.terminate) hooks.terminate();
}

asio::awaitable<void> DirectUpdater::installWithRetry(RetryHooks hooks) {
  auto s = s_;
  co_await install();
  if (!s->failure || !s->retryable || hooks.tunnelOn() || hooks.tunnelBusy() || !hooks.signedIn()) co_return;
  beginConnecting();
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
  connectingEnded();
  if (hooks.tunnelOn()) co_await install();
}

}  // namespace wren
