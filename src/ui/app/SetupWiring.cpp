/*
 * Connects the set-up model to the desktop, the pages and the app model. The constructor makes the
 * service installer, fills the model's hooks and attaches the pages' state; `connect` later adds
 * the sign-in state and the two page actions, which run in `actions_`. The hooks that deal with
 * the app file look it up again on each call, and those that need a mover build a new one, so no
 * mover state is shared between them. `shutdown` ends the model before it waits for the actions.
 */
#include "ui/app/SetupWiring.h"

#include <QGuiApplication>
#include <QString>
#include <QUrl>

#include <boost/asio/post.hpp>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "app/model/AppModel.h"
#include "app/mover/AppMover.h"
#include "app/tunnel/TunnelController.h"
#include "app/update/DirectUpdater.h"
#include "app/update/SignedAppFile.h"
#include "platform/async/BlockingPool.h"
#include "platform/bytes/Bytes.h"
#include "platform/deploy/Deployment.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/fs/Trash.h"
#include "platform/process/ProcessList.h"
#include "platform/service/ServiceInstallers.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/desktop/DetachedLaunch.h"

namespace wren::ui {

namespace {

namespace fs = std::filesystem;

// The app file the app-file runtime started; nothing when this process is not one (a package's or a
// build tree's program, which the package manager or the developer keeps in place).
std::optional<fs::path> appFile() {
  // Only an absolute path counts: with the variable unset, empty or relative, the callers take
  // this process for one that does not run from an app file.
  const char* file = std::getenv("APPIMAGE");
  if (!file || *file != '/') return std::nullopt;
  return fs::path(file);
}

// Other processes of this user started from `file`: their program is the file, or the app-file
// runtime started them from it.
std::vector<pid_t> processesOf(const fs::path& file) {
  std::vector<pid_t> out;
  std::error_code ec;
  // The links under /proc hold resolved paths, so `file` is resolved too before the comparison; a
  // path through a symbolic link would otherwise never match.
  const fs::path wanted = fs::weakly_canonical(file, ec);
  const std::string marker = "APPIMAGE=" + file.string();
  for (const auto& p : ProcessList::read()) {
    if (p.pid == ::getpid()) continue;
    const fs::path dir = fs::path("/proc") / std::to_string(p.pid);
    // The `!ec` matters: a link that cannot be read gives an empty path, which would equal
    // `wanted` if resolving that had failed as well.
    if (fs::read_symlink(dir / "exe", ec) == wanted && !ec) {
      out.push_back(p.pid);
      continue;
    }
    // The program of a mounted app file is not the file itself, so its environment is searched for
    // the marker. Entries there end in a zero byte, hence the delimiter. A process that has ended
    // or may not be read yields no entries and is left out.
    std::ifstream environ(dir / "environ", std::ios::binary);
    std::string entry;
    while (environ && std::getline(environ, entry, '\0')) {
      if (entry == marker) {
        out.push_back(p.pid);
        break;
      }
    }
  }
  return out;
}

// The user's applications folder, where the move puts the app file.
fs::path applicationsFolder() {
  const char* home = std::getenv("HOME");
  // Without an absolute HOME this gives /nonexistent/Applications, a path meant to match no real
  // folder, rather than one relative to the working directory.
  return fs::path(home && *home == '/' ? home : "/nonexistent") / "Applications";
}

AppMover makeMover(const Deployment& deployment, const std::string& build, const fs::path& running,
                   std::function<void(const std::string&, const std::string&)> log) {
  AppMover::Options o;
  o.applications = applicationsFolder();
  o.installPrefixes = {"/usr"};
  o.identifier = deployment.identifierPrefix + ".direct";
  o.build = DirectUpdater::parseBuild(build);
  o.running = running;
  o.homeTrash = Trash::homeTrashDirectory().value_or(fs::path());
  AppMover::System s;
  // A file that cannot be read is reported like one without a manifest, so a filesystem error on a
  // single file does not escape into the mover.
  s.info = [](const fs::path& file) -> std::optional<AppMover::AppFileInfo> {
    try {
      auto manifest = SignedAppFile::readManifest(file);
      if (!manifest) return std::nullopt;
      return AppMover::AppFileInfo{manifest->identifier, static_cast<long long>(manifest->build)};
    } catch (const fs::filesystem_error&) {
      return std::nullopt;
    }
  };
  // The key is decoded once, when the mover is made, and kept in the callback. A file that cannot
  // be read counts as not verified.
  s.verify = [key = base64::decode(deployment.updateSigningKey).value_or(Bytes())](const fs::path& file) {
    // A key that does not decode verifies nothing.
    if (key.empty()) return false;
    try {
      return SignedAppFile::verify(file, key).check == SignedAppFile::Check::ok;
    } catch (const fs::filesystem_error&) {
      return false;
    }
  };
  s.processesOf = processesOf;
  s.imageMount = [](const fs::path& path) { return AppMover::imageMountOf(path); };
  s.log = std::move(log);
  return AppMover(std::move(o), std::move(s));
}

// Starts the settings program of a desktop entry id (through GLib's launcher, else GTK's); false
// when no such entry is installed or no launcher started it.
bool openDesktopEntry(const std::string& id) { return DesktopEntry::launch(id, std::chrono::milliseconds(800)); }

// A fingerprint reader with prints enrolled: fprintd keeps a folder per enrolled user under its
// state directory.
bool fingerprintsEnrolled() {
  std::error_code ec;
  fs::directory_iterator it("/var/lib/fprint", ec);
  // A missing or unreadable folder counts as no prints; otherwise a single entry is enough.
  return !ec && it != fs::directory_iterator();
}

}  // namespace

boost::asio::awaitable<void> SetupWiring::tidyUpAfterLaunch() {
  auto file = appFile();
  if (!file) co_return;
  // The pool's job shares ownership of the mover, and the mover's log callback is a copy, so
  // neither refers back to this object while the file work runs.
  auto mover = std::make_shared<AppMover>(makeMover(
      deps_.deployment, deps_.build, *file, [log = deps_.log](const std::string& level, const std::string& line) {
        if (log) log("setup", level, "launch: " + line);
      }));
  auto tidy = [mover] {
    mover->ejectLeftoverImages();
    mover->cleanUpDuplicates();
  };
  auto tidying = offload(deps_.pool, std::move(tidy));
  co_await std::move(tidying);
}

// The later members are built from `deps_`, not from the parameter, which has been moved from by
// then. This relies on `deps_` being declared first in the class.
SetupWiring::SetupWiring(Deps deps)
    : deps_(std::move(deps)),
      installer_(ServiceInstallers::forDeployment(deps_.main, deps_.clock, deps_.pool, deps_.deployment,
                                                  ServiceInstallers::Build{.socketPath = deps_.serviceSocket,
                                                                           .version = deps_.build,
                                                                           .shortVersion = deps_.shortVersion})),
      actions_(deps_.main) {
  auto moverLog = [log = deps_.log](const std::string& level, const std::string& line) {
    if (log) log("setup", level, "move: " + line);
  };
  DirectSetup::Hooks hooks;
  hooks.place = [this, moverLog]() -> DirectSetup::Place {
    auto file = appFile();
    // A package's or a build tree's program has nothing to move, so it is reported as already in
    // its place.
    if (!file) return DirectSetup::Place{.isInApplications = true};
    AppMover mover = makeMover(deps_.deployment, deps_.build, *file, moverLog);
    std::error_code ec;
    // Compares the folders themselves rather than their spelling, so a symbolic link to the
    // applications folder matches too. A comparison that fails counts as a different folder.
    const bool inFolder = fs::equivalent(file->parent_path(), applicationsFolder(), ec) && !ec;
    return DirectSetup::Place{.isInApplications = mover.isInPlace(),
                              .isAppFileInFolder = inFolder,
                              .installedElsewhere = mover.installedElsewhere(),
                              .installedIsOlder = mover.installedIsOlder()};
  };
  hooks.appActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
  hooks.openSettings = openDesktopEntry;
  // The folder is read once, while the hooks are filled; prints enrolled later are not noticed
  // during this run.
  hooks.hasTouchID = [enrolled = fingerprintsEnrolled()] { return enrolled; };
  hooks.runMove = [this, moverLog]() -> MoveResult {
    auto file = appFile();
    // An empty result here means that there was no app file to move.
    if (!file) return std::nullopt;
    return makeMover(deps_.deployment, deps_.build, *file, moverLog).run();
  };
  hooks.relaunch = [this, moverLog](const MoveRelaunch& how) {
    auto file = appFile();
    if (!file) return false;
    // The new copy starts once this process has ended; where that cannot be arranged this one stays.
    if (!makeMover(deps_.deployment, deps_.build, *file, moverLog).relaunch(how)) {
      if (deps_.log) deps_.log("setup", "error", "move: the new copy could not be started");
      return false;
    }
    if (deps_.quit) deps_.quit();
    return true;
  };
  hooks.showInFileManager = [this] {
    auto file = appFile();
    // The folder's address is worked out before posting and travels with the job by value, so the
    // job does not touch this object.
    if (!file) return;
    // The opener starts on the pool, never on the GUI thread.
    boost::asio::post(deps_.pool.executor(),
                      [folder = QUrl::fromLocalFile(QString::fromStdString(file->parent_path().string())).toString()] {
                        launchDetached(QStringLiteral("xdg-open"), {folder});
                      });
  };
  hooks.log = deps_.log;
  model_ = std::make_unique<DirectSetup>(DirectSetup::Deps{
      .main = deps_.main,
      .clock = deps_.clock,
      .installer = *installer_,
      .service = deps_.service,
      .defaults = deps_.defaults,
      .pool = &deps_.pool,
      .loginItem = deps_.loginItem,
      .tunnelId = deps_.tunnelId,
      .ourVersion = deps_.build.empty() ? std::string("?") : deps_.build,
      .previewing = DirectSetup::previewRequested(),
      .hooks = std::move(hooks),
      .timing = {},
  });
  // The state is attached before the first refresh, so it is already in place for whatever that
  // refresh changes.
  state_.attach(*model_);
  model_->refresh();
}

SetupWiring::~SetupWiring() {
  // A destructor cannot await, so this only tells the model to stop; waiting for the page actions
  // is left to `shutdown`, which should have run before.
  if (model_) model_->shutdown();
}

TraySetupFacts SetupWiring::trayFacts() const {
  return TraySetupFacts{.isInApplications = model_->isInApplications(),
                        .isReady = model_->isReady(),
                        .extensionUnknown = model_->ext() == DirectSetup::Extension::unknown};
}

void SetupWiring::connect(ModelAdapter& adapter, std::shared_ptr<AppModel> model, TunnelController& tunnel) {
  // Set once by hand, because `changed` reports only later changes.
  state_.setSignedIn(adapter.signedIn());
  QObject::connect(&adapter, &ModelAdapter::changed, &state_, [this, &adapter] { state_.setSignedIn(adapter.signedIn()); });
  // Held weakly, so these connections do not keep the app model alive; a request that arrives
  // after it has gone does nothing.
  std::weak_ptr<AppModel> weak = model;
  QObject::connect(&state_, &SetupState::installConfigurationRequested, &state_, [this, weak, &tunnel] {
    auto m = weak.lock();
    if (!m) return;
    // The kill switch and LAN choices are read when the request arrives, so the configuration gets
    // their current values.
    actions_.spawn(model_->installConfiguration(tunnel, m->killSwitch(), m->blockLan()));
  });
  QObject::connect(&state_, &SetupState::connectRequested, &state_, [this, weak] {
    // The weak pointer is a parameter, not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda before the coroutine finished.
    // Once locked, `m` keeps the model alive until the connect ends.
    actions_.spawn([](std::weak_ptr<AppModel> w) -> boost::asio::awaitable<void> {
      if (auto m = w.lock()) co_await m->connect(std::nullopt);
    }(weak));
  });
}

boost::asio::awaitable<void> SetupWiring::shutdown() {
  // The model goes first, so that it is already shutting down while the actions in flight are
  // being stopped.
  model_->shutdown();
  co_await actions_.stop();
}

}  // namespace wren::ui
