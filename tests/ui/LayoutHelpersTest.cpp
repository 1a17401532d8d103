// The kit's small helpers: the wrapping row layout, the picker that becomes a menu at the
// accessibility text sizes, the switch, and the pushed page that Escape closes.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/UiHarness.h"
#include "ui/layout/FlowLayout.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"
#include "ui/type/WrenFont.h"

namespace wren::ui {
namespace layoutHelpersTest {
namespace {

// Checks the layout helpers from two sides: pure functions through tables of numbers, and live QML
// items through their properties after a resize, a text scale change, a click or a key. The flow
// table comes first and fixes the wrapping arithmetic, which the scene test after it then sees
// applied to real children. The items report what the user asked for through signals or a function
// they are given, and the scenes count those calls.
TEST(FlowLayout, WrapsBeforeAChildThatWouldPassTheEdge) {
  using S = QSizeF;
  using P = QPointF;
  // Traced with the spacing of 8 used below, "wraps" puts its second child at 30 + 8 = 38. The
  // third would start at 76 and end at 116, past 100, so it opens a row at 12 + 8 = 20 and the
  // height is 28. In "exactly fits" 46 + 8 + 46 = 100, and touching the edge does not wrap. The
  // resulting width is the one given, not that of the widest row.
  const struct {
    const char* name;
    std::vector<QSizeF> sizes;
    qreal width;
    std::vector<QPointF> at;
    QSizeF size;
  } cases[] = {
      {"nothing", {}, 100, {}, S(100, 0)},
      {"nothing, no width", {}, qQNaN(), {}, S(0, 0)},
      {"one row", {S(30, 10), S(30, 12)}, 100, {P(0, 0), P(38, 0)}, S(100, 12)},
      {"wraps", {S(30, 10), S(30, 12), S(40, 8)}, 100, {P(0, 0), P(38, 0), P(0, 20)}, S(100, 28)},
      {"exactly fits", {S(46, 10), S(46, 10)}, 100, {P(0, 0), P(54, 0)}, S(100, 10)},
      {"too wide stays first", {S(150, 10), S(10, 10)}, 100, {P(0, 0), P(0, 18)}, S(100, 28)},
      {"no width: one per row", {S(10, 5), S(10, 5)}, 0, {P(0, 0), P(0, 13)}, S(0, 18)},
  };
  for (const auto& c : cases) {
    const auto p = FlowLayout::place(c.sizes, c.width, 8);
    EXPECT_EQ(p.positions, c.at) << c.name;
    EXPECT_EQ(p.size, c.size) << c.name;
  }
}

TEST(FlowLayout, PlacesItsChildrenAndTakesTheirHeight) {
  test::Scene scene(QStringLiteral(R"(
    FlowLayout {
        width: 100; spacing: 8
        Rectangle { objectName: "a"; implicitWidth: 60; implicitHeight: 10 }
        Rectangle { objectName: "b"; implicitWidth: 60; implicitHeight: 14 }
    })"));
  // Children are positioned in the polish step, which normally waits for a frame. This runs it at
  // once, and it is needed again after the width changes.
  scene.rootItem()->ensurePolished();
  // 60 + 8 + 60 = 128 does not fit in 100, so b goes below a at 10 + 8 = 18 and the height is 18 +
  // 14 = 32. At 200 both fit in one row, as high as the taller child.
  EXPECT_EQ(scene.item("b")->position(), QPointF(0, 18));
  EXPECT_EQ(scene.rootItem()->implicitHeight(), 32);
  scene.rootItem()->setWidth(200);
  scene.rootItem()->ensurePolished();
  EXPECT_EQ(scene.item("b")->position(), QPointF(68, 0));
  EXPECT_EQ(scene.rootItem()->implicitHeight(), 14);
}

TEST(AdaptivePicker, SegmentsAtStandardSizesAMenuAtAccessibilitySizes) {
  // The limit lies above 1.5 and no higher than 1.6.
  const std::pair<qreal, bool> cases[] = {{1.0, false}, {1.5, false}, {1.6, true}, {3.0, true}};
  for (auto [scale, menu] : cases) EXPECT_EQ(WrenFont::isAccessibilityScale(scale), menu) << scale;

  test::Scene scene(QStringLiteral(R"(
    AdaptivePicker {
        width: 320; options: ["Auto", "Light", "Dark"]; selected: 1
        onChose: index => selected = index
    })"));
  EXPECT_FALSE(scene.rootItem()->property("asMenu").toBool());
  EXPECT_TRUE(scene.item("segments")->isVisible());
  test::root().theme().setTextScale(1.8);
  scene.settle(10);
  EXPECT_TRUE(scene.rootItem()->property("asMenu").toBool());
  EXPECT_FALSE(scene.item("segments")->isVisible());
  EXPECT_TRUE(scene.item("menuButton")->isVisible());
  // Going back must restore the segments: the form follows the current scale and is not decided
  // once.
  test::root().theme().setTextScale(1.0);
  scene.settle(10);
  EXPECT_FALSE(scene.rootItem()->property("asMenu").toBool());
}

TEST(SwitchToggle, ClickAsksForTheOtherValue) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 300; height: 60
        property var asked: []
        SwitchToggle { objectName: "s"; width: 300; text: "Kill switch"; checked: true; onToggled: on => parent.asked.push(on) }
    })"));
  QQuickItem* s = scene.item("s");
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, s->mapToScene(QPointF(s->width() - 10, s->height() / 2)).toPoint());
  scene.settle(5);
  const QVariantList asked = scene.rootItem()->property("asked").toList();
  // Exactly one request per click, and the assertion also guards the read of the first entry.
  ASSERT_EQ(asked.size(), 1);
  EXPECT_FALSE(asked.first().toBool());
  EXPECT_TRUE(s->property("checked").toBool());  // the caller owns the value
}

TEST(PushedPage, EscapeDismisses) {
  test::Scene scene(QStringLiteral(R"(
    PushedPage {
        width: 200; height: 100
        property int dismissed: 0
        dismiss: () => dismissed += 1
        Text { text: "Devices" }
    })"));
  // Key events go to the item with active focus, so the page must have it before Escape is sent.
  scene.rootItem()->forceActiveFocus();
  QTest::keyClick(&scene.window(), Qt::Key_Escape);
  EXPECT_EQ(scene.rootItem()->property("dismissed").toInt(), 1);
  EXPECT_TRUE(scene.rootItem()->property("hidesToolbar").toBool());
}

}  // namespace
}  // namespace layoutHelpersTest
}  // namespace wren::ui
