#include "ui/app/Application.h"

#include <QtQml/qqmlextensionplugin.h>

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPointer>
#include <QStandardPaths>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <cstdlib>
#include <functional>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/model/Activation.h"
#include "app/model/ApiClientPort.h"
#include "app/model/AppModel.h"
#include "app/model/TunnelControllerPort.h"
#include "app/mover/AppMover.h"
#include "app/signin/ApiLinkService.h"
#include "app/signin/GoogleSignInBridge.h"
#include "app/signin/UrlSessionFormPoster.h"
#include "app/tunnel/TunnelController.h"
#include "app/update/DirectUpdater.h"
#include "core/api/ApiClient.h"
#include "core/api/ApiClientCall.h"
#include "core/env/Environment.h"
#include "core/platform/Platform.h"
#include "core/prefs/DesktopPrefs.h"
#include "core/resources/Resources.h"
#include "core/roads/PinRefusals.h"
#include "core/store/Keychain.h"
#include "core/text/AppLanguage.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/SystemClock.h"
#include "platform/async/TaskHandle.h"
#include "platform/async/TaskSet.h"
#include "platform/deploy/AppInfo.h"
#include "platform/deploy/Deployment.h"
#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/XdgOpen.h"
#include "platform/net/NetlinkPathMonitor.h"
#include "platform/net/Resolver.h"
#include "platform/process/ProcessControl.h"
#include "platform/random/OpenSslRandom.h"
#include "platform/settings/SettingsStore.h"
#include "platform/vpn/VpnServiceClient.h"
#include "platform/vpn/VpnSocket.h"
#include "app/othervpn/ForeignTunnel.h"
#include "app/othervpn/ForeignTunnelWatch.h"
#include "platform/process/ProcessList.h"
#include "ui/app/AddressRouter.h"
#include "ui/app/DesktopModelSystem.h"
#include "ui/adapter/EventLoopExecutor.h"
#include "ui/app/LaunchRules.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/adapter/ObservedTunnel.h"
#include "ui/app/QuitRequest.h"
#include "ui/app/ReleaseCheckOnActivation.h"
#include "ui/app/SelfLaunch.h"
#include "ui/app/SetupWiring.h"
#include "ui/app/SignInDriver.h"
#include "ui/app/SingleInstance.h"
#include "ui/connect/OtherVpnWatch.h"
#include "ui/desktop/DetachedLaunch.h"
#include "ui/desktop/NetworkManagerNames.h"
#include "ui/desktop/QtSystemActions.h"
#include "ui/desktop/WindowTaskbarPolicy.h"
#include "ui/settings/SettingsDesktop.h"
#include "ui/motion/WindowWatch.h"
#include "ui/theme/Theme.h"
#include "ui/tray/TrayController.h"
#include "ui/tray/TrayIconArt.h"
#include "ui/root/UiRoot.h"
#include "ui/setup/SetupState.h"
#include "ui/render/HeapTrim.h"
#include "ui/setup/UpdaterState.h"
#include "ui/signin/PortalUrlOpener.h"
#include "ui/signin/SignInFront.h"
#include "ui/app/AppearanceLink.h"
#include "ui/app/UnseenCheck.h"
#include "ui/theme/AppearanceSetting.h"

namespace wren::ui {

namespace {

Q_LOGGING_CATEGORY(lcApp, "wren.app")

using namespace std::chrono_literals;

// How long a start at login waits for the tray host to answer before it shows the main window.
constexpr auto kTrayHostWait = 1500ms;

// The network io_context on threads of its own, kept running until stopped.
class NetworkThreads {
 public:
  explicit NetworkThreads(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { context_.run(); });
  }
  ~NetworkThreads() { stop(); }
  boost::asio::io_context& context() { return context_; }
  void stop() {
    work_.reset();
    context_.stop();
    for (auto& t : threads_) {
      if (t.joinable()) t.join();
    }
  }

