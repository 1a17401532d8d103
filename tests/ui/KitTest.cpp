// Renders of page chrome, rows, the list kit and the icon items, probed where their sizes, columns
// and colours are fixed.
#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "ui/UiHarness.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/AppearanceSetting.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace kitTest {
namespace {

// Builds small QML scenes, finds items in them by object name, and compares their sizes,
// properties and pixels with fixed numbers and theme tokens. The helper turns a point inside an
// item into whole scene coordinates, which serve both for mouse events sent to the window and for
// pixels read from a grabbed frame. A frame is a still picture, so a test that presses something
// must grab again to see the effect, while properties are read live. Theme and appearance belong
// to the shared root and are changed there, not in the scene.
QPoint at(QQuickItem* item, qreal x, qreal y) { return item->mapToScene(QPointF(x, y)).toPoint(); }

TEST(PageChrome, HeaderAndTitleGiveWayToTheShell) {
  test::Scene scene(QStringLiteral(R"(
    Column {
        width: 800
        Header { objectName: "narrow"; width: 800 }
        Header { objectName: "wide"; width: 800; contentWidth: 700 }
        PageTitle { objectName: "title"; width: 800; text: "Account" }
        Item {
            width: 800; height: 120
            PageEnv.shellChrome: true
            PageEnv.toolbarTitle: true
            Column {
                Header { objectName: "shellHeader"; width: 800; contentWidth: 700 }
                PageTitle { objectName: "toolbarTitle"; width: 800; text: "Account" }
                ListPageTitle { objectName: "toolbarListTitle"; width: 800; text: "Settings" }
            }
        }
    })"),
                    800, 500);
  // "narrow" differs from "wide" only in having no contentWidth, and that alone takes it to zero
  // height. "shellHeader" has the same contentWidth as "wide" and collapses because of the PageEnv
  // values set on the Item around it.
  const std::pair<const char*, qreal> heights[] = {
      {"narrow", 0}, {"shellHeader", 0}, {"toolbarTitle", 8}, {"toolbarListTitle", 8}};
  for (auto [name, h] : heights) EXPECT_EQ(scene.item(name)->height(), h) << name;
  EXPECT_GE(scene.item("wide")->height(), 52);  // at least 48 plus the 4-point top padding
  EXPECT_GT(scene.item("title")->height(), 40);
}

TEST(Rows, PanelThinBarBadgeAndRowIcon) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 400; height: 300; color: Theme.base
        property int panelRuns: 0
        Panel { objectName: "plain"; x: 10; y: 10; width: 180; Text { text: "A" } }
        Panel { objectName: "tappable"; x: 200; y: 10; width: 180; run: () => parent.panelRuns += 1; Text { text: "B" } }
        ThinBar { objectName: "full"; x: 10; y: 80; width: 100; fraction: 1.5 }
        ThinBar { objectName: "empty"; x: 10; y: 90; width: 100; fraction: 0 }
        ThinBar { objectName: "almost"; x: 10; y: 100; width: 100; fraction: 0.999 }
        FlagBadge { objectName: "de"; x: 10; y: 120; countryCode: " DE " }
        FlagBadge { objectName: "none"; x: 60; y: 120; countryCode: "zz"; size: 20 }
        RowIcon { objectName: "tile"; x: 100; y: 120; icon: "gear" }
    })"));
  // Grabbed before the click and the text scale change below, so the colour probes in this test
  // see the untouched scene.
  QImage frame = scene.grab();
  const QColor base = test::token("base", false);
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("plain"), 90, 8)), test::token("surface", false)));
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("plain"), 0, 0)), base, 8));  // rounded corner
  // A panel without a run action must be neither a button nor a Tab stop.
  EXPECT_FALSE(scene.item("plain")->property("interactive").toBool());
  EXPECT_FALSE(scene.item("plain")->property("activeFocusOnTab").toBool());
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(scene.item("tappable"), 3, 3));  // in the padding
  EXPECT_EQ(scene.rootItem()->property("panelRuns").toInt(), 1);

  // The probe sits 2 from the right end of a 100-wide bar, so a fraction above 1 has to fill it to
  // the end.
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("full"), 98, 2)), test::token("mint", false)));
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("empty"), 50, 2)), test::token("hairline", false)));
  // The text is cut down, not rounded: 0.999 gives 99.9 and reads 99, so an unfinished bar does
  // not claim 100. Nor is it capped at the top: 1.5 reads 150.
  const std::pair<const char*, const char*> percents[] = {{"full", "150 percent"}, {"empty", "0 percent"}, {"almost", "99 percent"}};
  for (auto [name, text] : percents) EXPECT_EQ(scene.item(name)->property("percentText").toString(), QLatin1String(text));

  // The code is accepted with blanks around it. An unknown code reports no flag but still takes up
  // its size.
  EXPECT_TRUE(scene.item("de")->property("hasFlag").toBool());
  EXPECT_FALSE(scene.item("none")->property("hasFlag").toBool());
  EXPECT_EQ(scene.item("none")->width(), 20);
  // Outside the circle the badge draws nothing; the globe fallback fills its circle with surfaceHi.
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("de"), 1, 1)), base, 6));
  // In a 20-point badge (10, 3) lies on the vertical centre line, 3 below the top, so it is inside
  // the circle but clear of its edge.
  EXPECT_TRUE(test::near(frame.pixelColor(at(scene.item("none"), 10, 3)), test::token("surfaceHi", false), 10));
  EXPECT_EQ(scene.item("tile")->width(), 32);
  test::root().theme().setTextScale(3);  // the largest text sizes stop at a 46-point tile
  // Growth in proportion to the text would have given 32 x 3 = 96.
  EXPECT_EQ(scene.item("tile")->width(), 46);
}

