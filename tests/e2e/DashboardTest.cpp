// The connect page over the simulators: connected, the card's live rates move with the VPN
// service's byte counters, the details page shows the address the service reports and the bytes
// moved, and another VPN found on the computer turns the status into the other-VPN line; the watch
// stops when the page is left.
#include <gtest/gtest.h>

#include <atomic>

#include "EndToEndRig.h"
#include "app/model/AppModel.h"
#include "ui/connect/OtherVpnWatch.h"

namespace wren::ui::e2e {
namespace dashboardTest {
namespace {

QString text(QQuickItem* item, const char* property = "text") {
  return item ? item->property(property).toString() : QStringLiteral("(not shown)");
}

TEST(Dashboard, LiveRatesDetailsAndTheOtherVpnLine) {
  Peers peers;
  auto another = std::make_shared<std::atomic<bool>>(false);
  bool done = false;
  Application::Options options = demoOptions();
  options.otherTunnels = [another] {
    return another->load() ? std::vector<std::string>{"tun7"} : std::vector<std::string>{};
  };
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      const auto id = adapter.model().fleet().front().id;
      adapter.run([id](AppModel& m) { return m.select(id); });
      ASSERT_TRUE(waitFor([&] { return adapter.model().selectedServerId() == id; }, 30s));
      adapter.setTab(ModelAdapter::Connect);
      // Wide enough for the two columns side by side.
      window.resize(1100, 720);
      QQuickItem* orb = nullptr;
      ASSERT_TRUE(waitFor([&] { return (orb = visibleItem(window, "orb")) != nullptr; }, 30s)) << describe(window).toStdString();
      click(window, orb);
      QQuickItem* accept = nullptr;
      ASSERT_TRUE(waitFor([&] { return (accept = visibleItem(window, "continueButton")) != nullptr; }, 30s));
      click(window, accept);
      ASSERT_TRUE(waitFor([&] { return adapter.tunnelOn(); }, 60s)) << "connected from the orb";
      ASSERT_TRUE(waitFor([&] { return text(visibleItem(window, "statusTitle")) == QStringLiteral("You\u2019re protected"); }, 10s))
          << text(visibleItem(window, "statusTitle")).toStdString();

      // The counters move: the card shows a speed once two readings differ.
      ASSERT_TRUE(waitFor([&] { return visibleItem(window, "cardRates") != nullptr; }, 10s));
      std::int64_t rx = 1 << 20;
      QString rate;
      const bool moving = waitFor(
          [&] {
            rx += 256 * 1024;
            peers.vpn.command("reply runtime rx_bytes=" + std::to_string(rx) + "\\ntx_bytes=" + std::to_string(rx / 4));
            rate = text(visibleItem(window, "rateDown"), "value");
            return rate != QStringLiteral("\u2014") && rate.front().isDigit() && !rate.startsWith(QLatin1Char('0'));
          },
          15s);
      ASSERT_TRUE(moving) << "download rate " << rate.toStdString();
      EXPECT_TRUE(waitFor([&] { return text(visibleItem(window, "connectedLine")).startsWith(QStringLiteral("Connected 00:")); }, 5s));

      // The details page: the address the service reports and the bytes moved.
      auto* link = visibleItem(window, "detailsLink");
      ASSERT_NE(link, nullptr);
      click(window, link);
      QQuickItem* ip = nullptr;
      ASSERT_TRUE(waitFor([&] { return (ip = visibleItem(window, "details_ip")) != nullptr; }, 10s));
      ASSERT_TRUE(waitFor([&] { return adapter.model().shownIP().has_value(); }, 30s));
      EXPECT_TRUE(waitFor([&] { return text(ip).toStdString() == *adapter.model().shownIP(); }, 10s)) << text(ip).toStdString();
      EXPECT_NE(visibleItem(window, "details_stats"), nullptr);
      auto* close = visibleItem(window, "details_close");
      ASSERT_NE(close, nullptr);
      click(window, close);
      ASSERT_TRUE(waitFor([&] { return visibleItem(window, "details_ip") == nullptr; }, 10s));

      // Another VPN takes the traffic: after three passes the status says so.
      ASSERT_NE(adapter.otherVpn(), nullptr);
      EXPECT_TRUE(adapter.otherVpn()->watching());
      another->store(true);
      ASSERT_TRUE(waitFor([&] { return visibleItem(window, "otherVpnLine") != nullptr; }, 30s));
      EXPECT_EQ(text(visibleItem(window, "statusTitle")), QStringLiteral("Not protected"));
      EXPECT_NE(visibleItem(window, "cardWarning"), nullptr) << "the card warns instead of showing rates";
      // Leaving the page stops the watch.
      adapter.setTab(ModelAdapter::Locations);
      EXPECT_TRUE(waitFor([&] { return !adapter.otherVpn()->watching(); }, 5s));

      QTest::keyClick(&window, Qt::Key_K, Qt::ControlModifier);
      ASSERT_TRUE(waitFor([&] { return !adapter.tunnelOn() && !adapter.tunnelBusy(); }, 30s)) << "disconnected";
      done = true;
    }();
    QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
  };
  ClientWarnings warnings;
  const int status = Application::run(options);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(done);
  EXPECT_TRUE(warnings.taken().isEmpty()) << warnings.taken().join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace dashboardTest
}  // namespace wren::ui::e2e
