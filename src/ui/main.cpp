// The desktop client `wren`: the composition root. It builds the environment object, the executors
// (the main one posts to the Qt event loop; the network io_context runs on threads of its own), the
// API client, the tunnel controller over the VPN-service socket, the app model and its one QObject
// adapter, and opens the main window with the adapter as its property.
//   wren [--quit-after-first-frame] [--autostart] [ruvoroz:...]
// A second start in the same session hands its address (or a plain activation) to the running one
// over the session bus and ends.
// Environment: WREN_RESOURCE_DIR overrides where resources are read from; WREN_BROWSER names the
// program that opens web pages when no desktop portal answers (default xdg-open).

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "app/model/ApiClientPort.h"
#include "app/model/AppModel.h"
#include "app/model/TunnelControllerPort.h"
#include "app/signin/ApiLinkService.h"
#include "app/tunnel/ReadySetupGate.h"
#include "app/tunnel/TunnelController.h"
#include "core/api/ApiClient.h"
#include "core/env/Environment.h"
#include "core/platform/Platform.h"
#include "core/prefs/MacPrefs.h"
#include "core/resources/Resources.h"
#include "core/roads/PinRefusals.h"
#include "core/store/Keychain.h"
#include "core/text/AppLanguage.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/SystemClock.h"
#include "platform/async/TaskSet.h"
#include "platform/deploy/AppInfo.h"
#include "platform/deploy/Deployment.h"
#include "platform/desktop/LoginItem.h"
#include "platform/desktop/XdgOpen.h"
#include "platform/net/NetlinkPathMonitor.h"
#include "platform/net/Resolver.h"
#include "platform/random/OpenSslRandom.h"
#include "platform/settings/SettingsStore.h"
#include "platform/vpn/VpnServiceClient.h"
#include "platform/vpn/VpnSocket.h"
#include "ui/app/DesktopModelSystem.h"
#include "ui/app/EventLoopExecutor.h"
#include "ui/app/LaunchRules.h"
#include "ui/app/ModelAdapter.h"
#include "ui/app/ObservedTunnel.h"
#include "ui/app/QuitRequest.h"
#include "ui/app/SignInDriver.h"
#include "ui/app/SingleInstance.h"
#include "ui/desktop/QtSystemActions.h"
#include "ui/desktop/WindowTaskbarPolicy.h"
#include "ui/root/UiRoot.h"
#include "ui/signin/PortalUrlOpener.h"
#include "ui/signin/SignInFront.h"
#include "ui/theme/AppearanceSetting.h"

Q_IMPORT_QML_PLUGIN(Wren_UiPlugin)

