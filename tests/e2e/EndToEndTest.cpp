// The whole client, as scripts/run-local runs it, driven through its real windows: a newcomer signs in
// with the mouse alone (after putting off the update the service offers), picks a location, connects
// from the keyboard and disconnects.
#include <gtest/gtest.h>

#include "EndToEndRig.h"
#include "app/model/AppModel.h"

namespace wren::ui::e2e {
namespace {

TEST(EndToEnd, ANewcomerSignsInWithTheMouseAlone) {
  Peers peers;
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
      QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
      ASSERT_TRUE(waitFor([&] { return !adapter.tunnelOn() && !adapter.tunnelBusy(); }, 30s))
          << "disconnected";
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
}  // namespace wren::ui::e2e