// A container with or without its own action holds a live button: a click on the button runs the
// button once (never the container), a click beside it runs the container's action once if it has one.
TEST(Rows, ContainersKeepTheirControlsLive) {
  // Both kinds of container, without and with an action of their own.
  const struct {
    const char* container;
    bool withRun;
  } cases[] = {{"Panel", false}, {"Panel", true}, {"ListRow", false}, {"ListRow", true}};
  for (const auto& c : cases) {
    // %1 takes the container's optional run property. Panel holds the button as a direct child,
    // while ListRow creates it from its trailing Component, so the two cases cover both ways a
    // control gets inside a container.
    const QString holder = QLatin1String(c.container) == QLatin1String("Panel")
                               ? QStringLiteral("Panel { objectName: \"box\"; width: 300; %1 SmallSolidButton { objectName: \"inner\"; label: \"Go\"; run: () => root.inner += 1 } }")
                               : QStringLiteral("ListRow { objectName: \"box\"; width: 300; title: \"Row\"; %1 trailing: Component { SmallSolidButton { objectName: \"inner\"; label: \"Go\"; run: () => root.inner += 1 } } }");
    // The counters sit on an item with the id root, so the run functions reach them by name
    // however deep the button ends up. The inserted text carries its own semicolon because more
    // QML follows on the same line.
    test::Scene scene(QStringLiteral("Rectangle { id: root; width: 400; height: 200; color: Theme.base; property int inner: 0; property int outer: 0\n") +
                      holder.arg(c.withRun ? QStringLiteral("run: () => root.outer += 1;") : QString()) + QStringLiteral("\n}"));
    QQuickItem* box = scene.item("box");
    // Searched from the container, not the scene, so the button has to belong to it. The assertion
    // below stops the test before a null pointer is used for the click position.
    auto* inner = box->findChild<QQuickItem*>(QStringLiteral("inner"));
    ASSERT_TRUE(inner) << c.container;
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(inner, inner->width() / 2, inner->height() / 2));
    scene.settle(5);
    EXPECT_EQ(scene.rootItem()->property("inner").toInt(), 1) << c.container << " " << c.withRun;
    EXPECT_EQ(scene.rootItem()->property("outer").toInt(), 0) << c.container << " " << c.withRun;
    // Near the container's corner, away from the button: the inner count must stay at 1 from the
    // first click, and the outer count moves only if there is an action.
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(box, 4, 4));
    scene.settle(5);
    EXPECT_EQ(scene.rootItem()->property("inner").toInt(), 1) << c.container << " " << c.withRun;
    EXPECT_EQ(scene.rootItem()->property("outer").toInt(), c.withRun ? 1 : 0) << c.container << " " << c.withRun;
    EXPECT_EQ(box->property("activeFocusOnTab").toBool(), c.withRun) << c.container;
    // isEnabled takes the ancestors into account, so this fails if a container without an action
    // disables itself and its contents with it.
    EXPECT_TRUE(inner->isEnabled()) << c.container;
  }
}