 private:
  boost::asio::io_context context_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{context_.get_executor()};
  std::vector<std::thread> threads_;
};

// Runs `op` on `executor` and waits for it here, keeping the event loop turning, up to `limit`.
void finishOn(const char* what, boost::asio::any_io_executor executor, boost::asio::awaitable<void> op,
              std::chrono::milliseconds limit, const BlockingPool& pool) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  boost::asio::co_spawn(executor, std::move(op), [done](std::exception_ptr) { *done = true; });
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!*done && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                          (until - limit));
  if (*done) {
    qCInfo(lcApp, "%s ended after %lld ms", what, static_cast<long long>(took.count()));
  } else {
    // What may hold it: a call away on the blocking pool cannot be interrupted.
    qCWarning(lcApp, "%s did not end within %lld ms (%zu calls away on the blocking pool)", what,
              static_cast<long long>(limit.count()), pool.inFlight());
  }
}

// The service's current release of the direct edition, asked on the client's strand.
boost::asio::awaitable<std::optional<DirectRelease>> currentRelease(ApiClient& client) {
  auto call = onClientStrand(client, client.directRelease());
  co_return co_await std::move(call);
}

// The build's values the updater checks a release against.
DirectUpdater::Settings updateSettings(const Deployment& deployment) {
  DirectUpdater::Settings s;
  s.signer = deployment.releaseSigner;
  s.downloadPrefix = "https://" + deployment.downloadHost + deployment.releaseDownloadPath;
  s.suffix = deployment.releaseSuffix;
  // A key that does not decode verifies nothing: every release is then refused.
  s.signingKey = base64::decode(deployment.updateSigningKey).value_or(Bytes());
  s.identifier = deployment.identifierPrefix + ".direct";
  s.downloadPage = "https://" + deployment.downloadHost + "/";
  return s;
}

}  // namespace

