// The notice and gate pages: spacers that share the free height while the content fits, a page that
// scrolls once it does not, the centred column, the buttons' looks and the busy state.
#include <gtest/gtest.h>

#include <QTest>
#include <cmath>

#include "ui/UiHarness.h"

namespace wren::ui {
namespace pagesTest {
namespace {

// Maps the item's own rectangle into scene coordinates, so that items with different parents can
// be compared edge to edge and the result can also index pixels of a grabbed frame.
QRectF box(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }
// Rounds to whole pixels, because QTest::mouseClick takes a QPoint.
QPoint centre(QQuickItem* item) { return box(item).center().toPoint(); }

// Builds the QML source for one notice. `message` lands inside a quoted QML string, so a double
// quote, backslash or line break in it would break the source; `extra` is spliced in as raw QML,
// with several properties separated by semicolons. The two-argument arg() fills both places in one
// pass, so a "%2" within the message would stay as text. The two counters let a test see which
// action ran.
QString notice(const QString& message, const QString& extra = {}) {
  return QStringLiteral(R"(
    NoticePage {
        width: parent ? parent.width : 0; height: parent ? parent.height : 0
        property int primaryRuns: 0
        property int closeRuns: 0
        title: "Location unavailable"
        message: "%1"
        primaryLabel: "Got it"
        primaryRun: () => primaryRuns += 1
        %2
    })")
      .arg(message, extra);
}

TEST(NoticePage, ShortNoticeSharesFreeHeightAndKeepsButtonsAtTheBottom) {
  for (bool destructive : {false, true}) {
    // A fresh scene for both looks starts primaryRuns at 0, which is why the click below expects
    // exactly 1 in either pass.
    test::Scene scene(notice(QStringLiteral("This location cannot be reached right now."),
                             destructive ? QStringLiteral("destructive: true") : QString()),
                      400, 640);
    scene.rootItem()->setSize({400, 640});
    QImage frame = scene.grab();
    auto* page = scene.rootItem();
    EXPECT_FALSE(page->property("scrolls").toBool());
    const qreal top = scene.item("topSpacer")->height(), bottom = scene.item("bottomSpacer")->height();
    // Well above the 24 points the spacers shrink to once the page scrolls, so this height can
    // only come from sharing out free space.
    EXPECT_GT(top, 100);
    EXPECT_NEAR(top, bottom, 1.0);
    EXPECT_NEAR(box(scene.item("primary")).bottom(), 640 - 24, 1.0);  // no footnote: the bottom inset
    EXPECT_FALSE(scene.item("close")->isVisible());                       // no close action, no control
    EXPECT_EQ(scene.item("topBar")->height(), 24);                       // the lockup alone
    EXPECT_FALSE(scene.item("secondary")->isVisible());
    // Samples 12 right and 6 down from the button's corner; a sample at the centre could hit a
    // letter of the label instead of the fill.
    const QColor fill = frame.pixelColor(box(scene.item("primary")).toRect().topLeft() + QPoint(12, 6));
    EXPECT_TRUE(test::near(fill, test::token(destructive ? "rose" : "mint", false), 4)) << fill.name().toStdString();
    QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(scene.item("primary")));
    EXPECT_EQ(page->property("primaryRuns").toInt(), 1);
  }
}

TEST(NoticePage, TallNoticeScrollsAndButtonsFollowTheText) {
  // About 1,400 characters, enough for the message alone to outgrow the 300-point window.
  const QString longText = QStringLiteral("A long explanation that runs over many lines. ").repeated(30);
  test::Scene scene(notice(longText, QStringLiteral("footnote: \"Small print\"")), 400, 300);
  scene.rootItem()->setSize({400, 300});
  QImage frame = scene.grab();
  EXPECT_TRUE(scene.rootItem()->property("scrolls").toBool());
  EXPECT_NEAR(scene.item("topSpacer")->height(), 24, 0.5);
  EXPECT_NEAR(scene.item("bottomSpacer")->height(), 24, 0.5);
  const QRectF message = box(scene.item("message")), primary = box(scene.item("primary"));
  EXPECT_GT(message.height(), 300);
  // The bottom spacer is the whole gap between message and button, so at its minimum the button
  // starts 24 points under the text instead of sticking to the window's bottom edge.
  EXPECT_NEAR(primary.top(), message.bottom() + 24, 1.0);
  // The indicator is drawn at the right edge over the page background.
  EXPECT_FALSE(test::near(frame.pixelColor(396, 4), test::token("base", false), 4));
}

TEST(NoticePage, WideWindowKeepsA520PointColumnCentred) {
  test::Scene scene(notice(QStringLiteral("Short.")), 1000, 500);
  scene.rootItem()->setSize({1000, 500});
  scene.grab();
  const QRectF title = box(scene.item("title"));
  // The 520-point column has 20 points of padding on both sides: 520 - 40 = 480. Centred in 1000
  // it starts at (1000 - 520) / 2 = 240, which puts the title at 260.
  EXPECT_NEAR(title.width(), 480, 0.5);
  EXPECT_NEAR(title.left(), 260, 0.5);
}

TEST(NoticePage, BusyDisablesButtonsAndIgnoresClose) {
  // Passing onClose is what makes the close control appear; without it there would be nothing to
  // click while busy.
  test::Scene scene(notice(QStringLiteral("Reset the app on this computer?"),
                           QStringLiteral("secondaryLabel: \"Cancel\"; busy: true; onClose: () => closeRuns += 1")),
                    400, 640);
  scene.rootItem()->setSize({400, 640});
  scene.grab();
  auto* page = scene.rootItem();
  ASSERT_TRUE(scene.item("close")->isVisible());
  EXPECT_EQ(scene.item("topBar")->height(), 44);  // the close control's frame
  EXPECT_FALSE(scene.item("primary")->isEnabled());
  EXPECT_FALSE(scene.item("secondary")->isEnabled());
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(scene.item("close")));
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(scene.item("primary")));
  EXPECT_EQ(page->property("closeRuns").toInt(), 0);
  EXPECT_EQ(page->property("primaryRuns").toInt(), 0);
  // The same click now counts, which shows that the busy state blocked the earlier one and not a
  // wrong position.
  page->setProperty("busy", false);
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(scene.item("close")));
  EXPECT_EQ(page->property("closeRuns").toInt(), 1);
}

