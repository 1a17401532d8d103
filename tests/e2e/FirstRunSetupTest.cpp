// The client's first run where the VPN service is not installed yet, as scripts/run-local starts it:
// signed in, the set-up installs the service (the simulator approves at once), saves the VPN
// configuration through it and is ready; only then does the update page come.
#include <gtest/gtest.h>

#include "EndToEndRig.h"

#include "ui/setup/SetupState.h"

namespace wren::ui::e2e {
namespace firstRunSetupTest {
namespace {

TEST(FirstRunSetup, TheServiceIsInstalledAndTheConfigurationSavedOnTheWayIn) {
  Peers peers({}, test::VpnSimPeer::Options{.commands = {"service-state none"}});
  QStringList seen;  // the service's states as the set-up published them, without repeats
  bool walked = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      auto* setup = window.property("setup").value<SetupState*>();
      ASSERT_NE(setup, nullptr);
      auto note = [&seen, setup] {
        const QString ext = setup->property("ext").toString();
        if (seen.isEmpty() || seen.back() != ext) seen << ext;
      };
      note();
      auto connection = QObject::connect(setup, &SetupState::changed, setup, note);
      signInAsNewcomer(window, adapter);
      QObject::disconnect(connection);
      if (::testing::Test::HasFatalFailure()) return;
      walked = true;
      EXPECT_EQ(setup->property("step").toString(), QStringLiteral("ready"));
      EXPECT_TRUE(setup->property("finished").toBool());
      EXPECT_EQ(setup->property("configuration").toString(), QStringLiteral("installed"));
    }();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  const int status = Application::run(options);

  EXPECT_EQ(status, 0);
  EXPECT_TRUE(walked);
  // Measured off, installed (waiting while the install ran, when that was seen), then on.
  ASSERT_GE(seen.size(), 2) << seen.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("off"))) << seen.join(QLatin1Char(' ')).toStdString();
  EXPECT_EQ(seen.back(), QStringLiteral("on")) << seen.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace firstRunSetupTest
}  // namespace wren::ui::e2e