namespace {

Q_LOGGING_CATEGORY(lcApp, "wren.app")

using namespace std::chrono_literals;

// Whether a StatusNotifierItem host answers on the session bus (a tray to fall back on).
bool trayHostPresent(const QDBusConnection& bus) {
  if (!bus.isConnected()) return false;
  auto call = QDBusMessage::createMethodCall(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                             QStringLiteral("/StatusNotifierWatcher"),
                                             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QStringLiteral("org.kde.StatusNotifierWatcher") << QStringLiteral("IsStatusNotifierHostRegistered");
  auto reply = bus.call(call, QDBus::Block, 500);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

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
              std::chrono::milliseconds limit) {
  auto done = std::make_shared<std::atomic<bool>>(false);
  boost::asio::co_spawn(executor, std::move(op), [done](std::exception_ptr) { *done = true; });
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!*done && std::chrono::steady_clock::now() < until) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  if (!*done) qCWarning(lcApp, "%s did not end in time", what);
  qCInfo(lcApp, "%s ended after %lld ms", what, static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - (until - limit)).count()));
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Wren"));
  QGuiApplication::setDesktopFileName(QStringLiteral("wren"));
  // Closing the main window never quits by itself: the close rule below decides.
  QGuiApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption quitAfterFirstFrame(QStringLiteral("quit-after-first-frame"),
                                         QStringLiteral("Quit once the main window has drawn its first frame."));
  QCommandLineOption autostart(QString::fromLatin1(wren::AutostartEntry::launchArgument + 2),
                               QStringLiteral("Started by the session's autostart entry."));
  parser.addOption(quitAfterFirstFrame);
  parser.addOption(autostart);
  parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("A ruvoroz: address to open."));
  parser.process(app);
  const QStringList addresses = parser.positionalArguments();
  const QString address = addresses.isEmpty() ? QString() : addresses.first();

  const auto& deployment = wren::Deployment::compiled();
  const auto& info = wren::AppInfo::current();
  QDBusConnection bus = QDBusConnection::sessionBus();

  // One client per session: a later start hands its request to the first and ends.
  wren::ui::SingleInstance instance(bus, QString::fromStdString(deployment.identifierPrefix));
  if (bus.isConnected() && !instance.claim()) {
    const QString request = wren::ui::SingleInstance::isOurAddress(address) ? address : QString();
    if (instance.forward(request)) return 0;
    if (!instance.claim()) {
      qCWarning(lcApp, "another instance holds the session's name but did not answer");
      return 1;
    }
  }

  std::unique_ptr<wren::SettingsStore> settings = wren::SettingsStore::standard(deployment.identifierPrefix);
  if (!settings) {
    qCCritical(lcApp, "no settings directory (HOME or XDG_CONFIG_HOME) is known");
    return 1;
  }
  auto groupDefaults = wren::SettingsStore::suite(deployment.identifierPrefix, deployment.appGroup());
  wren::AppLanguage::setChoiceReader([store = settings.get()] { return wren::AppLanguage::chosen(*store); });
  wren::AppLanguage::installLookup();

  wren::ui::UiRoot root({wren::Resources::directory(), settings.get(), bus});

  // The seams below the root: made here once, handed down, never reached as process globals.
  wren::SystemClock clock;
  wren::OpenSslRandom random;
  wren::net::NetlinkPathMonitor pathMonitor;
  wren::net::Resolver resolver;
  wren::PinRefusals pinRefusals;
  wren::BlockingPool blocking;
  wren::TunnelFlag tunnelFlag;
  wren::Environment env{clock,    random, pathMonitor, resolver, pinRefusals,
                        blocking, root.systemActions().get(), &tunnelFlag};
  // The taskbar policy first, then the stored appearance (applied by the root), before any window.
  wren::MacPrefs::applyDockPolicy(*settings, root.taskbar());

  // Executors: the model, the controller and the sign-in on the event loop; transports on their own.
  wren::ui::EventLoopContext mainContext;
  boost::asio::any_io_executor main = mainContext.get_executor();
  NetworkThreads network(2);

  wren::Keychain::Options keychainOptions;
  keychainOptions.service = deployment.identifierPrefix;
  wren::Keychain keychain = wren::Keychain::open(keychainOptions);

  const auto shortVersion = info.text(wren::AppInfo::shortVersionKey).value_or("0");
  const auto build = info.text(wren::AppInfo::buildKey);
  auto client = std::make_unique<wren::ApiClient>(
      env, network.context().get_executor(), *settings,
      wren::ApiClient::Config::app(wren::AppModel::versionText(shortVersion, build), info.apiBaseUrl(deployment)),
      keychain);

  wren::VpnServiceClient::Options vpnOptions;
  vpnOptions.socketPath = wren::VpnSocket::defaultPath(deployment.identifierPrefix);
  wren::VpnServiceClient vpnService(main, clock, vpnOptions);
  wren::ReadySetupGate setupGate;  // until the set-up pages land: always ready
  wren::TunnelController controller(main, env, vpnService, keychain, setupGate, info.tunnelIdentifier(deployment));

  wren::ApiClientPort apiPort(*client);
  wren::TunnelControllerPort controllerPort(controller);
  wren::ui::ObservedTunnel tunnel(controllerPort);

  std::function<void()> quitHook;
  bool relaunchAfterExit = false;
  auto autostartEntry = [] () -> std::optional<wren::AutostartEntry> {
    auto file = wren::AutostartEntry::defaultFile("wren");
    if (!file) return std::nullopt;
    return wren::AutostartEntry(*file, "Wren", QCoreApplication::applicationFilePath().toStdString());
  };
  wren::ui::DesktopModelSystem system({
      .applyAppearance = [&root](wren::ModelAppearance a) {
        root.appearance().setChoice(QString::fromUtf8(wren::AppModel::rawValue(a).data(),
                                                      static_cast<int>(wren::AppModel::rawValue(a).size())));
      },
      .setupReady = [&setupGate] { return setupGate.isReady(); },
      .deviceLabel = [] { return wren::Platform::deviceLabel(); },
      .removeAutostartEntry = [&autostartEntry] {
        auto entry = autostartEntry();
        return !entry || !entry->unregisterItem();
      },
      .relaunch = [&relaunchAfterExit, &quitHook] {
        relaunchAfterExit = true;
        if (quitHook) quitHook();
        return true;
      },
      .quit = [&quitHook] {
        if (quitHook) quitHook();
      },
  });

  std::shared_ptr<wren::AppModel> model = wren::AppModel::create(wren::AppModel::Services{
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
  pathMonitor.start([weak = std::weak_ptr<wren::AppModel>(model)](const wren::net::NetworkPath& path) {
    if (auto m = weak.lock()) m->networkPathChanged(path);
  });

  auto adapter = std::make_unique<wren::ui::ModelAdapter>(model, main);
  tunnel.listen([a = adapter.get(), &tunnel, last = std::optional<wren::TunnelState::Kind>()]() mutable {
    a->noteChange();
    if (last != tunnel.state().kind) {
      last = tunnel.state().kind;
      qCInfo(lcApp, "tunnel state %d", static_cast<int>(*last));
    }
  });

  auto xdgOpen = std::make_shared<wren::XdgOpen>(qEnvironmentVariable("WREN_BROWSER", QStringLiteral("xdg-open")).toStdString());
  wren::ui::PortalUrlOpener opener(bus.isConnected() ? std::optional<QDBusConnection>(bus) : std::nullopt, xdgOpen);
  wren::ApiLinkService links(*client);
  auto signIn = std::make_unique<wren::ui::SignInDriver>(*adapter, clock, links, opener);
  adapter->setSignInLook(signIn->look());

  // The one quit request.
  wren::ui::QuitRequest quit({.main = main,
                              .clock = clock,
                              .tunnel = &tunnel,
                              .keepVpnOn = [store = settings.get()] { return wren::MacPrefs::keepVPNOnQuit(*store); }});
  quitHook = [&quit] { quit.request(); };
  QObject::connect(&quit, &wren::ui::QuitRequest::finished, &app, &QCoreApplication::quit);
  QObject::connect(adapter.get(), &wren::ui::ModelAdapter::quitRequested, &quit, &wren::ui::QuitRequest::request);
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &quit, [&quit](QSessionManager&) { quit.request(); });
  quit.watchTerminationSignals();

  auto engineHolder = std::make_unique<QQmlApplicationEngine>();
  QQmlApplicationEngine& engine = *engineHolder;
  root.install(engine);
  QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
                   Qt::QueuedConnection);
  engine.setInitialProperties({{QStringLiteral("adapter"), QVariant::fromValue(adapter.get())}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/MainWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
  if (!window) return 1;

  // The settings window, made on first use and kept.
  QQmlApplicationEngine* settingsEngine = &engine;
  QPointer<QWindow> settingsWindow;
  QObject::connect(adapter.get(), &wren::ui::ModelAdapter::settingsRequested, &app, [&, settingsEngine] {
    if (!settingsWindow) {
      QQmlComponent component(settingsEngine, QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/SettingsWindow.qml")));
      if (component.isError()) {
        qCWarning(lcApp, "the settings window is not available: %s", qPrintable(component.errorString()));
        return;
      }
      auto* object = component.createWithInitialProperties({{QStringLiteral("adapter"), QVariant::fromValue(adapter.get())}});
      settingsWindow = qobject_cast<QWindow*>(object);
      if (!settingsWindow) {
        delete object;
        return;
      }
    }
    wren::ui::SignInFront::raise(settingsWindow);
  });

  // The main window comes forward for the tray, a second start and a ruvoroz: address; the raise runs
  // in the next turn, after the window was shown.
  auto openMain = [window] {
    window->show();
    QTimer::singleShot(0, window, [] { wren::ui::SignInFront::raise(); });
  };
  QObject::connect(adapter.get(), &wren::ui::ModelAdapter::mainWindowRequested, window, openMain);
  QObject::connect(&instance, &wren::ui::SingleInstance::activated, window, [openMain](const QString& address) {
    qCInfo(lcApp, "asked for the main window by another start%s", address.isEmpty() ? "" : " with an address");
    openMain();
  });

  // Closing the main window: with a tray to come back from, the window only goes; without one (no
  // tray host, or the tray icon turned off) the application quits, so it never runs invisible.
  QObject::connect(window, &QWindow::visibleChanged, &app, [&](bool visible) {
    if (visible || quit.requested()) return;
    if (!wren::ui::LaunchRules::keepRunningWithoutWindow(wren::MacPrefs::flag(*settings, wren::MacPrefs::showMenuBarKey),
                                                         trayHostPresent(bus))) {
      quit.request();
    }
  });

  // Once per process, not per window: the model's start, after the login-launch check.
  wren::TaskSet lifetime(main);
  const bool launchedAtLogin = parser.isSet(autostart);
  if (wren::ui::LaunchRules::hideAtLogin(launchedAtLogin, settings->getBool(wren::MacPrefs::showMenuBarKey),
                                         setupGate.isReady(), /*inPlace=*/true, trayHostPresent(bus))) {
    qCInfo(lcApp, "started at login: the main window stays hidden");
  } else {
    window->show();
  }
  if (!address.isEmpty()) {
    if (wren::ui::SingleInstance::isOurAddress(address)) {
      openMain();
    } else {
      qCInfo(lcApp, "an address that is not ours was given; ignored");
    }
  }
  lifetime.spawn([](std::shared_ptr<wren::AppModel> m) -> boost::asio::awaitable<void> {
    co_await m->start();
  }(model));

  if (parser.isSet(quitAfterFirstFrame)) {
    QObject::connect(window, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit, Qt::QueuedConnection);
  }
  const int status = QGuiApplication::exec();

  // Tear down on the event loop, newest first: the windows, the sign-in, the model's and the
  // client's tasks, the controller's background work; then the bus name, so a relaunch can take it.
  window->hide();
  if (settingsWindow) settingsWindow->hide();
  delete settingsWindow.data();
  engineHolder.reset();
  pathMonitor.cancel();
  finishOn("the start", main, lifetime.stop(), 2000ms);
  finishOn("the sign-in", main, signIn->flow().stop(), 2000ms);
  signIn.reset();
  adapter.reset();
  model.reset();
  finishOn("the tunnel controller", main, controller.shutdown(), 2000ms);
  finishOn("the API client", client->executor(), client->stop(), 15000ms);
  // Calls still on the blocking pool resume their (cancelled) callers when they come back: let them
  // land while the executors still run, so every frame unwinds.
  const auto settleUntil = std::chrono::steady_clock::now() + 3000ms;
  while (blocking.inFlight() > 0 && std::chrono::steady_clock::now() < settleUntil) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  instance.release();
  if (relaunchAfterExit) {
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
  }
  network.stop();
  client.reset();
  return status;
}