TEST(ListKit, ColumnsDividerChevronAndPress) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 400; height: 420; color: Theme.base
        property int runs: 0
        Column {
            width: 400
            ListSection { objectName: "first"; width: 400; title: "Connection"; first: true }
            ListSection { objectName: "later"; width: 400; title: "Privacy"; value: "12" }
            ListRow { objectName: "plain"; width: 400; title: "Plain" }
            ListDivider { objectName: "divider"; width: 400 }
            ListRow { objectName: "tap"; width: 400; title: "Tap"; iconName: "gear"; sub: "Below"; run: () => parent.parent.runs += 1 }
            ListRow { objectName: "long"; width: 200; title: "A title long enough to wrap onto more lines than one" }
            SmallSolidButton { objectName: "pill"; label: "Add" }
            SmallSolidButton { objectName: "pillButton"; label: "Add"; run: () => parent.parent.runs += 10 }
            SlidingChoice { objectName: "choice"; width: 300; options: ["Auto", "Light", "Dark"]; selected: 2 }
        }
        Item {
            LayoutMirroring.enabled: true
            LayoutMirroring.childrenInherit: true
            ListChevron { objectName: "rtl" }
        }
    })"),
                    400, 420);
  // The press and the chosen segment are grabbed with no settling time, so their colours must not
  // be caught halfway through an animation.
  test::root().theme().setReduceMotion(true);
  QImage frame = scene.grab();
  EXPECT_EQ(scene.item("later")->height() + 4, scene.item("first")->height());  // 8 above the first, 4 above others
  // 64 is the height of a one-line row and acts as a minimum: the 200-wide row below has to wrap
  // its title and grow past it.
  EXPECT_EQ(scene.item("plain")->height(), 64);
  EXPECT_GT(scene.item("long")->height(), 64);
  // Row text starts 62 from the row's leading edge, exactly where the divider starts.
  auto* plain = scene.item("plain");
  // The pixels on either side of both ends pin the line exactly: it covers 62 to 383 in a 400-wide
  // list, which leaves 16 free at the trailing edge.
  QQuickItem* divider = scene.item("divider");
  EXPECT_TRUE(test::near(frame.pixelColor(at(divider, 61, 0)), test::token("base", false)));
  EXPECT_TRUE(test::near(frame.pixelColor(at(divider, 62, 0)), test::token("hairline", false)));
  EXPECT_TRUE(test::near(frame.pixelColor(at(divider, 383, 0)), test::token("hairline", false)));
  EXPECT_TRUE(test::near(frame.pixelColor(at(divider, 384, 0)), test::token("base", false)));

  EXPECT_FALSE(plain->property("interactive").toBool());  // no action: not a button
  EXPECT_FALSE(plain->property("activeFocusOnTab").toBool());
  QQuickItem* tap = scene.item("tap");
  // Press and release are sent separately so that the pressed colour can be grabbed in between.
  // The action is counted after the release.
  QTest::mousePress(&scene.window(), Qt::LeftButton, {}, at(tap, 5, 5));
  QImage pressed = scene.grab();
  EXPECT_TRUE(test::near(pressed.pixelColor(at(tap, 5, 5)), test::token("surface", false)));
  QTest::mouseRelease(&scene.window(), Qt::LeftButton, {}, at(tap, 5, 5));
  EXPECT_EQ(scene.rootItem()->property("runs").toInt(), 1);

  // Without an action the button is disabled and 40 high. With one it is 48 high, and the extra
  // room takes clicks too, as the one at y 2 shows.
  EXPECT_EQ(scene.item("pill")->height(), 40);
  EXPECT_FALSE(scene.item("pill")->isEnabled());
  EXPECT_EQ(scene.item("pillButton")->height(), 48);
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(scene.item("pillButton"), 10, 2));  // above the pill
  // The row added 1 and the button adds 10, so 11 means that each ran exactly once.
  EXPECT_EQ(scene.rootItem()->property("runs").toInt(), 11);

  QQuickItem* choice = scene.item("choice");
  QImage chosen = scene.grab();
  // x 204 falls in the last third of the 300-wide control, where the selected index 2 is. x 4
  // falls in the first third, which must keep the background colour.
  EXPECT_TRUE(test::near(chosen.pixelColor(at(choice, 204, 24)), test::token("surfaceHi", false)));
  EXPECT_TRUE(test::near(chosen.pixelColor(at(choice, 4, 24)), test::token("base", false)));
  // The item is held as a QQuickItem, which has no chose member to point at, so the signal is
  // named by its text signature.
  QSignalSpy chose(choice, SIGNAL(chose(int)));
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(choice, 20, 10));
  ASSERT_EQ(chose.count(), 1);
  EXPECT_EQ(chose.first().first().toInt(), 0);
  // The chevron sets nothing itself. It must pick up the mirroring its parent passes down through
  // childrenInherit.
  EXPECT_TRUE(scene.item("rtl")->property("rightToLeft").toBool());
}

