// The screens' rules where they meet the pixels: the real main window at its default 720 x 600,
// reached the way a user gets there (clicks on the rail, the account page's rows, the connect page's
// controls), and read back from the items the window draws: an offline place that is also the
// selection is drawn offline, the toolbar's status dot takes the state's colour, the devices bar
// turns amber at the limit, the location menu's entries and the pause line do what they say.
#include <gtest/gtest.h>

#include <QJSValue>
#include <QTest>

#include <functional>

#include "MainWindowRig.h"
#include "app/model/AppModel.h"
#include "app/tunnel/TunnelState.h"

namespace wren::ui {
namespace drawnRulesTest {
namespace {

using test::MainWindowRig;
using Kind = TunnelState::Kind;

constexpr QSize defaultSize(720, 600);

// A `var` property's map, whether it holds the map itself or a script value.
QVariantMap mapOf(const QVariant& value) {
  if (value.metaType() == QMetaType::fromType<QJSValue>()) return value.value<QJSValue>().toVariant().toMap();
  return value.toMap();
}

// The drawn item under `root` for which `match` holds, or null.
QQuickItem* find(QQuickItem* root, const std::function<bool(QQuickItem*)>& match) {
  if (root == nullptr) return nullptr;
  if (MainWindowRig::drawn(root) && match(root)) return root;
  for (auto* child : root->childItems())
    if (auto* found = find(child, match)) return found;
  return nullptr;
}

// The locations page's card of that place, as drawn.
QQuickItem* cardOf(MainWindowRig& w, const QString& id) {
  return find(w.window->contentItem(), [&](QQuickItem* item) {
    return mapOf(item->property("card")).value(QStringLiteral("id")).toString() == id;
  });
}

// The drawn entry of the open location menu whose text is `text`.
QQuickItem* menuEntry(QQuickItem* popupFrame, const QString& text) {
  return find(popupFrame, [&](QQuickItem* item) {
    return item->inherits("QQuickAbstractButton") && item->property("text").toString() == text;
  });
}

// Colours as #aarrggbb, for readable failures.
QString hex(QColor c) { return c.name(QColor::HexArgb); }
QString colourOf(QQuickItem* item) { return hex(item->property("color").value<QColor>()); }
QColor borderColour(QQuickItem* item) {
  auto* border = item->property("border").value<QObject*>();
  return border ? border->property("color").value<QColor>() : QColor();
}
QString borderOf(QQuickItem* item) { return hex(borderColour(item)); }
QString tokenOf(const char* name) { return hex(test::token(name, false)); }

void clickRail(MainWindowRig& w, const char* name) {
  QQuickItem* item = w.shown(name);
  ASSERT_NE(item, nullptr) << name;
  w.click(item);
}

void setState(MainWindowRig& w, Kind kind) {
  w.rig.rig.tunnel.setState(kind == Kind::failed ? TunnelState::failed("The server did not answer", true)
                                                 : TunnelState::of(kind));
  w.flush();
}

// The selected place goes offline: its card shows it offline ("Back soon", grey flag), with neither
// the selection's mint border and glow nor its check.
TEST(DrawnRules, AnOfflineSelectionIsDrawnOfflineNotSelected) {
  MainWindowRig w(ModelScene::signedIn, defaultSize);
  ASSERT_TRUE(w.window);
  clickRail(w, "rail_globe");
  ASSERT_EQ(w.rig.model().tab(), AppModel::Tab::locations);

  // First an online selection, to show what the selection's marks look like here.
  QQuickItem* online = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (online = cardOf(w, QStringLiteral("lt-1"))) != nullptr; }, 5000));
  ASSERT_TRUE(online->property("shownSelected").toBool());
  QQuickItem* onlineBody = MainWindowRig::under(online, "cardBody");
  ASSERT_NE(onlineBody, nullptr);
  EXPECT_EQ(borderOf(onlineBody), tokenOf("mint")) << "the selected online card is ringed";

