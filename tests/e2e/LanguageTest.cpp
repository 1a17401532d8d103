// Changing the interface language through the real window: the toolbar's language picker stores the
// choice and ends the application, and the next instance, started as the application starts itself,
// comes up in that language and keeps running. The application holds the session's instance name
// as `wren` does, so the next instance finds it free only if the restart waits for it to be given up.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <memory>
#include <string>

#include "EndToEndRig.h"
#include "platform/deploy/Deployment.h"
#include "ui/app/SingleInstance.h"

namespace wren::ui::e2e {
namespace languageTest {
namespace {

QString clientBinary() { return qEnvironmentVariable("WREN_BUILD_DIR") + QStringLiteral("/src/ui/wren"); }

QString instanceName() {
  return QString::fromStdString(Deployment::compiled().identifierPrefix) + QStringLiteral(".Client");
}

bool nameOwned() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(instanceName()); }

TEST(Language, APickedLanguageRestartsTheAppAndTheNewInstanceShowsItsWindowInIt) {
  // A child started by the code this test replaces would be this test again: it ends at once.
  if (qEnvironmentVariableIsSet("WREN_E2E_RESTARTED")) GTEST_SKIP() << "started as a restart";
  qputenv("WREN_E2E_RESTARTED", "1");
  ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
  Peers peers;
  SingleInstance instance(QDBusConnection::sessionBus(), QString::fromStdString(Deployment::compiled().identifierPrefix));
  ASSERT_TRUE(instance.claim());

  std::unique_ptr<QProcess> next;
  bool picked = false;
  Application::Options options = demoOptions();
  options.instance = &instance;
  // As the application restarts itself, but as a child the test can watch.
  options.relaunch = [&] {
    next = std::make_unique<QProcess>();
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("wren.*.info=true"));
    next->setProcessEnvironment(env);
    next->setProcessChannelMode(QProcess::MergedChannels);
    next->start(clientBinary(), QStringList{});
  };
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      QQuickItem* menu = nullptr;
      ASSERT_TRUE(waitFor([&] { return (menu = visibleItem(window, "languageButton")) != nullptr; }, 30s))
          << "the toolbar's language button\n" << describe(window).toStdString();
      click(window, menu);
      // The picker in the menu's popup, as a user meets it: a click in its search, the language's
      // English name typed, Return to take the first row.
      QQuickItem* picker = nullptr;
      ASSERT_TRUE(waitFor([&] { return (picker = visibleItem(window, "languagePicker")) && picker->width() > 0 &&
                                       picker->height() > 0; }, 10s))
          << describe(window).toStdString();
      QQuickItem* search = nullptr;
      ASSERT_TRUE(waitFor([&] { return (search = visibleItem(window, "search")) != nullptr; }, 10s))
          << describe(window).toStdString();
      click(window, search);
      for (char c : std::string("Russian")) QTest::keyClick(&window, c);
      QTest::keyClick(&window, Qt::Key_Return);
      picked = true;
      // A pick that does not take would leave the run going: it ends after a bounded wait.
      QTimer::singleShot(60s, &window, [] { QCoreApplication::quit(); });
    }();
    if (!picked) QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  EXPECT_EQ(Application::run(options), 0);
  ASSERT_TRUE(picked);
  ASSERT_TRUE(next) << "the language change restarts the application";
  ASSERT_TRUE(next->waitForStarted(30000));
  QString log;
  auto says = [&](const QString& text) {
    log += QString::fromUtf8(next->readAll());
    return log.contains(text);
  };
  // The new instance takes the name, draws its window in Russian, and stays.
  EXPECT_TRUE(waitFor([&] { return says(QStringLiteral("main window drawn in ru")); }, 120s)) << log.toStdString();
  EXPECT_TRUE(nameOwned()) << log.toStdString();
  EXPECT_FALSE(next->waitForFinished(3000)) << "the new instance ended\n" << log.toStdString();
  EXPECT_FALSE(says(QStringLiteral("another instance"))) << log.toStdString();

  next->terminate();
  EXPECT_TRUE(next->waitForFinished(60000));
  EXPECT_EQ(next->exitCode(), 0) << log.toStdString();
}

}  // namespace
}  // namespace languageTest
}  // namespace wren::ui::e2e
