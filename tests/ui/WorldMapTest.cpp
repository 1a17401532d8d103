// The world map view: pin looks per state, the home marker against the selected pin's label, the land
// dots painted once per size, and pulses and route that stop while the window is hidden.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace worldMapTest {
namespace {

// Searches depth first through the visual children, which need not be QObject children. The root
// itself is not tested, and a hidden item counts as a match; null means no item has the name.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// The one visible item of that name among the map's pins.
QQuickItem* visibleItem(QQuickItem* root, const QString& name) {
  // Same walk as findItem, but a hidden match is passed over and the search goes on. This matters
  // for names that repeat from pin to pin, such as "pinLabel", where the first match in the tree
  // may belong to another pin.
  for (QQuickItem* child : root->childItems()) {
    if (child->objectName() == name && child->isVisible()) return child;
    if (QQuickItem* found = visibleItem(child, name)) return found;
  }
  return nullptr;
}

// The map fills 600 x 300 exactly when the grid's aspect is 2:1 or wider; pins sit by unit points.
const QString mapScene = QStringLiteral(R"(
    Rectangle {
        width: 600; height: 400; color: Theme.base
        WorldMapView {
            objectName: "map"
            width: 600; height: 400
            pins: [{id: "a", x: 0.2, y: 0.3, label: "Lisbon"}, {id: "b", x: 0.5, y: 0.5, label: "Berlin"},
                   {id: "c", x: 0.8, y: 0.6, label: ""}]
            selectedId: "b"
        }
    })");

// Holds the shared theme frozen for one test. Declare it before the Scene: the Scene's constructor
// does not touch the flag, and reverse destruction order then keeps it set until the scene has
// gone. The destructor also clears it when an ASSERT leaves the test early, so later tests do not
// start frozen.
struct Freeze {
  Freeze() { test::root().theme().setFrozen(true); }
  ~Freeze() { test::root().theme().setFrozen(false); }
};

// Turns unit map coordinates into a scene point, allowing for the map being centred in its item.
// With a 600 x 300 map in the 600 x 400 item, (0.2, 0.3) gives x = 0 + 120 and y = 50 + 90, so
// (120, 140).
QPoint onMap(QQuickItem* map, double x, double y) {
  const qreal w = map->property("mapWidth").toReal(), h = map->property("mapHeight").toReal();
  return map->mapToScene(QPointF((map->width() - w) / 2 + x * w, (map->height() - h) / 2 + y * h)).toPoint();
}

TEST(WorldMap, PinLooksPerState) {
  Freeze frozen;
  test::Scene scene(mapScene, 600, 400);
  auto* map = scene.item("map");
  const QColor base = test::token("base", false), mint = test::token("mint", false);
  struct Case {
    bool connected, connecting;
    QColor centre;
  };
  const Case cases[] = {
      {false, false, test::token("text", false)},
      {false, true, test::blend(mint, base, 0.7)},
      {true, false, mint},
      {true, true, mint},  // both: the connected look
  };
  for (const auto& c : cases) {
    map->setProperty("connected", c.connected);
    map->setProperty("connecting", c.connecting);
    QImage frame = scene.grab();
    // The scene point is used directly as a pixel position, which holds only while one logical
    // point is one device pixel.
    const QColor got = frame.pixelColor(onMap(map, 0.5, 0.5));
    EXPECT_TRUE(test::near(got, c.centre, 12)) << c.connected << c.connecting << " " << got.name().toStdString();
    // The unselected pin "a" must keep its dim colour in all four states: only the selected pin
    // reacts to the connection.
    EXPECT_TRUE(test::near(frame.pixelColor(onMap(map, 0.2, 0.3)), test::token("textDim", false), 6));
  }
  // An id that matches no pin leaves "b" unselected, so its centre must fall back to the dim
  // colour.
  map->setProperty("selectedId", QStringLiteral("nothing"));
  QImage frame = scene.grab();
  EXPECT_TRUE(test::near(frame.pixelColor(onMap(map, 0.5, 0.5)), test::token("textDim", false), 6));
}

TEST(WorldMap, HomeMarkerAndPinLabel) {
  Freeze frozen;
  test::Scene scene(mapScene, 600, 400);
  auto* map = scene.item("map");
  auto* home = findItem(map, QStringLiteral("home"));
  ASSERT_TRUE(home);
  // Pin "b" is at (0.5, 0.5). On a 600 x 300 map this home lies 6 points right and 3 down, about 7
  // away, well within the 40 points.
  QVariantMap near{{QStringLiteral("homeX"), 0.51}, {QStringLiteral("homeY"), 0.51}, {QStringLiteral("serverX"), 0.8},
                   {QStringLiteral("serverY"), 0.2}, {QStringLiteral("phase"), QStringLiteral("off")}};
  map->setProperty("route", near);
  map->setProperty("homeLabel", false);
  scene.settle(10);
  // Within 40 points of home: no home marker; the pin's label says "You".
  EXPECT_FALSE(home->isVisible());
  // Looked up while it is visible and kept, because visibleItem could not find this label again
  // once it is hidden below.
  QQuickItem* pinLabel = visibleItem(map, QStringLiteral("pinLabel"));
  ASSERT_TRUE(pinLabel);
  EXPECT_EQ(pinLabel->property("suffix").toString(), QStringLiteral(" · You"));
  EXPECT_EQ(pinLabel->property("text").toString(), QStringLiteral("Berlin"));

  QVariantMap far = near;
  // Now 0.4 of the width from the pin, 240 points on a 600 point map, so the home marker returns
  // and the suffix goes.
  far[QStringLiteral("homeX")] = 0.1;
  map->setProperty("route", far);
  scene.settle(10);
  EXPECT_TRUE(home->isVisible());
  EXPECT_EQ(pinLabel->property("suffix").toString(), QString());
  QImage frame = scene.grab();
  // The amber target at home (below it, the "You" chip).
  const QPoint target = home->mapToScene(QPointF(home->width() / 2, 11)).toPoint();
  EXPECT_TRUE(test::near(frame.pixelColor(target), test::token("amber", false), 8)) << frame.pixelColor(target).name().toStdString();

  // Same close position as at first, but with the home label on the outcome is reversed: the
  // marker shows and the pin's label gives way.
  map->setProperty("homeLabel", true);
  map->setProperty("route", near);
  scene.settle(10);
  EXPECT_TRUE(home->isVisible());
  EXPECT_FALSE(pinLabel->isVisible());
  EXPECT_EQ(findItem(map, QStringLiteral("homeLabel"))->property("text").toString(), QStringLiteral("Your location is visible"));
  // The property holds its own copy of the map, so the changed phase reaches the view only when
  // the route is set again.
  near[QStringLiteral("phase")] = QStringLiteral("connected");
  map->setProperty("route", near);
  scene.settle(10);
  EXPECT_EQ(findItem(map, QStringLiteral("homeLabel"))->property("text").toString(), QStringLiteral("Your location is hidden"));
  EXPECT_TRUE(findItem(map, QStringLiteral("arc"))->isVisible());
}

TEST(WorldMap, DotsPaintOncePerSizeAndAnimationsStopWhileHidden) {
  // No Freeze here, since this test needs the animation clock to run.
  test::Scene scene(mapScene, 600, 400);
  auto* map = scene.item("map");
  auto* dots = findItem(map, QStringLiteral("dots"));
  ASSERT_TRUE(dots);
  // Forces a frame, so the dots have been painted before their count is taken as the baseline.
  scene.grab();
  const int painted = dots->property("paintCount").toInt();
  EXPECT_GE(painted, 1);

  QVariantMap route{{QStringLiteral("homeX"), 0.1}, {QStringLiteral("homeY"), 0.3}, {QStringLiteral("serverX"), 0.5},
                    {QStringLiteral("serverY"), 0.5}, {QStringLiteral("phase"), QStringLiteral("connected")}};
  map->setProperty("route", route);
  map->setProperty("connected", true);
  scene.settle(150);
  ASSERT_TRUE(map->property("animating").toBool());
  const qreal moving = map->property("now").toReal();
  scene.settle(60);
  EXPECT_GT(map->property("now").toReal(), moving);
  EXPECT_EQ(dots->property("paintCount").toInt(), painted);  // pulses and route leave the dots alone

  scene.window().hide();
  scene.settle(30);
  EXPECT_FALSE(map->property("animating").toBool());
  // Read after the settle that follows hiding, so a last tick on the way out is not mistaken for a
  // running clock.
  const qreal still = map->property("now").toReal();
  scene.settle(120);
  EXPECT_EQ(map->property("now").toReal(), still);
  scene.window().show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&scene.window(), 30000));
  scene.settle(120);
  EXPECT_TRUE(map->property("animating").toBool());
  EXPECT_GT(map->property("now").toReal(), still);

  // Not put back here: the next Scene's constructor turns reduced motion off again.
  test::root().theme().setReduceMotion(true);  // still rings and a still arc: nothing runs
  scene.settle(10);
  EXPECT_FALSE(map->property("animating").toBool());

  // A new size must repaint the dots, in contrast to the route and pulses above, which left the
  // count unchanged.
  map->setSize({300, 200});
  scene.grab();
  EXPECT_GT(dots->property("paintCount").toInt(), painted);
  map->setSize({20, 20});
  EXPECT_DOUBLE_EQ(dots->property("dotRadius").toReal(), 0.35);
}

}  // namespace
}  // namespace worldMapTest
}  // namespace wren::ui
