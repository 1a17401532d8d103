// The desktop client `wren`: one client per session (see SingleInstance), then the application
// (see Application, the composition root).
//   wren [--quit-after-first-frame] [--autostart] [ruvoroz:...]
// A second start in the same session hands its address (or a plain activation) to the running one
// over the session bus and ends.
// With WREN_SNAPSHOT=1 it renders its windows into picture files and ends instead (see SnapshotRun).
// Environment: WREN_RESOURCE_DIR overrides where resources are read from; WREN_BROWSER names the
// program that opens web pages when no desktop portal answers (default xdg-open).

#include <QtQml/qqmlextensionplugin.h>

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "core/resources/Resources.h"
#include "platform/deploy/Deployment.h"
#include "platform/desktop/LoginItem.h"
#include "ui/app/Application.h"
#include "ui/app/SingleInstance.h"
#include "ui/snapshot/SnapshotPlan.h"
#include "ui/snapshot/SnapshotRun.h"

Q_IMPORT_QML_PLUGIN(Wren_UiPlugin)

namespace {

Q_LOGGING_CATEGORY(lcMain, "wren.app")

}  // namespace

int main(int argc, char* argv[]) {
  if (wren::ui::Snapshot::isRequested()) return wren::ui::Snapshot::runProcess(argc, argv);

  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("Wren"));
  QGuiApplication::setDesktopFileName(QStringLiteral("wren"));
  // Closing the main window never quits by itself: the application's close rule decides.
  QGuiApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  parser.addHelpOption();
  QCommandLineOption quitAfterFirstFrame(
      QStringLiteral("quit-after-first-frame"),
      QStringLiteral("Quit once the main window has drawn its first frame."));
  QCommandLineOption autostart(QString::fromLatin1(wren::AutostartEntry::launchArgument + 2),
                               QStringLiteral("Started by the session's autostart entry."));
  parser.addOption(quitAfterFirstFrame);
  parser.addOption(autostart);
  parser.addPositionalArgument(QStringLiteral("address"), QStringLiteral("An address to open."));
  parser.process(app);
  const QStringList addresses = parser.positionalArguments();
  const QString address = addresses.isEmpty() ? QString() : addresses.first();

  const auto& deployment = wren::Deployment::compiled();
  QDBusConnection bus = QDBusConnection::sessionBus();

  // One client per session: a later start hands its request to the first and ends.
  wren::ui::SingleInstance instance(bus, QString::fromStdString(deployment.identifierPrefix));
  if (bus.isConnected() && !instance.claim()) {
    if (instance.forward(address)) return 0;
    if (!instance.claim()) {
      qCWarning(lcMain, "another instance holds the session's name but did not answer");
      return 1;
    }
  }

  qCInfo(lcMain, "resources from %s", wren::Resources::directory().c_str());
  wren::ui::Application::Options options;
  options.launchedAtLogin = parser.isSet(autostart);
  options.address = address;
  options.quitAfterFirstFrame = parser.isSet(quitAfterFirstFrame);
  options.browser = qEnvironmentVariable("WREN_BROWSER", QStringLiteral("xdg-open"));
  options.instance = bus.isConnected() ? &instance : nullptr;
  return wren::ui::Application::run(options);
}
