// The device-limit flow against the simulators: the account's slots are all taken when this computer
// signs in, so the window shows the device-limit page with the account's other devices; a first click
// on a device arms it, the second replaces it at the service, the page goes and the app connects
// (after the one-time privacy disclosure).
#include <gtest/gtest.h>

#include <algorithm>

#include "AccountSteps.h"
#include "EndToEndRig.h"
#include "app/model/AppModel.h"

namespace wren::ui::e2e {
namespace deviceLimitTest {
namespace {

TEST(DeviceLimit, ReplacingADeviceFreesASlotAndConnects) {
  Peers peers;
  const auto made = peers.service->command(
      {{"cmd", "demoAccount"},
       {"deviceLimit", 2},
       {"devices", {{{"label", "Pixel 8"}, {"platform", "android"}}, {{"label", "Living room"}, {"platform", "tv"}}}}});
  const std::string account = made.at("account");
  bool connected = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter, false);
      if (::testing::Test::HasFatalFailure()) return;
      finishSetUp(window, adapter, false);
      if (::testing::Test::HasFatalFailure()) return;
      // The set-up's own pages (the allow page's confirmation) may cover the device-limit page for a
      // moment after the sign-in, and a full page takes every click while it fades out.
      auto* cover = window.findChild<QQuickItem*>(QStringLiteral("setupOverlay"));
      ASSERT_NE(cover, nullptr);
      auto* fullPage = cover->findChild<QQuickItem*>(QStringLiteral("fullPage"));
      ASSERT_NE(fullPage, nullptr);
      ASSERT_TRUE(waitFor(
          [&] {
            return visibleItems(window, "replaceDevice").size() == 2 &&
                   cover->property("cover").toString() == QStringLiteral("nothing") && !fullPage->isVisible();
          },
          60s))
          << "the device-limit page lists the two other devices\n"
          << describe(window).toStdString();
      auto* badge = shown(window, "deviceCountBadge");
      ASSERT_TRUE(badge);
      EXPECT_EQ(badge->childItems().value(0)->property("text").toString(), QStringLiteral("2 / 2 DEVICES"));

      clickShown(window, visibleItems(window, "replaceDevice").value(0));
      ASSERT_TRUE(waitFor([&] { return visibleItems(window, "replaceAction").value(0)->property("text").toString() ==
                                       QStringLiteral("Tap again to replace"); },
                          10s))
          << describe(window).toStdString();
      EXPECT_EQ(serviceDevices(*peers.service, account).size(), 2u) << "one click replaces nothing";
      clickShown(window, visibleItems(window, "replaceDevice").value(0));

      // The notice goes and the app connects by itself; this first connect asks for the privacy
      // disclosure first, which one click on Continue answers.
      ASSERT_TRUE(waitFor([&] { return !adapter.model().notice().has_value(); }, 60s));
      ASSERT_TRUE(waitFor([&] { return adapter.tunnelOn() || adapter.tunnelBusy() || adapter.model().showDisclosure(); }, 30s))
          << "the connect after the replacement starts";
      QQuickItem* accept = nullptr;
      if (waitFor([&] { return (accept = shown(window, "continueButton")) != nullptr || adapter.tunnelOn(); }, 30s) && accept) {
        // The page slides in: the click waits until Continue stays put.
        clickShown(window, accept);
      }
      ASSERT_TRUE(waitFor(
          [&] {
            answerSetUpPage(window);
            return adapter.tunnelOn();
          },
          60s))
          << "connected; notice " << adapter.model().notice().has_value() << ", busy " << adapter.model().busy()
          << ", pending " << adapter.model().pendingAction().has_value() << ", cover "
          << window.findChild<QQuickItem*>(QStringLiteral("setupOverlay"))->property("cover").toString().toStdString()
          << ", tunnel " << adapter.tunnelKind() << "\n"
          << describe(window).toStdString();
      connected = true;
      const auto left = serviceDevices(*peers.service, account);
      EXPECT_EQ(std::count(left.begin(), left.end(), "Pixel 8"), 0) << "the first device was replaced";
      EXPECT_EQ(std::count(left.begin(), left.end(), "Living room"), 1);
      EXPECT_EQ(left.size(), 2u) << "this computer took the freed slot";
      EXPECT_EQ(shown(window, "deviceLimitPage"), nullptr);
      QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
      ASSERT_TRUE(waitFor([&] { return !adapter.tunnelOn() && !adapter.tunnelBusy(); }, 30s));
    }();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  EXPECT_EQ(Application::run(options), 0);
  EXPECT_TRUE(connected);
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace deviceLimitTest
}  // namespace wren::ui::e2e