TEST(Icons, BrandMarkAndIconDrawInTheirColour) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 200; height: 100; color: "#ffffff"
        BrandMark { objectName: "mark"; x: 10; y: 10; width: 24; height: 24; color: "#ff0000" }
        BrandMark { objectName: "wideMark"; x: 50; y: 10; width: 52; height: 41; color: "#ff0000" }
        PhIcon { objectName: "icon"; x: 120; y: 10; size: 48; icon: "checkCircle"; color: "#0000ff"; filled: true }
        PhIcon { objectName: "unknown"; x: 120; y: 60; icon: "no such icon" }
    })"),
                    200, 100);
  QImage frame = scene.grab();
  // A 24 x 24 square holds the mark 24 wide and about 19.07 high, centred: 2.46 free above and below.
  QQuickItem* mark = scene.item("mark");
  // Rows 1 and 23 lie in the free strips above and below the mark, so they show the white
  // background. A mark stretched to fill the square could colour them.
  EXPECT_TRUE(test::near(frame.pixelColor(at(mark, 0, 1)), Qt::white));
  EXPECT_TRUE(test::near(frame.pixelColor(at(mark, 12, 23)), Qt::white));
  // Counts matching pixels over the whole square instead of probing one point, so the check does
  // not depend on the exact outline. More than 40 of the 576 must be red.
  int red = 0;
  for (int x = 0; x < 24; ++x)
    for (int y = 0; y < 24; ++y) red += test::near(frame.pixelColor(at(mark, x, y)), Qt::red, 20);
  EXPECT_GT(red, 40);
  QQuickItem* icon = scene.item("icon");
  // Both points are 14 from the centre of the 48-point icon, one straight up and one straight
  // left. Either being blue is enough.
  EXPECT_TRUE(test::near(frame.pixelColor(at(icon, 24, 24 - 14)), Qt::blue, 30) ||
              test::near(frame.pixelColor(at(icon, 10, 24)), Qt::blue, 30));
  EXPECT_TRUE(icon->property("known").toBool());
  // An unknown name still gives an item, which reports itself as not known.
  EXPECT_FALSE(scene.item("unknown")->property("known").toBool());
}

}  // namespace
}  // namespace kitTest
}  // namespace wren::ui

namespace wren::ui {
namespace kitTest {
namespace {

// The theme menu in the kit's look: Auto, Light, Dark with their symbols and a check on the current
// one, on the surface colour of the appearance (not a white box in dark mode); a pick sets the choice.
TEST(ThemeMenu, KitLookChoicesInOrderAndAPickSetsTheChoice) {
  // The choice lives in the shared root and outlasts this scene, so it is remembered here and put
  // back on the last line.
  const QString before = test::root().appearance().choice();
  test::root().appearance().setChoice(QStringLiteral("dark"));
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 300; height: 220; color: Theme.base
        ThemeMenu { objectName: "menuButton"; x: 10; y: 10 }
    })"),
                    300, 220);
  // The theme is set as well as the stored choice, because the panel is compared with the dark
  // tokens below.
  test::root().theme().setChoice(QStringLiteral("dark"));
  QQuickItem* button = scene.item("menuButton");
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, at(button, 16, 16));
  scene.settle(300);
  ASSERT_TRUE(button->property("open").toBool());
  QObject* menu = scene.window().findChild<QObject*>(QStringLiteral("themeMenu"));
  ASSERT_TRUE(menu);
  // The menu is held as a plain QObject, so itemAt is called by name through the meta-object
  // system. If the call fails the pointer stays null, which the assertion in the loop catches.
  auto itemAt = [&](int i) {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, i));
    return item;
  };
  const char* names[] = {"themeChoice-system", "themeChoice-light", "themeChoice-dark"};
  // Starts below zero so that a first item at y 0 still counts as lower. From then on each item
  // must sit strictly below the one before it.
  qreal lastY = -1;
  for (int i = 0; i < 3; ++i) {
    QQuickItem* item = itemAt(i);
    ASSERT_TRUE(item) << i;
    EXPECT_EQ(item->objectName(), QLatin1String(names[i]));
    const qreal y = item->mapToScene(QPointF(0, 0)).y();
    EXPECT_GT(y, lastY) << names[i];
    lastY = y;
    // Index 2 is dark, the choice set at the start, and the other two must be unchecked.
    EXPECT_EQ(item->property("checked").toBool(), i == 2) << names[i];
  }
  QQuickItem* light = itemAt(1);
  QImage frame = scene.grab();
  // The menu's panel beside the item's text, in the dark surface colour.
  const QPoint panel = light->mapToScene(QPointF(light->width() - 4, light->height() / 2)).toPoint();
  EXPECT_TRUE(test::near(frame.pixelColor(panel), test::token("surface", true), 6)) << frame.pixelColor(panel).name().toStdString();
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, light->mapToScene(QPointF(40, light->height() / 2)).toPoint());
  scene.settle(50);
  EXPECT_EQ(test::root().appearance().choice(), QStringLiteral("light"));
  test::root().appearance().setChoice(before);
}

}  // namespace
}  // namespace kitTest
}  // namespace wren::ui
