// The whole client, as scripts/run-local runs it, driven through its real windows: a newcomer signs in
// with the mouse alone (after putting off the update the service offers), picks a location, connects
// from the keyboard, opens the tray panel from the tray icon, disconnects there and quits.
#include <gtest/gtest.h>

#include "EndToEndRig.h"
#include <QGuiApplication>

#include "app/model/AppModel.h"
#include "support/ui/FakeTrayWatcher.h"

namespace wren::ui::e2e {
namespace endToEndTest {
namespace {

TEST(EndToEnd, ANewcomerSignsInWithTheMouseAlone) {
  Peers peers;
  // A tray host on the session bus: the client's tray icon registers with it.
  test::FakeTrayWatcher tray(QStringLiteral("e2e-tray"));
  ASSERT_TRUE(tray.registered);
  bool signedIn = false;
  bool connected = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      signedIn = true;

      // Pick a location and connect from the keyboard's Connect command; then disconnect.
      const auto id = adapter.model().fleet().front().id;
      adapter.run([id](AppModel& m) { return m.select(id); });
      ASSERT_TRUE(waitFor([&] { return adapter.model().selectedServerId() == id; }, 30s));
      QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
      // The first connect asks for the privacy disclosure; Continue carries the connect on.
      QQuickItem* accept = nullptr;
      ASSERT_TRUE(waitFor([&] { return (accept = visibleItem(window, "continueButton")) != nullptr; }, 30s))
          << "the disclosure shows before the first connect";
      click(window, accept);
      ASSERT_TRUE(waitFor([&] { return adapter.tunnelOn(); }, 60s))
          << "connected; disclosure " << adapter.model().showDisclosure() << ", notice "
          << adapter.model().notice().has_value() << ", selected "
          << adapter.model().selectedServerId().value_or("none") << ", pending " << adapter.model().pendingAction().has_value()
          << ", starting " << adapter.model().starting() << ", busy " << adapter.model().busy();
      connected = true;
      adapter.setTab(ModelAdapter::Locations);
      QString shown;
      ASSERT_TRUE(waitFor(
          [&] {
            auto* status = visibleItem(window, "statusText");
            shown = status ? status->property("text").toString() : QStringLiteral("(no status shown)");
            return shown == QStringLiteral("Protected");
          },
          10s))
          << shown.toStdString();
      // The tray icon's click opens the panel; it says the same, and its main button disconnects.
      ASSERT_TRUE(waitFor([&] { return !tray.itemList.isEmpty(); }, 30s)) << "the tray icon registered";
      auto activate = tray.callItem(tray.itemList.front(), QStringLiteral("org.kde.StatusNotifierItem"),
                                    QStringLiteral("Activate"), {0, 0});
      QQuickWindow* panel = nullptr;
      ASSERT_TRUE(waitFor(
          [&] {
            for (auto* w : QGuiApplication::topLevelWindows()) {
              auto* quick = qobject_cast<QQuickWindow*>(w);
              if (quick && quick != &window && quick->isVisible() && visibleItem(*quick, "panelMain")) panel = quick;
            }
            return panel != nullptr;
          },
          30s))
          << "the tray panel opens";
      ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, 30000));
      auto* panelTitle = visibleItem(*panel, "panelTitle");
      ASSERT_NE(panelTitle, nullptr);
      EXPECT_EQ(panelTitle->property("text").toString(), QStringLiteral("Protected"));
      click(*panel, visibleItem(*panel, "panelMain"));
      ASSERT_TRUE(waitFor([&] { return !adapter.tunnelOn() && !adapter.tunnelBusy(); }, 30s))
          << "disconnected from the panel";
    }();
    // Quit as the user does.
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  const int status = Application::run(options);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(signedIn);
  EXPECT_TRUE(connected);
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace endToEndTest
}  // namespace wren::ui::e2e
