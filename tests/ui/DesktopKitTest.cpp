// The desktop page kit: the column rule, and renders of the tile, pill, card, tag, row and switch
// probed where their sizes and colours are fixed.
#include <gtest/gtest.h>

#include <QTest>

#include "ui/UiHarness.h"
#include "ui/kit/WidePage.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace desktopKitTest {
namespace {

// Turns a point in an item's own coordinates into scene coordinates, rounded to the nearest whole
// pixel. The result serves both as a pixel index into a grabbed frame and as a click position in
// the window, so probes stay valid when an item moves within its layout.
QPoint at(QQuickItem* item, qreal x, qreal y) {
  return item->mapToScene(QPointF(x, y)).toPoint();
}

// The expected widths take 48 off the offered width, then hold the result between 0 and the given
// maximum. So 500 gives 452, 808 lands exactly on 760, and 40 would give -8 but yields 0. The pair
// 867 and 868 brackets the point where the wide column stops growing at 820.
TEST(WidePage, ColumnWidth) {
  const std::tuple<qreal, qreal, qreal> cases[] = {{500, WidePage::columnWidth, 452},
                                                   {1000, WidePage::columnWidth, 760},
                                                   {808, WidePage::columnWidth, 760},
                                                   {40, WidePage::columnWidth, 0},
                                                   {0, WidePage::columnWidth, 0},
                                                   {867, WidePage::wideColumnWidth, 819},
                                                   {868, WidePage::wideColumnWidth, 820},
                                                   {2000, WidePage::wideColumnWidth, 820},
                                                   {500, 472, 452},
                                                   {900, 472, 472}};
  // Exact comparison of floating-point widths works here because the inputs and expected results
  // are whole numbers.
  for (auto [offered, maxWidth, want] : cases) EXPECT_EQ(WidePage::fit(offered, maxWidth), want) << offered;
}

// A page 1000 wide leaves 240 beside its 760 column, so the block must start at x 120. Its width
// is bound to its parent, which shows that children see the column's width and not the page's.
TEST(DesktopKit, PageColumnCentresItsContent) {
  test::Scene scene(QStringLiteral(R"(
    WidePageColumn {
        objectName: "page"
        width: 1000; height: 300
        Rectangle { objectName: "block"; width: parent.width; height: 40; color: Theme.mint }
    })"),
                    1000, 300);
  auto* block = scene.item("block");
  EXPECT_EQ(block->width(), 760);
  EXPECT_EQ(block->mapToScene(QPointF(0, 0)), QPointF(120, 8));
  // A block 40 high fits easily in a page 300 high, so the page must not report that it scrolls.
  EXPECT_FALSE(scene.item("page")->property("scrolls").toBool());
}

// Glyph size and corner radius scale with the tile: at 40 they are 0.42 and 0.3 of the width,
// giving 16.8 and 12. The values expected inside a row, 13.44 and 9.6, are the same ratios at a
// size of 32. These products are not exact in binary, hence the tiny tolerance.
TEST(DesktopKit, IconTilesAndRows) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 400; height: 300; color: Theme.base
    Column {
        width: 400
        WideIconTile { objectName: "tile"; symbol: "shield" }
        WideIconTile { objectName: "onTile"; symbol: "shield"; on: true }
        WideListRow { objectName: "bare"; width: 400; symbol: "gear"; title: "Devices" }
        WideListRow { objectName: "valued"; width: 240; symbol: "gear"; title: "Language"; value: "A very long value that cannot fit on one line at all" }
    }
    })"));
  auto* tile = scene.item("tile");
  EXPECT_EQ(tile->width(), 40);
  EXPECT_NEAR(tile->property("glyphSize").toReal(), 16.8, 1e-9);
  EXPECT_NEAR(tile->property("radius").toReal(), 12, 1e-9);
  // The row's inner tile is reached by object name through its child tree. The fatal check has to
  // come first because the next lines dereference the pointer.
  auto* rowTile = scene.item("bare")->findChild<QQuickItem*>(QStringLiteral("rowTile"));
  ASSERT_NE(rowTile, nullptr);
  EXPECT_NEAR(rowTile->property("glyphSize").toReal(), 13.44, 1e-9);
  EXPECT_NEAR(rowTile->property("radius").toReal(), 9.6, 1e-9);
  // 48 is a lower bound, so a row may grow taller with its content.
  EXPECT_GE(scene.item("bare")->height(), 48);
  // A row without a value still creates the value item, but keeps it hidden.
  EXPECT_FALSE(scene.item("bare")->findChild<QQuickItem*>(QStringLiteral("rowValue"))->isVisible());
  auto* value = scene.item("valued")->findChild<QQuickItem*>(QStringLiteral("rowValue"));
  EXPECT_TRUE(value->isVisible());
  // The long value must stay on one line and inside the row. The row starts at scene x 0, so the
  // value's right edge can be compared directly with the row width of 240.
  EXPECT_EQ(value->property("lineCount").toInt(), 1);
  EXPECT_LE(value->mapToScene(QPointF(value->width(), 0)).x(), 240);
  QImage frame = scene.grab();
  // The probe sits near the left edge at mid-height, below the top corner's rounding and above the
  // bottom one. The expected colour is mint at 14% over the base colour, which the outer rectangle
  // paints behind the tile.
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("onTile"), 3, 20)),
                         test::blend(test::token("mint", false), test::token("base", false), 0.14), 4))
      << frame.pixelColor(at(scene.item("onTile"), 3, 20)).name().toStdString();
}

