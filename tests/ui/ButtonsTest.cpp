// Off-screen renders of the button styles in both appearances, probed where the styles fix a value:
// the fill, the label colour, the outline, the height, the pressed opacity and the hit area.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace buttonsTest {
namespace {

const QString kButtons = QStringLiteral(R"(
Rectangle {
    width: 400; height: 320; color: Theme.base
    Column {
        x: 10; y: 10; spacing: 12; width: 300
        SolidButton { objectName: "solid"; width: 300; text: "Go" }
        DestructiveButton { objectName: "destructive"; width: 300; text: "Delete" }
        GhostButton { objectName: "ghost"; width: 300; text: "Later" }
        SolidButton { objectName: "tinted"; width: 300; tint: Theme.sky; text: "Tint" }
        SolidButton { objectName: "wrapped"; width: 80; text: "A label long enough to wrap" }
    }
})");

QPoint at(QQuickItem* item, qreal x, qreal y) { return item->mapToScene(QPointF(x, y)).toPoint(); }

TEST(Buttons, FillsLabelsAndOutlinesFollowTheScheme) {
  test::Scene scene(kButtons);
  for (bool dark : {false, true}) {
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    QImage frame = scene.grab();
    const QColor base = test::token("base", dark);
    const QColor white(255, 255, 255);
    const struct {
      const char* name;
      QColor fill, ink;
    } cases[] = {
        {"solid", test::token("mint", dark), dark ? test::token("controlInk", true) : white},
        {"destructive", test::token("rose", dark), white},
        {"tinted", test::token("sky", dark), dark ? test::token("controlInk", true) : white},  // ink still by scheme
        {"ghost", base, test::token("text", dark)},
    };
    for (const auto& c : cases) {
      QQuickItem* b = scene.item(c.name);
      EXPECT_EQ(b->height(), 36) << c.name;
      EXPECT_EQ(b->width(), 300) << c.name;
      // Left of the centred label, inside the rounded corners.
      EXPECT_TRUE(test::near(frame.pixelColor(at(b, 20, 18)), c.fill))
          << c.name << " dark=" << dark << " " << frame.pixelColor(at(b, 20, 18)).name().toStdString();
      auto* label = b->property("contentItem").value<QQuickItem*>();
      EXPECT_EQ(label->property("color").value<QColor>(), c.ink) << c.name << " dark=" << dark;
    }
    // The ghost outline: 1 point of hairlineHi inside the frame's top edge, nothing outside it.
    QQuickItem* ghost = scene.item("ghost");
    EXPECT_TRUE(test::near(frame.pixelColor(at(ghost, 150, 0)), test::token("hairlineHi", dark), 6))
        << frame.pixelColor(at(ghost, 150, 0)).name().toStdString();
    EXPECT_TRUE(test::near(frame.pixelColor(at(ghost, 150, -1)), base));
  }
  EXPECT_GT(scene.item("wrapped")->height(), 36);
}

TEST(Buttons, PressedOpacityAndWholeFrameHitArea) {
  test::Scene scene(kButtons);
  const QColor base = test::token("base", false);
  const struct {
    const char* name;
    const char* token;
    double opacity;
    QPointF probe;
  } cases[] = {
      {"solid", "mint", 0.85, {20, 18}},
      {"ghost", "hairlineHi", 0.7, {150, 0}},
  };
  for (const auto& c : cases) {
    QQuickItem* b = scene.item(c.name);
    QSignalSpy clicked(b, SIGNAL(clicked()));
    // A press at the very corner, far from the label's glyphs, is a press of the button.
    const QPoint corner = at(b, 2, 2);
    QTest::mousePress(&scene.window(), Qt::LeftButton, {}, corner);
    QImage frame = scene.grab();
    EXPECT_TRUE(test::near(frame.pixelColor(at(b, c.probe.x(), c.probe.y())), test::blend(test::token(c.token, false), base, c.opacity), 6))
        << c.name << " " << frame.pixelColor(at(b, c.probe.x(), c.probe.y())).name().toStdString();
    QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, corner);
    EXPECT_EQ(clicked.count(), 1) << c.name;
    EXPECT_EQ(b->opacity(), 1.0);
  }
}

TEST(Buttons, KeyboardActivates) {
  test::Scene scene(kButtons);
  QQuickItem* b = scene.item("solid");
  QSignalSpy clicked(b, SIGNAL(clicked()));
  b->forceActiveFocus(Qt::TabFocusReason);
  for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) QTest::keyClick(&scene.window(), key);
  EXPECT_EQ(clicked.count(), 2);
}

}  // namespace
}  // namespace buttonsTest
}  // namespace wren::ui