  // Chicago is under maintenance; it becomes the selection.
  w.rig.model().setSelectedServerId(std::string("us-1"));
  w.flush();
  QQuickItem* card = cardOf(w, QStringLiteral("us-1"));
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(w.scrollTo(card));
  EXPECT_FALSE(card->property("online").toBool());
  EXPECT_FALSE(card->property("shownSelected").toBool());
  QQuickItem* body = MainWindowRig::under(card, "cardBody");
  QQuickItem* glow = MainWindowRig::under(card, "cardGlow");
  QQuickItem* check = MainWindowRig::under(card, "cardCheck");
  ASSERT_TRUE(body && glow && check);
  EXPECT_NE(borderOf(body), tokenOf("mint")) << "no selection ring";
  EXPECT_EQ(borderOf(body), tokenOf("hairline"));
  EXPECT_EQ(borderColour(glow).alpha(), 0) << "no selection glow";
  EXPECT_FALSE(MainWindowRig::drawn(check)) << "no check";
  // What a user sees: the card's pixels at its trailing edge hold no mint.
  const QImage picture = w.window->grabWindow();
  const QRectF r = MainWindowRig::sceneRect(body);
  const qreal ratio = picture.devicePixelRatio();
  int mint = 0;
  for (int y = int(r.top()); y < int(r.bottom()); ++y)
    for (int x = int(r.left()); x < int(r.right()); ++x)
      if (test::near(picture.pixelColor(int(x * ratio), int(y * ratio)), test::token("mint", false), 12)) ++mint;
  EXPECT_EQ(mint, 0) << "mint pixels on the offline card";
  w.picture(QStringLiteral("offline-selection"));
}

// The toolbar's dot, off the Connect section, in the colour of each state.
TEST(DrawnRules, TheToolbarDotTakesTheStatesColour) {
  MainWindowRig w(ModelScene::signedIn, defaultSize);
  ASSERT_TRUE(w.window);
  clickRail(w, "rail_shield");
  ASSERT_EQ(w.rig.model().tab(), AppModel::Tab::protection);
  struct Case {
    Kind kind;
    const char* text;
    const char* colour;
  };
  const Case cases[] = {
      {Kind::connected, "Protected", "mint"},   {Kind::disconnected, "Not connected", "textFaint"},
      {Kind::connecting, "Connecting", "textDim"}, {Kind::failed, "Not connected", "amber"},
      {Kind::connected, "Protected", "mint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    setState(w, c.kind);
    QQuickItem* dot = w.shown("statusDot");
    QQuickItem* text = w.shown("statusText");
    ASSERT_NE(dot, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(w.inView(dot));
    EXPECT_EQ(text->property("text").toString(), QString::fromUtf8(c.text));
    EXPECT_EQ(colourOf(dot), tokenOf(c.colour)) << c.colour;
  }
}

// The devices page, opened from the account page's row: the bar is mint with room left and amber at
// the limit, and turns as the list changes.
TEST(DrawnRules, TheDevicesBarTurnsAmberAtTheLimit) {
  MainWindowRig w(ModelScene::devices, defaultSize);
  ASSERT_TRUE(w.window);
  DeviceSlots full;
  full.limit = 2;
  full.used = 2;
  full.atLimit = true;
  full.currentRegistered = true;
  full.devices = {{1, "ThinkPad X1 Carbon", "linux", "2026-01-03T10:00:00Z", true},
                  {2, "Pixel 8", "android", "2025-11-20T08:30:00Z", false}};
  w.rig.rig.api.devicesValue = full;
  clickRail(w, "accountFooter");
  ASSERT_EQ(w.rig.model().tab(), AppModel::Tab::account);
  QQuickItem* row = w.shown("devicesRow");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(w.scrollTo(row));
  w.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.shown("devicesPage") != nullptr; }, 5000));

  // The page asks for the list as it opens: the service answers two of two.
  QQuickItem* bar = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w.flush();
        bar = w.shown("devicesBar");
        return bar != nullptr && w.rig.model().deviceSlots() && w.rig.model().deviceSlots()->limit == 2;
      },
      5000));
  EXPECT_TRUE(w.inView(bar));
  EXPECT_EQ(hex(bar->property("tint").value<QColor>()), tokenOf("amber")) << "two of two";
  w.picture(QStringLiteral("devices-at-the-limit"));

  // A slot frees up.
  DeviceSlots room = full;
  room.limit = 5;
  room.atLimit = false;
  w.rig.model().setDeviceSlots(room);
  w.flush();
  EXPECT_EQ(hex(bar->property("tint").value<QColor>()), tokenOf("mint")) << "two of five";
}

