// The main window's commands as the keyboard reaches them: the connection commands follow the
// sign-in, Refresh, Settings and Quit are always there, Ctrl+1 to Ctrl+5 pick the five sections and
// no other digit picks one.
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "DesktopModelRig.h"
#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"

namespace wren::ui {
namespace mainWindowCommandsTest {
namespace {

struct WindowRig {
  explicit WindowRig(ModelScene s) {
    rig.scene(s);
    test::root().install(engine);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt/qml/Wren/Ui/qml/MainWindow.qml")));
    QObject* made = component.createWithInitialProperties({{QStringLiteral("adapter"), QVariant::fromValue(rig.adapter.get())}});
    window.reset(qobject_cast<QQuickWindow*>(made));
    EXPECT_TRUE(window) << component.errorString().toStdString();
    if (!window) {
      delete made;
      return;
    }
    window->show();
    window->requestActivate();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get(), 30000));
    flush();
  }
  ~WindowRig() { window.reset(); }
  void flush() {
    rig.flush();
    QTest::qWait(20);
    rig.flush();
  }
  void press(int key, Qt::KeyboardModifiers modifiers) {
    QTest::keyClick(window.get(), static_cast<Qt::Key>(key), modifiers);
    flush();
  }
  QObject* command(const char* name) { return window->findChild<QObject*>(QLatin1String(name)); }

  test::DesktopModelRig rig;
  QQmlEngine engine;
  std::unique_ptr<QQuickWindow> window;
};

TEST(MainWindowCommands, SectionsByDigitConnectionBySignInAndTheRestAlways) {
  WindowRig w(ModelScene::signedOut);
  ASSERT_TRUE(w.window);
  EXPECT_EQ(w.window->objectName(), QStringLiteral("main"));
  EXPECT_EQ(w.window->minimumSize(), QSize(720, 600));

  // The connection commands wait for the sign-in; Refresh, Settings and Quit never do.
  for (bool signedIn : {false, true}) {
    if (signedIn) w.rig.scene(ModelScene::signedIn);
    w.flush();
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    for (const char* name : {"toggleConnection", "fastest"}) {
      auto* command = w.command(name);
      ASSERT_TRUE(command) << name;
      EXPECT_EQ(command->property("enabled").toBool(), signedIn) << name;
    }
    EXPECT_EQ(w.command("toggleConnection")->property("title").toString(), QStringLiteral("Connect"));
    for (const char* name : {"refresh", "settings", "quit"}) {
      auto* command = w.command(name);
      ASSERT_TRUE(command) << name;
      EXPECT_TRUE(command->property("enabled").toBool()) << name;
    }
  }
  QSignalSpy settings(w.rig.adapter.get(), &ModelAdapter::settingsRequested);
  QSignalSpy quit(w.rig.adapter.get(), &ModelAdapter::quitRequested);
  w.press(Qt::Key_Comma, Qt::ControlModifier);
  w.press(Qt::Key_Q, Qt::ControlModifier);
  EXPECT_EQ(settings.count(), 1);
  EXPECT_EQ(quit.count(), 1);

  // Each section has its digit, whatever section is up.
  const std::pair<int, AppModel::Tab> cases[] = {
      {Qt::Key_5, AppModel::Tab::skip},    {Qt::Key_2, AppModel::Tab::locations}, {Qt::Key_3, AppModel::Tab::protection},
      {Qt::Key_1, AppModel::Tab::connect}, {Qt::Key_4, AppModel::Tab::account},
  };
  for (const auto& [key, tab] : cases) {
    w.press(key, Qt::ControlModifier);
    EXPECT_EQ(w.rig.model().tab(), tab) << "Ctrl+" << char(key);
  }
  // No other digit picks a section, and a digit alone is typing, not a command.
  for (int key : {Qt::Key_6, Qt::Key_9, Qt::Key_0}) {
    w.press(key, Qt::ControlModifier);
    EXPECT_EQ(w.rig.model().tab(), AppModel::Tab::account) << "Ctrl+" << char(key);
  }
  w.press(Qt::Key_1, Qt::NoModifier);
  EXPECT_EQ(w.rig.model().tab(), AppModel::Tab::account);
}

}  // namespace
}  // namespace mainWindowCommandsTest
}  // namespace wren::ui
