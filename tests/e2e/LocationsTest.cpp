// The locations, protection and split-tunnel pages against the simulators: while connected, "Refresh
// ping" measures through the VPN service and the cards fill in; tracker blocking is switched at the
// service; and a site added to the split tunnel reaches the VPN service at once.
#include <gtest/gtest.h>


#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "EndToEndRig.h"
#include "app/model/AppModel.h"

namespace wren::ui::e2e {
namespace locationsTest {
namespace {

int count(const std::string& words, const QString& word) {
  const auto list = QString::fromStdString(words).remove(QStringLiteral("words ")).split(QLatin1Char(','));
  return static_cast<int>(list.count(word));
}

// The first visible item of that name in the visual tree under `root`.
QQuickItem* inTree(QQuickItem* root, const char* name) {
  if (!root || !root->isVisible()) return nullptr;
  if (root->objectName() == QLatin1String(name) && root->width() > 0) return root;
  for (auto* child : root->childItems())
    if (auto* found = inTree(child, name)) return found;
  return nullptr;
}



void type(QQuickWindow& window, const QString& text) {
  for (QChar c : text) QTest::keyClick(&window, c.toLatin1());
}

// One of the section pages, made by the application's own engine and laid over the main window's
// content, bound to the application's adapter. The shell shows the section's page through a Loader; with Qt 6.4 that Loader refuses its bound page
// components ("Cannot instantiate bound component outside its creation context"), so the test lays
// the same page over the window itself.
class HostedPage {
 public:
  HostedPage(QQuickWindow& window, ModelAdapter& adapter, const char* type) {
    QQmlEngine* engine = qmlEngine(window.contentItem()->childItems().value(0));
    if (!engine) return;
    QQmlComponent component(engine);
    component.setData(QStringLiteral("import QtQuick\nimport Wren.Ui\n%1 { adapter: null; title: \"Page\" }")
                          .arg(QString::fromLatin1(type))
                          .toUtf8(),
                      QUrl());
    item_.reset(qobject_cast<QQuickItem*>(component.create()));
    if (!item_) return;
    item_->setParentItem(window.contentItem());
    item_->setSize(window.contentItem()->size());
    item_->setZ(1000);
    item_->setProperty("adapter", QVariant::fromValue(&adapter));
  }
  QQuickItem* item() const { return item_.get(); }