// Works like notice(), with the same limits on `message` and `extra`. It sets no detail line; a
// test that wants one passes it through `extra`.
QString gate(const QString& message, const QString& extra = {}) {
  return QStringLiteral(R"(
    GatePage {
        width: parent ? parent.width : 0; height: parent ? parent.height : 0
        property int runs: 0
        badge: "SERVICE PAUSED"
        badgeTint: Theme.amber
        title: "We'll be right back"
        message: "%1"
        actionLabel: "Check again"
        actionRun: () => runs += 1
        footnote: "Your settings are kept."
        %2
    })")
      .arg(message, extra);
}

TEST(GatePage, ShortGateSitsInTheUpperThird) {
  test::Scene scene(gate(QStringLiteral("The service is paused for maintenance.")), 400, 800);
  scene.rootItem()->setSize({400, 800});
  QImage frame = scene.grab();
  EXPECT_FALSE(scene.rootItem()->property("scrolls").toBool());
  const qreal above = scene.item("topSpacer")->height();
  // The free height is split in three equal parts, one above and two below: 360 free points would
  // give 120 above and 240 below.
  const qreal below = scene.item("bottomSpacer1")->height() + scene.item("bottomSpacer2")->height();
  EXPECT_GT(above, 100);
  EXPECT_NEAR(below, 2 * above, 2.0);
  // Without a detail line the button sits 28 points under the message.
  EXPECT_FALSE(scene.item("detail")->isVisible());
  EXPECT_NEAR(box(scene.item("action")).top(), box(scene.item("message")).bottom() + 28, 1.0);
  // Badge: fill at 12 % of the tint over the page, outline at 28 %.
  const QRectF badge = box(scene.item("badge"));
  const QColor base = test::token("base", false), amber = test::token("amber", false);
  // Four pixels in from the left edge at half height lies in the badge's padding, before its text,
  // so only the fill over the page colour is measured.
  EXPECT_TRUE(test::near(frame.pixelColor(badge.toRect().topLeft() + QPoint(4, static_cast<int>(badge.height() / 2))),
                         test::blend(amber, base, 0.12), 4));
  // Taken at the middle of the top edge, away from the corners. ceil() turns a fractional top such
  // as 200.4 into row 201; an edge between pixels can spread the line over two rows, which the
  // wider tolerance of 8 allows for.
  const QColor outline = frame.pixelColor(QPoint(static_cast<int>(badge.center().x()), static_cast<int>(std::ceil(badge.top()))));
  EXPECT_TRUE(test::near(outline, test::blend(amber, base, 0.28), 8)) << outline.name().toStdString();
  QTest::mouseClick(&scene.window(), Qt::LeftButton, {}, centre(scene.item("action")));
  EXPECT_EQ(scene.rootItem()->property("runs").toInt(), 1);
}

TEST(GatePage, TallGateScrollsWithMinimumSpacers) {
  const QString longText = QStringLiteral("Maintenance notes that go on and on. ").repeated(30);
  test::Scene scene(gate(longText, QStringLiteral("detail: \"Back at 14:00\"")), 400, 300);
  scene.rootItem()->setSize({400, 300});
  // The image is not used. The call renders the scene first, so that the heights and positions
  // read below come from a finished layout.
  scene.grab();
  EXPECT_TRUE(scene.rootItem()->property("scrolls").toBool());
  for (const char* name : {"topSpacer", "bottomSpacer1", "bottomSpacer2"}) EXPECT_NEAR(scene.item(name)->height(), 24, 0.5) << name;
  // With a detail line the gap under the message splits: 12 points to the detail, then 28 from the
  // detail to the button. In the short gate the 28 points count from the message itself.
  EXPECT_NEAR(box(scene.item("detail")).top(), box(scene.item("message")).bottom() + 12, 1.0);
  EXPECT_NEAR(box(scene.item("action")).top(), box(scene.item("detail")).bottom() + 28, 1.0);
}

}  // namespace
}  // namespace pagesTest
}  // namespace wren::ui
