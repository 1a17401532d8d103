// The locations, protection and split-tunnel sections against the simulators, each reached from the
// window's rail as a user does: a click on a place's card connects there; while connected, "Refresh
// ping" measures through the VPN service and the cards fill in; tracker blocking is switched at the
// service; and a site added to the split tunnel reaches the VPN service at once.
#include <gtest/gtest.h>


#include <QJSValue>
#include <QVariantMap>
#include <functional>
#include <optional>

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

// A `var` property's map, whether it holds the map itself or a script value.
QVariantMap mapOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().toVariant().toMap();
  return value.toMap();
}

QRectF sceneRect(const QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Whether the whole of `item` shows in the window: inside it and inside every clipping item around it.
bool inView(QQuickWindow& window, const QQuickItem* item) {
  const QRectF r = sceneRect(item).adjusted(1, 1, -1, -1);
  if (!QRectF(QPointF(0, 0), QSizeF(window.size())).contains(r)) return false;
  for (const QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem())
    if (up->clip() && !sceneRect(up).contains(r)) return false;
  return true;
}

// A section of the window, opened with a click on its item in the rail.
void openSection(QQuickWindow& window, const char* railItem, const char* page) {
  QQuickItem* item = nullptr;
  ASSERT_TRUE(waitFor([&] { return (item = inTree(window.contentItem(), railItem)) != nullptr; }, 30s))
      << describe(window).toStdString();
  click(window, item);
  ASSERT_TRUE(waitFor([&] { return inTree(window.contentItem(), page) != nullptr; }, 30s)) << page;
}

// The locations page's card of an online place other than `other`, shown whole in the window.
QQuickItem* onlineCard(QQuickWindow& window, const std::optional<std::string>& other) {
  QQuickItem* found = nullptr;
  std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
    if (found || !item->isVisible()) return;
    const QVariantMap card = mapOf(item->property("card"));
    if (!card.isEmpty() && card.value(QStringLiteral("online")).toBool() && item->width() > 0 &&
        (!other || card.value(QStringLiteral("id")).toString().toStdString() != *other) && inView(window, item)) {
      found = item;
      return;
    }
    for (auto* child : item->childItems()) walk(child);
  };
  walk(window.contentItem());
  return found;
}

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

      // The locations section, opened from the rail; a click on a place's card connects there and
      // brings the connect page back.
      openSection(window, "rail_globe", "locationsPage");
      if (::testing::Test::HasFatalFailure()) return;
      // The cards reorder as the page's first measurements come in: the pick waits for a card that
      // holds its place.
      QQuickItem* card = nullptr;
      std::string picked;
      QRectF last;
      int still = 0;
      ASSERT_TRUE(waitFor(
          [&] {
            card = onlineCard(window, model.selectedServerId());
            const std::string id = card ? mapOf(card->property("card")).value(QStringLiteral("id")).toString().toStdString() : "";
            const QRectF at = card ? sceneRect(card) : QRectF();
            still = card && id == picked && at == last ? still + 1 : 0;
            picked = id;
            last = at;
            QTest::qWait(100);
            return still >= 5;
          },
          30s))
          << "an online place other than the selection shows and holds its place";
      // Read and clicked in one turn of the event loop: the click lands on the card just read.
      card = onlineCard(window, model.selectedServerId());
      ASSERT_NE(card, nullptr);
      picked = mapOf(card->property("card")).value(QStringLiteral("id")).toString().toStdString();
      click(window, card);
      QQuickItem* accept = nullptr;
      ASSERT_TRUE(waitFor([&] { return (accept = visibleItem(window, "continueButton")) != nullptr; }, 30s))
          << "the privacy page before the first connection; picked " << picked << " at "
          << sceneRect(card).y() << " tab " << static_cast<int>(model.tab()) << " disclosure "
          << model.showDisclosure() << " tunnel " << static_cast<int>(model.tunnel().state().kind) << " selected "
          << model.selectedServerId().value_or("-") << " notice: "
          << (visibleItem(window, "title") ? visibleItem(window, "title")->property("text").toString().toStdString() : "")
          << " / "
          << (visibleItem(window, "message") ? visibleItem(window, "message")->property("text").toString().toStdString() : "")
          << "\n"
          << describe(window).toStdString();
      click(window, accept);
      ASSERT_TRUE(waitFor([&] { return adapter.tunnelOn(); }, 60s)) << "connected";
      EXPECT_EQ(model.selectedServerId(), std::optional<std::string>(picked)) << "connected to the place picked";
      EXPECT_EQ(model.tab(), AppModel::Tab::connect) << "the pick shows the connect page";

      // Back on the locations page, the place picked is the one its card marks.
      openSection(window, "rail_globe", "locationsPage");
      if (::testing::Test::HasFatalFailure()) return;
      QQuickItem* page = inTree(window.contentItem(), "locationsPage");
      ASSERT_NE(page, nullptr);
      EXPECT_TRUE(waitFor(
          [&] {
            QQuickItem* marked = nullptr;
            std::function<void(QQuickItem*)> walk = [&](QQuickItem* item) {
              if (marked || !item->isVisible()) return;
              if (mapOf(item->property("card")).value(QStringLiteral("id")).toString().toStdString() == picked) {
                marked = item;
                return;
              }
              for (auto* child : item->childItems()) walk(child);
            };
            walk(page);
            return marked && marked->property("shownSelected").toBool();
          },
          10s))
          << "the card of the place connected shows selected";

      // Refresh ping: a forced pass through the VPN service; the measurements come back as 12 ms.
      QQuickItem* ping = nullptr;
      ASSERT_TRUE((ping = waitShown(page, "refreshPing")) != nullptr);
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

      // Tracker blocking, switched at the service from the protection section.
      openSection(window, "rail_shield", "protectionPage");
      if (::testing::Test::HasFatalFailure()) return;
      QQuickItem* trackers = waitShown(inTree(window.contentItem(), "protectionPage"), "trackersTile");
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

      // A site added to the split tunnel, from its section, reaches the running tunnel.
      openSection(window, "rail_split", "splitTunnelPage");
      if (::testing::Test::HasFatalFailure()) return;
      QQuickItem* split = inTree(window.contentItem(), "splitTunnelPage");
      QQuickItem* field = waitShown(split, "skipField");
      ASSERT_NE(field, nullptr);
      auto* note = inTree(split, "applyNote");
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