 private:
  std::unique_ptr<QQuickItem> item_;
};

// Waits for the item and for its place to settle (a page lays itself out over a few frames).
QQuickItem* waitShown(QQuickItem* root, const char* name) {
  QQuickItem* found = nullptr;
  waitFor([&] { return (found = inTree(root, name)) != nullptr; }, 30s);
  if (!found) return nullptr;
  QPointF last(-1, -1);
  waitFor(
      [&] {
        const QPointF now = found->mapToScene(QPointF(0, 0));
        const bool still = now == last;
        last = now;
        QTest::qWait(50);
        return still;
      },
      5s);
  return found;
}

TEST(LocationsEndToEnd, PingTrackersAndTheSplitTunnelWhileConnected) {
  Peers peers;
  bool done = false;
  Application::Options options = demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    [&] {
      signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure()) return;
      AppModel& model = adapter.model();

      // Connect from the locations page's hero.
      auto locations = std::make_unique<HostedPage>(window, adapter, "LocationsPage");
      ASSERT_NE(locations->item(), nullptr);
      QQuickItem* connect = waitShown(locations->item(), "heroConnect");
      ASSERT_NE(connect, nullptr);
      click(window, connect);
      QQuickItem* accept = nullptr;
      ASSERT_TRUE(waitFor([&] { return (accept = visibleItem(window, "continueButton")) != nullptr; }, 30s));
      locations->item()->setVisible(false);  // the disclosure shows under the laid-over page
      click(window, accept);
      locations->item()->setVisible(true);
      ASSERT_TRUE(waitFor([&] { return adapter.tunnelOn(); }, 60s)) << "connected";
      ASSERT_NE(waitShown(locations->item(), "connectedBadge"), nullptr) << "the hero shows the fastest place connected";

      // Refresh ping: a forced pass through the VPN service; the measurements come back as 12 ms.
      QQuickItem* ping = nullptr;
      ASSERT_TRUE((ping = waitShown(locations->item(), "refreshPing")) != nullptr);
      ASSERT_TRUE(waitFor([&] { return ping->isEnabled(); }, 30s)) << "no measurement of ours runs";
      const int probesBefore = count(peers.vpn.command("messages"), QStringLiteral("probe"));
      model.setLatency({});
      click(window, ping);
      ASSERT_TRUE(waitFor([&] { return !ping->isEnabled(); }, 5s)) << "measuring";
      ASSERT_TRUE(waitFor([&] { return ping->isEnabled(); }, 45s)) << "the measurement ends";
      EXPECT_GT(count(peers.vpn.command("messages"), QStringLiteral("probe")), probesBefore)
          << peers.vpn.command("messages") << " state " << static_cast<int>(model.tunnel().state().kind);
      // Each answer has its deadline: on a loaded machine a server's may come too late and it stays
      // unmeasured, but every measurement there is came through the service.
      int measured = 0;
      std::string signals;  // what each server shows, for a failure's message
      for (const auto& server : model.fleet()) {
        const auto signal = model.signal(server.id);
        signals += server.id + (server.isOnline() ? " online" : " offline") + " kind " +
                   std::to_string(static_cast<int>(signal.kind())) + (signal.stale() ? " stale; " : "; ");
        if (!server.isOnline()) continue;
        const auto latency = model.liveLatency(server.id);
        if (!latency) continue;
        ++measured;
        EXPECT_EQ(*latency, 12) << server.id;
      }
      EXPECT_GT(measured, 0) << signals << "tunnel on " << adapter.tunnelOn();

      // Tracker blocking, switched at the service.
      locations.reset();
      auto protection = std::make_unique<HostedPage>(window, adapter, "ProtectionPage");
      QQuickItem* trackers = waitShown(protection->item(), "trackersTile");
      ASSERT_NE(trackers, nullptr);
      const bool before = model.account()->dnsBlocking;
      auto* toggle = waitShown(trackers, "tileSwitch");
      ASSERT_NE(toggle, nullptr);
      ASSERT_TRUE(waitFor([&] { return toggle->isEnabled(); }, 30s));
      click(window, toggle);
      ASSERT_TRUE(waitFor([&] { return model.account() && model.account()->dnsBlocking != before; }, 30s))
          << "the service took the change; asked " << peers.service->hits("/v1/account/preferences") << ", busy "
          << model.busy() << ", notice " << model.notice().has_value() << ", switch at "
          << toggle->mapToScene(QPointF(0, 0)).y() << " enabled " << toggle->isEnabled();
      ASSERT_TRUE(waitFor([&] { return toggle->property("checked").toBool() != before; }, 10s));

      // A site added to the split tunnel reaches the running tunnel.
      protection.reset();
      auto split = std::make_unique<HostedPage>(window, adapter, "SplitTunnelPage");
      QQuickItem* field = waitShown(split->item(), "skipField");
      ASSERT_NE(field, nullptr);
      auto* note = inTree(split->item(), "applyNote");
      ASSERT_NE(note, nullptr);
      // The tracker change may have the tunnel reconnect: the note follows it back on.
      EXPECT_TRUE(waitFor([&] { return note->property("text").toString() == QStringLiteral("Changes apply right away."); }, 30s))
          << note->property("text").toString().toStdString();
      const int skipsBefore = count(peers.vpn.command("messages"), QStringLiteral("skip"));
      click(window, field);
      type(window, QStringLiteral("192.0.2.10"));
      QTest::keyClick(&window, Qt::Key_Return);
      ASSERT_TRUE(waitFor([&] { return model.skipList() == std::vector<std::string>{"192.0.2.10"}; }, 10s));
      ASSERT_TRUE(waitFor([&] { return count(peers.vpn.command("messages"), QStringLiteral("skip")) > skipsBefore; }, 30s))
          << peers.vpn.command("messages");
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
}  // namespace locationsTest
}  // namespace wren::ui::e2e