TEST(DesktopKit, PillButtons) {
  for (bool dark : {false, true}) {
    test::Scene scene(QStringLiteral(R"(
      Row {
          spacing: 8
          WidePillButton { objectName: "solid"; text: "Connect" }
          WidePillButton { objectName: "outline"; text: "Details"; solid: false }
          WidePillButton { objectName: "off"; text: "Off"; enabled: false }
      })"));
    // The choice is made after the scene is built, so the buttons have to follow a theme change
    // and not just read the theme once at creation.
    test::root().theme().setChoice(dark ? QStringLiteral("dark") : QStringLiteral("light"));
    auto* solid = scene.item("solid");
    EXPECT_EQ(solid->height(), 32);
    EXPECT_TRUE(test::near(solid->property("ink").value<QColor>(),
                           dark ? test::token("controlInk", true) : QColor(Qt::white)))
        << solid->property("ink").value<QColor>().name().toStdString() << " dark " << dark;
    EXPECT_TRUE(test::near(scene.item("outline")->property("ink").value<QColor>(), test::token("text", dark)))
        << scene.item("outline")->property("ink").value<QColor>().name().toStdString();
    EXPECT_EQ(solid->opacity(), 1);
    EXPECT_EQ(scene.item("off")->opacity(), 0.5);
    // Setting the property directly imitates a press without a mouse event. Being disabled wins
    // over being pressed: the opacity stays at 0.5, while the enabled button below drops to 0.85.
    scene.item("off")->setProperty("down", true);
    EXPECT_EQ(scene.item("off")->opacity(), 0.5);
    solid->setProperty("down", true);
    EXPECT_EQ(solid->opacity(), 0.85);
    scene.takeWarnings();
  }
  // The theme belongs to the shared root and outlives each scene. Other tests here compare with
  // light tokens without choosing an appearance, so the dark choice must not remain.
  test::root().theme().setChoice(QStringLiteral("light"));
}

// Both switches bind to the same value, and their handlers only count flips without changing it.
// The count therefore tells whether a click got through, separately from the checked state.
TEST(DesktopKit, CardTagAndSwitch) {
  test::Scene scene(QStringLiteral(R"(
    Column {
        spacing: 8
        property bool value: true
        property int flips: 0
        WideCard { objectName: "card"; width: 200; height: 60 }
        WideCard { objectName: "activeCard"; width: 200; height: 60; active: true }
        WideTag { objectName: "plainTag"; label: "New" }
        WideTag { objectName: "symbolTag"; label: "New"; symbol: "check" }
        WideSwitch { objectName: "off"; title: "Kill switch"; isOn: parent.value; enabled: false; onToggled: parent.flips += 1 }
        WideSwitch { objectName: "on"; title: "Kill switch"; isOn: parent.value; onToggled: parent.flips += 1 }
    })"));
  // The frame is taken before any click, so the colour probes see the cards at rest.
  QImage frame = scene.grab();
  const QColor surface = test::token("surface", false);
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("card"), 100, 30)), surface));
  // Being active changes only the edge: the middle keeps the plain surface colour, while the top
  // line becomes mint at 35% over that surface.
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("activeCard"), 100, 30)), surface));
  EXPECT_TRUE(
      test::near(frame.pixelColor(at(scene.item("card"), 100, 0)), test::token("hairline", false), 4));
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("activeCard"), 100, 0)),
                         test::blend(test::token("mint", false), surface, 0.35), 6));
  auto* plain = scene.item("plainTag");
  auto* symbol = scene.item("symbolTag");
  EXPECT_FALSE(plain->findChild<QQuickItem*>(QStringLiteral("tagSymbol"))->isVisible());
  // The symbol adds 13 to the width, so a hidden symbol must take up no room in the plain tag. The
  // height must not depend on it.
  EXPECT_NEAR(symbol->width() - plain->width(), 9 + 4, 0.01);  // the same padding around more content
  EXPECT_EQ(plain->height(), symbol->height());

  auto* off = scene.item("off");
  EXPECT_EQ(off->property("text").toString(), QString());  // no visible title
  // The click lands 5 in from the right edge at mid-height. A disabled switch must neither report
  // a toggle nor lose its bound checked state.
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(off, off->width() - 5, off->height() / 2));
  EXPECT_EQ(scene.rootItem()->property("flips").toInt(), 0);
  EXPECT_TRUE(off->property("checked").toBool());
  auto* on = scene.item("on");
  // The same relative point on the enabled switch does toggle, which shows that the earlier zero
  // was not just a missed click. The total of 1 also rules out a late flip from the disabled one.
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(on, on->width() - 5, on->height() / 2));
  EXPECT_EQ(scene.rootItem()->property("flips").toInt(), 1);
}

}  // namespace
}  // namespace desktopKitTest
}  // namespace wren::ui
