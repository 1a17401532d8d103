// Resetting this computer against both simulators: the account page's reset asks first; its Reset
// signs out at the service, removes the VPN configuration from the VPN service, erases what the app
// keeps, and ends the application, which then starts again (recorded here instead of a new process).
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "AccountSteps.h"
#include "EndToEndRig.h"
#include "app/model/AppModel.h"

namespace wren::ui::e2e {
namespace resetTest {
namespace {

// The configurations the VPN-service simulator keeps.
nlohmann::json savedConfigurations(const test::VpnSimPeer& vpn) {
  std::ifstream in(vpn.storeFile());
  if (!in) return nlohmann::json::array();
  return nlohmann::json::parse(in, nullptr, false);
}

int serviceSessions(const test::ServiceSimulator& service, const std::string& account) {
  return service.command({{"cmd", "account"}, {"account", account}}).at("sessions").get<int>();
}

TEST(Reset, ConfirmedResetSignsOutErasesAndRelaunches) {
  Peers peers;
  const std::string account = peers.service->command({{"cmd", "demoAccount"}}).at("account");
  int relaunches = 0;
  bool confirmed = false;
  Application::Options options = demoOptions();
  options.relaunch = [&] { ++relaunches; };
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      ASSERT_TRUE(waitFor([&] { return serviceDevices(*peers.service, account).size() == 1; }, 60s))
          << "this computer registers itself after the sign-in";
      EXPECT_EQ(serviceSessions(*peers.service, account), 1);
      EXPECT_FALSE(savedConfigurations(peers.vpn).empty()) << "the set-up saved the VPN configuration";
      openAccountPage(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;

      clickFirst(window, "resetThisComputer");
      QQuickItem* ask = nullptr;
      ASSERT_TRUE(waitFor([&] { return (ask = shown(window, "resetNotice")) != nullptr; }, 30s))
          << "the reset asks first, over the whole window\n" << describe(window).toStdString();
      EXPECT_EQ(ask->width(), window.width());
      auto* reset = ask->findChild<QQuickItem*>(QStringLiteral("primary"));
      ASSERT_TRUE(reset);
      EXPECT_EQ(reset->property("text").toString(), QStringLiteral("Reset"));
      EXPECT_TRUE(adapter.signedIn()) << "asking resets nothing";
      clickShown(window, reset);
      confirmed = true;

      // The application ends by itself once everything is erased.
      ASSERT_TRUE(waitFor([&] { return !window.isVisible(); }, 60s))
          << "the window goes; signed in " << adapter.signedIn() << "; reset error "
          << (ask ? ask->property("footnote").toString().toStdString() : std::string());
    }();
    if (!confirmed || ::testing::Test::HasFailure()) QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  EXPECT_EQ(Application::run(options), 0);
  EXPECT_TRUE(confirmed);
  EXPECT_EQ(relaunches, 1) << "the reset starts the application again once it has ended";
  EXPECT_EQ(serviceSessions(*peers.service, account), 0) << "signed out at the service";
  EXPECT_TRUE(serviceDevices(*peers.service, account).empty()) << "the sign-out gave this computer's slot back";
  EXPECT_TRUE(savedConfigurations(peers.vpn).empty()) << savedConfigurations(peers.vpn).dump();
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace resetTest
}  // namespace wren::ui::e2e