int Application::run(const Options& options) {
  const auto& deployment = Deployment::compiled();
  const auto& info = AppInfo::current();
  QDBusConnection bus = QDBusConnection::sessionBus();

  // On a first run the keychain probes the Secret Service on a thread of its own (the session bus,
  // and the keyring daemon when it is not running yet); the first operation that needs it waits.
  Keychain::Options keychainOptions;
  keychainOptions.service = deployment.identifierPrefix;
  Keychain keychain = Keychain::open(keychainOptions);

  std::unique_ptr<SettingsStore> settings = SettingsStore::standard(deployment.identifierPrefix);
  if (!settings) {
    qCCritical(lcApp, "no settings directory (HOME or XDG_CONFIG_HOME) is known");
    return 1;
  }
  auto groupDefaults = SettingsStore::suite(deployment.identifierPrefix, deployment.appGroup());
  AppLanguage::setChoiceReader([store = settings.get()] { return AppLanguage::chosen(*store); });
  AppLanguage::installLookup();

  // A restart (the language choice, a reset) quits this run; the next instance starts only after
  // the teardown has given up the session's instance name, which it would otherwise find taken.
  bool relaunchAfterExit = false;
  auto relaunchAfterQuit = [&relaunchAfterExit] {
    relaunchAfterExit = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
  };
  UiRoot root({Resources::directory(), settings.get(), bus, relaunchAfterQuit});

  // The seams below the root: made here once, handed down, never reached as process globals.
  SystemClock clock;
  OpenSslRandom random;
  net::NetlinkPathMonitor pathMonitor;
  net::Resolver resolver;
  PinRefusals pinRefusals;
  BlockingPool blocking;
  TunnelFlag tunnelFlag;
  Environment env{
      clock, random, pathMonitor, resolver, pinRefusals, blocking, root.systemActions().get(), &tunnelFlag};
  // The taskbar policy first, then the stored appearance (applied by the root), before any window.
  DesktopPrefs::applyDockPolicy(*settings, root.taskbar());

  // Executors: the model, the controller and the sign-in on the event loop; transports on their own.
  // The network threads outlive the event loop's queue: a task still queued there at the end may hold
  // a strand of the network context, and is destroyed with the queue.
  NetworkThreads network(2);
  EventLoopContext mainContext;
  boost::asio::any_io_executor main = mainContext.get_executor();

  const auto shortVersion = info.text(AppInfo::shortVersionKey).value_or("0");
  const auto build = info.text(AppInfo::buildKey);
  auto client = std::make_unique<ApiClient>(
      env, network.context().get_executor(), *settings,
      ApiClient::Config::app(AppModel::versionText(shortVersion, build), info.apiBaseUrl(deployment)),
      keychain);

  VpnServiceClient::Options vpnOptions;
  vpnOptions.socketPath = VpnSocket::defaultPath(deployment.identifierPrefix);
  VpnServiceClient vpnService(main, clock, vpnOptions);
  // ---- The first-run set-up: the deployment's service installer, the set-up model over it (the
  // controller's gate before every connect, the tray's and the launch rules' facts) and the pages'
  // state. Its ties to the app model follow once the model's adapter is made.
  std::function<void()> quitHook;
  // The entry names the app file itself where the client runs as one (never its runtime's mount).
  std::optional<AutostartEntry> setupLoginItem = SelfLaunch::autostartEntry();
  SetupWiring setup(SetupWiring::Deps{
      .main = main,
      .clock = clock,
      .service = vpnService,
      .defaults = *settings,
      .pool = blocking,
      .loginItem = setupLoginItem ? &*setupLoginItem : nullptr,
      .deployment = deployment,
      .serviceSocket = vpnOptions.socketPath,
      .tunnelId = info.tunnelIdentifier(deployment),
      .build = build.value_or(""),
      .shortVersion = shortVersion,
      .quit =
          [&quitHook] {
            if (quitHook) quitHook();
          },
      .log =
          [](std::string_view category, std::string_view level, const std::string& text) {
            if (level == "error") {
              qCWarning(lcApp, "%.*s: %s", int(category.size()), category.data(), text.c_str());
            } else {
              qCInfo(lcApp, "%.*s: %s", int(category.size()), category.data(), text.c_str());
            }
          },
  });
  SetupGate& setupGate = setup.model();
  // ----
  TunnelController controller(main, env, vpnService, keychain, setupGate, info.tunnelIdentifier(deployment));

  ApiClientPort apiPort(*client);
  TunnelControllerPort controllerPort(controller);
  ObservedTunnel tunnel(controllerPort);

  auto autostartEntry = [] { return SelfLaunch::autostartEntry(); };
  DesktopModelSystem system({
      .applyAppearance =
          [&root](ModelAppearance a) {
            root.appearance().setChoice(QString::fromUtf8(AppModel::rawValue(a).data(),
                                                          static_cast<int>(AppModel::rawValue(a).size())));
          },
      .setupReady = [&setupGate] { return setupGate.isReady(); },
      .deviceLabel = [] { return Platform::deviceLabel(); },
      .removeAutostartEntry =
          [&autostartEntry] {
            auto entry = autostartEntry();
            return !entry || !entry->unregisterItem();
          },
      .relaunch =
          [&relaunchAfterExit, &quitHook] {
            relaunchAfterExit = true;
            if (quitHook) quitHook();
            return true;
          },
      .quit =
          [&quitHook] {
            if (quitHook) quitHook();
          },
  });

  std::shared_ptr<AppModel> model = AppModel::create(AppModel::Services{
      .main = main,
      .env = env,
      .api = apiPort,
      .tunnel = tunnel,
      .system = system,
      .keychain = keychain,
      .defaults = *settings,
      .tunnelUp = [&tunnelFlag] { return tunnelFlag.isUp(); },
      .groupDefaults = groupDefaults.get(),
  });
  pathMonitor.start([weak = std::weak_ptr<AppModel>(model)](const net::NetworkPath& path) {
    if (auto m = weak.lock()) m->networkPathChanged(path);
  });

  auto adapter = std::make_unique<ModelAdapter>(model, main);
  // The toolbar's theme menu and the settings set the root's appearance; the model's pages read the
  // model's. The link ends before the model goes (torn down below).
  QMetaObject::Connection appearanceLink = linkAppearance(root.appearance(), *model);
  // The adapter goes before the tunnel controller at shutdown, and the controller can still report a
  // state then: the listener holds the adapter weakly.
  tunnel.listen([a = QPointer<ModelAdapter>(adapter.get()), &tunnel,
                 last = std::optional<TunnelState::Kind>()]() mutable {
    if (a) a->noteChange();
    if (last != tunnel.state().kind) {
      last = tunnel.state().kind;
      qCInfo(lcApp, "tunnel state %d", static_cast<int>(*last));
    }
  });

  auto xdgOpen = std::make_shared<XdgOpen>(options.browser.toStdString());

  // The connect page's other-VPN watch: its passes run on the blocking pool while the page is shown.
  // The other VPN is named by its NetworkManager connection where NetworkManager runs (system bus),
  // asked from the pool as well.
  NetworkManagerNames networkManagerNames(QDBusConnection::systemBus());
  auto foreignSources = ForeignTunnelWatch::sourcesFor(
      keychain, controller, [names = networkManagerNames.hook()](const std::vector<std::string>& links) {
        return ForeignTunnel::identify(links, names, ProcessList::read(),
                                       QCoreApplication::applicationFilePath().toStdString());
      });
  if (options.otherTunnels) {
    foreignSources.detect = [links = options.otherTunnels](const std::optional<std::string>&, bool) { return links(); };
  }
  ForeignTunnelWatch foreignWatch(clock, &blocking, std::move(foreignSources));
  auto otherVpn = std::make_unique<OtherVpnWatch>(
      foreignWatch, main,
      OtherVpnWatch::Hooks{
          .launch =
              [](const std::vector<std::string>& command) {
                if (command.empty()) return false;
                QStringList args;
                for (std::size_t i = 1; i < command.size(); ++i) args << QString::fromStdString(command[i]);
                return launchDetached(QString::fromStdString(command.front()), args);
              },
          // Desktop entries, not addresses: started as the set-up pages start theirs; the first that
          // starts and stays counts.
          .openSettings = [](const std::string& id) { return DesktopEntry::launch(id, 800ms); },
          // Each launch waits to see its program stay: on the pool, never on the GUI thread.
          .pool = &blocking,
      });
  adapter->setClock(&clock);
  adapter->setOtherVpn(otherVpn.get());
  // The opener program's answer comes back from the blocking pool: a browser sign-in whose page no
  // browser took shows the address and code to open by hand.
  PortalUrlOpener opener(bus.isConnected() ? std::optional<QDBusConnection>(bus) : std::nullopt, xdgOpen, &blocking,
                         main);
  ApiLinkService links(*client);
  auto signIn = std::make_unique<SignInDriver>(*adapter, clock, links, opener);
  adapter->setSignInLook(signIn->look());

  // The self-updater of the direct edition and the update page over it. Only an app file (APPIMAGE set
  // by its runtime) replaces itself; any other install is the package manager's to update.
  std::string downloadDirectory =
      QStandardPaths::writableLocation(QStandardPaths::CacheLocation).toStdString();
  if (downloadDirectory.empty()) downloadDirectory = (std::filesystem::temp_directory_path() / "wren").string();
  DirectUpdater updater(DirectUpdater::Deps{
      .main = main,
      .network = network.context().get_executor(),
      .clock = clock,
      .pool = blocking,
      .downloadDirectory = std::filesystem::path(downloadDirectory) / "updates",
      .settings = updateSettings(deployment),
      .hooks =
          {
              .currentBuild = [&info] { return DirectUpdater::parseBuild(info.text(AppInfo::buildKey).value_or("")); },
              .installedFile = [] { return AppMover::runningAppFile(); },
              .packageManaged =
                  [] {
                    const char* appFile = std::getenv("APPIMAGE");
                    return !(appFile && *appFile == '/');
                  },
              .openUrl = [xdgOpen, &blocking](std::string url) -> boost::asio::awaitable<bool> {
                // The opener's answer decides whether the page offers the address to copy.
                auto open = [xdgOpen, url] { return xdgOpen->openAndWait(url, 1500ms); };
                auto opening = offload(blocking, std::move(open));
                co_return co_await std::move(opening);
              },
              .relaunch =
                  [](const std::filesystem::path& file) {
                    return ProcessControl::startAfterExit(::getpid(), {file.string()});
                  },
              .terminate =
                  [&quitHook] {
                    if (quitHook) quitHook();
                  },
              .log =
                  [](std::string_view level, const std::string& text) {
                    if (level == "error") {
                      qCWarning(lcApp, "update: %s", text.c_str());
                    } else {
                      qCInfo(lcApp, "update: %s", text.c_str());
                    }
                  },
              .fetch = sessionFetch(),
          },
      .timing = {},
  });
  auto releaseQuery = [&client] { return currentRelease(*client); };
  UpdaterState updaterState;
  updaterState.attach(updater);
  // The set-up's pages follow the sign-in; their configuration install and connect run on the model.
  setup.connect(*adapter, model, controller);
  SetupState& setupState = setup.state();
  TaskSet updates(main);
  QObject::connect(&updaterState, &UpdaterState::installRequested, &updaterState, [&] {
    std::weak_ptr<AppModel> weak = model;
    DirectUpdater::RetryHooks retry{
        .tunnelOn = [&tunnel] { return tunnel.state().kind == TunnelState::Kind::connected; },
        .tunnelBusy = [&tunnel] { return tunnel.state().isBusy(); },
        .signedIn =
            [weak] {
              auto m = weak.lock();
              return m && m->isSignedIn();
            },
        .connect = [weak]() -> boost::asio::awaitable<void> {
          if (auto m = weak.lock()) co_await m->connect(std::nullopt);
        },
    };
    updates.spawn(updater.installWithRetry(std::move(retry)));
  });
  // The update-required gate's "Update now"; its page offers the address no opener took.
  QObject::connect(adapter.get(), &ModelAdapter::updateFromGateRequested, &updaterState,
                   [&](const QString& link) {
                     std::optional<std::string> notice;
                     if (!link.isEmpty()) notice = link.toStdString();
                     updates.spawn(updater.updateFromGate(releaseQuery, std::move(notice)));
                   });
  QObject::connect(&updaterState, &UpdaterState::changed, adapter.get(),
                   [&updaterState, a = adapter.get()] { a->setGateUnopenedLink(updaterState.unopenedLink()); });

  // The one quit request.
  QuitRequest quit({.main = main, .clock = clock, .tunnel = &tunnel, .keepVpnOn = [store = settings.get()] {
                      return DesktopPrefs::keepVPNOnQuit(*store);
                    }});
  quitHook = [&quit] { quit.request(); };
  QObject::connect(&quit, &QuitRequest::finished, qApp, &QCoreApplication::quit);
  QObject::connect(adapter.get(), &ModelAdapter::quitRequested, &quit, &QuitRequest::request);
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, &quit,
                   [&quit](QSessionManager&) { quit.request(); });
  quit.watchTerminationSignals();

  auto engineHolder = std::make_unique<QQmlApplicationEngine>();
  QQmlApplicationEngine& engine = *engineHolder;
  root.install(engine);
  QObject::connect(
      &engine, &QQmlApplicationEngine::objectCreationFailed, qApp, [] { QCoreApplication::exit(1); },
      Qt::QueuedConnection);
  engine.setInitialProperties({{QStringLiteral("adapter"), QVariant::fromValue(adapter.get())},
                               {QStringLiteral("updater"), QVariant::fromValue(&updaterState)},
                               {QStringLiteral("setup"), QVariant::fromValue(&setupState)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/MainWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;

  // The tray icon and its panel while "show in menu bar" is on; where no tray host answers, the main
  // window stays the entry point.
  std::unique_ptr<TrayController> tray;
  // Weighs the activation again when a panel opens or closes (set with the activation below).
  std::function<void(TrayController*)> panelWeighed;
  auto showTray = [&](bool shown) {
    if (!shown) {
      tray.reset();
      if (panelWeighed) panelWeighed(nullptr);
      return;
    }
    if (tray) return;
    tray = std::make_unique<TrayController>(adapter.get(), &engine, [&quit] { quit.request(); });
    tray->setHooks({.openMain = [a = adapter.get()] { a->showMainWindow(); },
                    .openSettings = [a = adapter.get()] { a->showSettings(); },
                    .presentSetup = [&setup] { setup.model().present(); },
                    .setupFacts = [&setup] { return setup.trayFacts(); },
                    // The tray's bar follows the desktop's colour scheme, not the app's own choice.
                    .iconColor = [&root] { return TrayIconArt::colorForBar(root.theme().systemDark()); }});
    QObject::connect(&setupState, &SetupState::changed, tray.get(), &TrayController::refresh);
    QObject::connect(&root.theme(), &Theme::systemDarkChanged, tray.get(), &TrayController::redrawIcon);
    if (panelWeighed) panelWeighed(tray.get());
  };
  showTray(DesktopPrefs::flag(*settings, DesktopPrefs::showMenuBarKey));

  // The settings window, made on first use and kept. Its desktop part reads and writes the autostart
  // entry and the taskbar entry, and shows or hides the tray icon at once.
  std::optional<AutostartEntry> loginEntry = autostartEntry();
  SettingsDesktop settingsDesktop(loginEntry ? &*loginEntry : nullptr, &root.taskbar());
  QObject::connect(&settingsDesktop, &SettingsDesktop::trayFlagChanged, qApp, showTray);
  QQmlApplicationEngine* settingsEngine = &engine;
  QPointer<QWindow> settingsWindow;
  // Set once the quit-instead-of-invisible rule is wired (below).
  std::function<void()> settingsWindowHidden;
  QObject::connect(adapter.get(), &ModelAdapter::settingsRequested, qApp, [&, settingsEngine] {
    if (!settingsWindow) {
      QQmlComponent component(settingsEngine,
                              QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/SettingsWindow.qml")));
      if (component.isError()) {
        qCWarning(lcApp, "the settings window is not available: %s", qPrintable(component.errorString()));
        return;
      }
      auto* object = component.createWithInitialProperties(
          {{QStringLiteral("adapter"), QVariant::fromValue(adapter.get())},
           {QStringLiteral("desktop"), QVariant::fromValue(&settingsDesktop)}});
      settingsWindow = qobject_cast<QWindow*>(object);
      if (!settingsWindow) {
        delete object;
        return;
      }
      QObject::connect(settingsWindow, &QWindow::visibleChanged, qApp, [&](bool visible) {
        if (!visible && settingsWindowHidden) settingsWindowHidden();
      });
    }
    SignInFront::raise(settingsWindow);
  });

  // The main window comes forward for the tray, a second start and a ruvoroz: address; the raise runs
  // in the next turn, after the window was shown.
  auto openMain = [window] {
    window->show();
    QTimer::singleShot(0, window, [] { SignInFront::raise(); });
  };
  QObject::connect(adapter.get(), &ModelAdapter::mainWindowRequested, window, openMain);

  // --- Addresses handed to the app, and the in-app third-party sign-in they may complete ---
  // Nothing here starts that sign-in; its bridge only takes the redirect of one that waits. A
  // `ruvoroz:` address brings the main window forward; every other one is offered to the bridge.
  UrlSessionFormPoster tokenPoster;
  GoogleSignInBridge googleSignIn({
      .executor = main,
      .clock = clock,
      .random = random,
      .opener = opener,
      .poster = tokenPoster,
      .config = {.clientId = info.text(AppInfo::googleClientIdKey).value_or(""),
                 .schemes = info.urlSchemes()},
  });
  AddressRouter addresses({
      .openMain = openMain,
      .thirdParty = [&googleSignIn](std::string_view address) { return googleSignIn.handle(address); },
  });
  if (options.instance)
    QObject::connect(options.instance, &SingleInstance::activated, window,
                     [openMain, &addresses](const QString& address) {
                       if (address.isEmpty()) {
                         qCInfo(lcApp, "asked for the main window by another start");
                         openMain();
                         return;
                       }
                       switch (addresses.route(address)) {
                         case AddressRouter::Route::mainWindow:
                           qCInfo(lcApp, "asked for the main window by another start with an address");
                           break;
                         case AddressRouter::Route::thirdParty:
                           qCInfo(lcApp, "another start handed over the third-party sign-in's redirect");
                           break;
                         case AddressRouter::Route::ignored: break;
                       }
                     });
  // --- end of the addresses ---

  // Activation (see Activation): the focus on a window of the app with the main window in sight, or
  // the tray panel open. Each change of those facts is weighed again, and the model hears when the
  // app becomes active or inactive: the focus going to another application, the main window hidden,
  // minimised or unmapped, and the panel closing each stop its loop and ping.
  auto activation = std::make_shared<Activation>();
  auto* mainSeen = new WindowWatch(window);
  mainSeen->setWindow(window);
  auto reweigh = [activation, mainSeen, &tray, a = adapter.get()] {
    Activation::Facts facts{.focused = QGuiApplication::applicationState() == Qt::ApplicationActive,
                            .windowSeen = mainSeen->seen(),
                            .panelOpen = tray && tray->panelOpen()};
    switch (activation->update(facts)) {
      case Activation::Change::becameActive: a->run([](AppModel& m) { return m.becameActive(); }); break;
      case Activation::Change::becameInactive: a->model().becameInactive(); break;
      case Activation::Change::none: break;
    }
  };
  QObject::connect(qApp, &QGuiApplication::applicationStateChanged, adapter.get(), reweigh);
  QObject::connect(mainSeen, &WindowWatch::seenChanged, adapter.get(), reweigh);
  panelWeighed = [reweigh](TrayController* made) {
    if (made) {
      QObject::connect(made, &TrayController::panelOpened, made, reweigh);
      QObject::connect(made, &TrayController::panelClosed, made, reweigh);
    }
    reweigh();
  };
  if (tray) panelWeighed(tray.get());
  // Each activation also asks for a newer release (throttled to one answer per six hours), so a
  // client that lives in the tray for days still learns of one.
  checkReleaseOnActivation(*qApp, &updaterState, updates, updater, releaseQuery);

  // Closing the main window: with a tray to come back from, the window only goes; without one (no
  // tray host, or the tray icon turned off) the application quits, so it never runs invisible. The
  // same holds when the settings window goes, and turning the icon off with the main window closed
  // brings the main window back.
  // Whether a tray host shows the icon is what the icon last learnt: closing a window asks nothing
  // of the bus.
  const UnseenCheck unseen(UnseenCheck::Facts{
      .mainShown = [window] { return window->isVisible(); },
      .settingsShown = [&settingsWindow] { return settingsWindow && settingsWindow->isVisible(); },
      .showInTray = [&settings] { return DesktopPrefs::flag(*settings, DesktopPrefs::showMenuBarKey); },
      .tray = [&tray]() -> const TrayController* { return tray.get(); },
  });
  auto checkUnseen = [&](bool trayTurnedOff) {
    if (quit.requested()) return;
    switch (unseen.weigh(trayTurnedOff)) {
      case LaunchRules::Unseen::stay: break;
      case LaunchRules::Unseen::showMain: openMain(); break;
      case LaunchRules::Unseen::quit: quit.request(); break;
    }
  };
  QObject::connect(window, &QWindow::visibleChanged, qApp, [&](bool visible) {
    if (!visible) checkUnseen(false);
  });
  settingsWindowHidden = [&] { checkUnseen(false); };
  QObject::connect(&settingsDesktop, &SettingsDesktop::trayFlagChanged, qApp, [&](bool shown) {
    // After the settings window's own change has been applied (the icon went first).
    if (!shown) QTimer::singleShot(0, window, [&] { checkUnseen(true); });
  });

  // Once per process, not per window: the model's start, after the login-launch check.
  TaskSet lifetime(main);
  const bool launchedAtLogin = options.launchedAtLogin;
  // Started at login, the window stays hidden only once a tray host is known to show the icon; the
  // icon learns that from the bus asynchronously, and the window shows if no host has answered soon.
  const auto hideAtLogin = [&](bool trayShown) {
    return LaunchRules::hideAtLogin(launchedAtLogin, settings->getBool(DesktopPrefs::showMenuBarKey),
                                    setup.model().finished(), setup.model().isInApplications(), trayShown);
  };
  if (!hideAtLogin(true)) {
    window->show();
  } else if (tray && tray->trayHostKnown()) {
    if (tray->trayHostPresent()) {
      qCInfo(lcApp, "started at login: the main window stays hidden");
    } else {
      window->show();
    }
  } else if (!tray) {
    window->show();
  } else {
    qCInfo(lcApp, "started at login: the main window waits for the tray host's answer");
    auto* waiting = new QObject(window);
    const auto decide = [window, waiting, &tray] {
      if (waiting->property("decided").toBool()) return;
      waiting->setProperty("decided", true);
      waiting->deleteLater();
      if (UnseenCheck::trayShown(tray.get())) {
        qCInfo(lcApp, "started at login: the main window stays hidden");
      } else {
        window->show();
      }
    };
    QObject::connect(tray.get(), &TrayController::trayHostPresentChanged, waiting, decide);
    QTimer::singleShot(kTrayHostWait, waiting, decide);
  }
  const QString& address = options.address;
  if (!address.isEmpty()) addresses.route(address);
  lifetime.spawn(
      [](std::shared_ptr<AppModel> m) -> boost::asio::awaitable<void> { co_await m->start(); }(model));
  // Beside it, once per process: the first update check (activations ask again), and the tidy-up of
  // images and older copies a move left behind.
  lifetime.spawn(updater.check(releaseQuery));
  lifetime.spawn(setup.tidyUpAfterLaunch());

  // The log names the language the user sees, once the window has drawn.
  QObject::connect(
      window, &QQuickWindow::frameSwapped, window,
      [] { qCInfo(lcApp, "main window drawn in %s", AppLanguage::current().c_str()); },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
  HeapTrim::afterFirstFrame(*window);
  if (options.quitAfterFirstFrame) {
    QObject::connect(window, &QQuickWindow::frameSwapped, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
  }
  if (options.ready) {
    QTimer::singleShot(0, window, [&options, window, a = adapter.get()] { options.ready(*window, *a); });
  }
  const int status = QGuiApplication::exec();

  // Tear down on the event loop, newest first: the windows, the sign-in, the model's and the
  // client's tasks, the controller's background work; then the bus name, so a relaunch can take it.
  window->hide();
  if (settingsWindow) settingsWindow->hide();
  delete settingsWindow.data();
  tray.reset();
  engineHolder.reset();
  adapter->setOtherVpn(nullptr);
  otherVpn.reset();
  pathMonitor.cancel();
  finishOn("the start", main, lifetime.stop(), 2000ms, blocking);
  finishOn("the update", main, updates.stop(), 2000ms, blocking);
  finishOn("the sign-in", main, signIn->flow().stop(), 2000ms, blocking);
  finishOn("the third-party sign-in", main, googleSignIn.stop(), 2000ms, blocking);
  signIn.reset();
  QObject::disconnect(appearanceLink);
  adapter.reset();
  // A task of the model may hold it a little longer (a keychain read away on the blocking pool): what
  // the model refers to (the tunnel, the stores) stays until it has gone.
  // Its tasks are cancelled first: they end at their next wait.
  std::weak_ptr<AppModel> modelLeft = model;
  model->cancelTasks();
  model.reset();
  const auto modelUntil = std::chrono::steady_clock::now() + 10000ms;
  while (!modelLeft.expired() && std::chrono::steady_clock::now() < modelUntil) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!modelLeft.expired()) qCWarning(lcApp, "the model did not end within 10000 ms");
  // Their tasks may be waiting on the VPN service or on a keychain read away on the blocking pool,
  // which a busy machine can hold up for seconds (2 s was seen to be too short); each wait ends as
  // soon as its work has.
  finishOn("the set-up", main, setup.shutdown(), 10000ms, blocking);
  finishOn("the tunnel controller", main, controller.shutdown(), 10000ms, blocking);
  finishOn("the API client", client->executor(), client->stop(), 15000ms, blocking);
  // Calls still on the blocking pool resume their (cancelled) callers when they come back: let them
  // land while the executors still run, so every frame unwinds.
  const auto settleUntil = std::chrono::steady_clock::now() + 3000ms;
  while (blocking.inFlight() > 0 && std::chrono::steady_clock::now() < settleUntil) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  if (options.instance) options.instance->release();
  if (relaunchAfterExit) {
    if (options.relaunch) {
      options.relaunch();
    } else if (!SelfLaunch::relaunchAfterExit()) {
      qCWarning(lcApp, "the restart could not be arranged");
    }
  }
  network.stop();
  client.reset();
  return status;
}

}  // namespace wren::ui