// The location menu under the orb: a place of the short list, the fastest place and the way to every
// location, each picked with a click in the open menu; a place under maintenance cannot be picked.
TEST(DrawnRules, PickingFromTheLocationMenu) {
  MainWindowRig w(ModelScene::signedIn, defaultSize);
  ASSERT_TRUE(w.window);
  ASSERT_EQ(w.rig.model().tab(), AppModel::Tab::connect);
  auto open = [&]() -> QQuickItem* {
    QQuickItem* field = w.shown("locationMenu");
    EXPECT_NE(field, nullptr);
    if (!field || !w.scrollTo(field)) return nullptr;
    w.click(field);
    QObject* popup = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (popup = MainWindowRig::openPopup(field, "locationMenuPopup")) != nullptr; }, 5000));
    return popup ? MainWindowRig::frame(popup) : nullptr;
  };
  auto pick = [&](QQuickItem* frame, const QString& text) {
    QQuickItem* entry = menuEntry(frame, text);
    EXPECT_NE(entry, nullptr) << text.toStdString();
    if (!entry) return;
    EXPECT_TRUE(w.inView(entry)) << text.toStdString();
    w.click(entry);
  };
  ASSERT_EQ(w.rig.model().selectedServerId(), std::optional<std::string>("lt-1"));

  // A place of the list: the pick connects there (after the privacy page of a first connection).
  QQuickItem* frame = open();
  ASSERT_NE(frame, nullptr);
  pick(frame, QStringLiteral("Germany · Frankfurt"));
  EXPECT_FALSE(MainWindowRig::popupShows(w.shown("locationMenu"), "locationMenuPopup")) << "the pick closes the menu";
  QQuickItem* accept = nullptr;
  ASSERT_TRUE(QTest::qWaitFor([&] { return (accept = w.shown("continueButton")) != nullptr; }, 5000));
  w.click(accept);
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        w.flush();
        return w.rig.model().selectedServerId() == std::optional<std::string>("de-1") && w.shown("hostedLayer") == nullptr;
      },
      5000));

  // A place under maintenance is listed but does nothing.
  frame = open();
  ASSERT_NE(frame, nullptr);
  QQuickItem* down = menuEntry(frame, QStringLiteral("United States · Chicago"));
  ASSERT_NE(down, nullptr);
  EXPECT_FALSE(down->isEnabled());
  w.click(down);
  EXPECT_EQ(w.rig.model().selectedServerId(), std::optional<std::string>("de-1"));

  // The fastest place: Vilnius answers quickest.
  pick(frame, QStringLiteral("Fastest location"));
  ASSERT_TRUE(QTest::qWaitFor([&] { w.flush(); return w.rig.model().selectedServerId() == std::optional<std::string>("lt-1"); }, 5000));

  // Every location: the locations page.
  frame = open();
  ASSERT_NE(frame, nullptr);
  pick(frame, QStringLiteral("All locations…"));
  EXPECT_EQ(w.rig.model().tab(), AppModel::Tab::locations);
  EXPECT_TRUE(QTest::qWaitFor([&] { return w.shown("locationsPage") != nullptr || cardOf(w, QStringLiteral("lt-1")) != nullptr; }, 5000));
}

// The pause line under the orb while connected: "Pause" opens into three lengths; a length pauses
// the VPN for that long and the line goes; it comes back closed.
TEST(DrawnRules, ThePauseLinePausesForTheLengthPicked) {
  MainWindowRig w(ModelScene::signedIn, defaultSize);
  ASSERT_TRUE(w.window);
  EXPECT_EQ(w.shown("pauseChip"), nullptr) << "no pause while disconnected";
  setState(w, Kind::connected);
  ASSERT_TRUE(w.rig.model().canPause());
  QQuickItem* chip = w.shown("pauseChip");
  ASSERT_NE(chip, nullptr);
  ASSERT_TRUE(w.scrollTo(chip));
  w.click(chip);
  EXPECT_EQ(w.shown("pauseChip"), nullptr) << "the chip gives way to the lengths";
  QStringList titles;
  for (const char* name : {"pause5", "pause15", "pause60"}) {
    QQuickItem* length = w.shown(name);
    ASSERT_NE(length, nullptr) << name;
    EXPECT_TRUE(w.inView(length)) << name;
    titles << length->property("text").toString();
  }
  EXPECT_EQ(titles, QStringList({QStringLiteral("5 min"), QStringLiteral("15 min"), QStringLiteral("1 hour")}));
  w.picture(QStringLiteral("pause-line-open"));

  const auto before = w.rig.rig.clock.wallNow();
  w.click(w.shown("pause15"));
  ASSERT_TRUE(QTest::qWaitFor([&] { w.flush(); return w.rig.model().pausedUntil().has_value(); }, 5000)) << "paused";
  const auto length = std::chrono::duration_cast<std::chrono::minutes>(*w.rig.model().pausedUntil() - before);
  EXPECT_EQ(length.count(), 15);
  EXPECT_EQ(w.shown("pause_line"), nullptr) << "no pause line while paused";

  // Back on: the line comes back closed.
  w.rig.model().setPausedUntil(std::nullopt);
  setState(w, Kind::connected);
  ASSERT_TRUE(QTest::qWaitFor([&] { w.flush(); return w.shown("pauseChip") != nullptr; }, 5000));
  EXPECT_EQ(w.shown("pause15"), nullptr);
}

}  // namespace
}  // namespace drawnRulesTest
}  // namespace wren::ui
