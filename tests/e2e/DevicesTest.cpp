// The devices page against the service simulator: it lists this computer and the account's two other
// devices; a refused removal shows the service's own words and keeps the device; two clicks remove a
// device at the service; two clicks sign out the others.
#include <gtest/gtest.h>

#include "AccountSteps.h"
#include "EndToEndRig.h"
#include "app/model/AppModel.h"

namespace wren::ui::e2e {
namespace devicesTest {
namespace {

TEST(Devices, ListRemoveRefusedRemoveAndSignOutTheOthers) {
  Peers peers;
  const auto made = peers.service->command(
      {{"cmd", "demoAccount"},
       {"deviceLimit", 5},
       {"devices", {{{"label", "Pixel 8"}, {"platform", "android"}}, {{"label", "Living room"}, {"platform", "tv"}}}}});
  const std::string account = made.at("account");
  bool done = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      // This computer registers itself after the sign-in.
      ASSERT_TRUE(waitFor([&] { return serviceDevices(*peers.service, account).size() == 3; }, 60s));
      openAccountPage(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      clickFirst(window, "devicesRow");
      ASSERT_TRUE(waitFor(
          [&] { return visibleItems(window, "removeDevice").size() == 2 && visibleItems(window, "thisDevice").size() == 1; },
          30s))
          << describe(window).toStdString();
      auto* count = shown(window, "devices_count");
      ASSERT_TRUE(count);
      EXPECT_EQ(count->property("text").toString(), QStringLiteral("3 of 5 in use"));

      // The service refuses: its words show, the device stays.
      const std::string refusal = "Pixel 8 is <b>locked</b> by {0} 100% — try later.";
      peers.service->script({.path = "/v1/devices/replace",
                             .status = 409,
                             .body = nlohmann::json{{"error", "device_locked"}, {"message", refusal}}.dump(),
                             .method = "POST"});
      clickFirst(window, "removeDevice");
      clickFirst(window, "removeDevice");
      QQuickItem* error = nullptr;
      ASSERT_TRUE(waitFor([&] { return (error = shown(window, "devicesError")) != nullptr; }, 30s))
          << "busy " << adapter.busy() << "; requests " << peers.service->requests().dump();
      EXPECT_EQ(error->property("text").toString().toStdString(), refusal);
      EXPECT_EQ(serviceDevices(*peers.service, account).size(), 3u);
      peers.service->unscript();

      // Two clicks remove the first other device at the service; the error line goes.
      ASSERT_TRUE(waitFor([&] { return !adapter.busy(); }, 30s));
      clickFirst(window, "removeDevice");
      EXPECT_EQ(serviceDevices(*peers.service, account).size(), 3u) << "one click removes nothing";
      clickFirst(window, "removeDevice");
      ASSERT_TRUE(waitFor([&] { return visibleItems(window, "removeDevice").size() == 1; }, 30s));
      auto left = serviceDevices(*peers.service, account);
      EXPECT_EQ(std::count(left.begin(), left.end(), "Pixel 8"), 0);
      EXPECT_EQ(left.size(), 2u);
      EXPECT_EQ(shown(window, "devicesError"), nullptr);

      // Two clicks on the card sign out the others.
      clickFirst(window, "signOutOthers");
      EXPECT_EQ(serviceDevices(*peers.service, account).size(), 2u);
      clickFirst(window, "signOutOthers");
      ASSERT_TRUE(waitFor([&] { return serviceDevices(*peers.service, account).size() == 1; }, 30s));
      ASSERT_TRUE(waitFor([&] { return visibleItems(window, "removeDevice").isEmpty(); }, 30s));
      EXPECT_EQ(shown(window, "signOutOthers"), nullptr);
      EXPECT_TRUE(adapter.signedIn());
      done = true;
    }();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  EXPECT_EQ(Application::run(options), 0);
  EXPECT_TRUE(done);
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace devicesTest
}  // namespace wren::ui::e2e
