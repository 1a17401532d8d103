// The desktop client `wren`: the composition root of the Qt Quick interface. It builds the environment
// object (the production seams and the UI's system actions) that everything below it is handed, and
// opens the main window (empty until the screens arrive) in the stored appearance.
//   wren [--quit-after-first-frame]
// Environment: WREN_RESOURCE_DIR overrides where resources are read from.

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdlib>

#include "core/env/Environment.h"
#include "core/prefs/MacPrefs.h"
#include "core/resources/Resources.h"
#include "core/roads/PinRefusals.h"
#include "core/text/AppLanguage.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/SystemClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/net/NetlinkPathMonitor.h"
#include "platform/net/Resolver.h"
#include "platform/random/OpenSslRandom.h"
#include "platform/settings/SettingsStore.h"
#include "ui/desktop/QtSystemActions.h"
#include "ui/desktop/WindowTaskbarPolicy.h"
#include "ui/root/UiRoot.h"

Q_IMPORT_QML_PLUGIN(Wren_UiPlugin)

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Wren"));
  QGuiApplication::setDesktopFileName(QStringLiteral("wren"));

  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption quitAfterFirstFrame(QStringLiteral("quit-after-first-frame"),
                                         QStringLiteral("Quit once the main window has drawn its first frame."));
  parser.addOption(quitAfterFirstFrame);
  parser.process(app);

  const auto& deployment = wren::Deployment::compiled();
  std::unique_ptr<wren::SettingsStore> settings = wren::SettingsStore::standard(deployment.identifierPrefix);
  if (settings) {
    wren::AppLanguage::setChoiceReader([store = settings.get()] { return wren::AppLanguage::chosen(*store); });
  }
  wren::AppLanguage::installLookup();

  wren::ui::UiRoot root({wren::Resources::directory(), settings.get(), QDBusConnection::sessionBus()});

  // The seams below the root: made here once, handed down, never reached as process globals.
  wren::SystemClock clock;
  wren::OpenSslRandom random;
  wren::net::NetlinkPathMonitor pathMonitor;
  wren::net::Resolver resolver;
  wren::PinRefusals pinRefusals;
  wren::BlockingPool blocking;
  wren::Environment env{clock, random, pathMonitor, resolver, pinRefusals, blocking, root.systemActions().get()};
  (void)env;  // the app model takes it once it is wired here
  // The taskbar policy first, then the stored appearance (applied by the root), before any window.
  if (settings) wren::MacPrefs::applyDockPolicy(*settings, root.taskbar());

  QQmlApplicationEngine engine;
  root.install(engine);
  QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app, [] { QCoreApplication::exit(1); },
                   Qt::QueuedConnection);
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/MainWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;

  if (parser.isSet(quitAfterFirstFrame)) {
    if (auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first())) {
      QObject::connect(window, &QQuickWindow::frameSwapped, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    }
  }
  return QGuiApplication::exec();
}
