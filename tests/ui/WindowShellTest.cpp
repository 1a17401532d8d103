// The main window's frame as a user meets it: it never asks for more than the screen holds (the
// pages scroll instead), each showing of the window starts at the Connect section, and the kit's
// tooltips follow their control: plain text, their text follows the state while up, and they go when
// a page covers the control.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QScreen>
#include <QTest>

#include <cmath>

#include "MainWindowRig.h"
#include "app/model/AppModel.h"
#include "ui/kit/WindowFit.h"

namespace wren::ui {
namespace windowShellTest {
namespace {

using test::MainWindowRig;

TEST(WindowFit, NeverMoreThanTheScreenHolds) {
  struct Case {
    const char* name;
    QSizeF available;
    QSizeF fitted;
  };
  const Case cases[] = {
      {"a large screen", {1920, 1050}, {720, 600}},
      {"a 1280 x 1024 screen at 200 %", {640, 497}, {640, 497}},
      {"fractions of a point round down", {700.5, 580.75}, {700, 580}},
      {"a screen that reports nothing", {0, 0}, {720, 600}},
      {"only the height is short", {1280, 500}, {720, 500}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WindowFit::fit(720, c.available.width()), c.fitted.width()) << c.name;
    EXPECT_EQ(WindowFit::fit(600, c.available.height()), c.fitted.height()) << c.name;
  }
}

// The main window's first size leaves the window manager's frame room on a small screen (a 1280 x
// 1024 screen at 200 % has 640 x 497 points).
TEST(WindowFit, FramedLeavesRoomForTheWindowFrame) {
  struct Case {
    const char* name;
    qreal wanted, available, frame, fitted;
  };
  const Case cases[] = {
      {"room to spare", 600, 1050, 48, 600},
      {"a 1280 x 1024 screen at 200 %: height", 600, 497, 48, 449},
      {"a 1280 x 1024 screen at 200 %: width", 720, 640, 16, 624},
      {"exactly the framed size", 600, 648, 48, 600},
      {"fractions round down", 600, 500.5, 48, 452},
      {"a screen that reports nothing", 600, 0, 48, 600},
      {"a frame larger than the screen", 600, 30, 48, 1},
  };
  for (const auto& c : cases) EXPECT_EQ(WindowFit::fitFramed(c.wanted, c.available, c.frame), c.fitted) << c.name;
}

// The window as it opens on the screen of the display session (1280 x 1024): at any display scale
// (QT_SCALE_FACTOR=2 is the 200 % case) it fits the screen's available area, and the connect page
// scrolls inside it.
TEST(MainWindow, FitsTheScreenItOpensOn) {
  MainWindowRig w(ModelScene::signedIn, QSize());
  ASSERT_TRUE(w.window);
  const QSize available = w.window->screen()->availableSize();
  EXPECT_LE(w.window->minimumWidth(), available.width());
  EXPECT_LE(w.window->minimumHeight(), available.height());
  EXPECT_LE(w.window->width(), available.width());
  EXPECT_LE(w.window->height(), available.height());
  EXPECT_NE(w.shown("settings"), nullptr);
  EXPECT_TRUE(w.inView(w.shown("settings"))) << "the toolbar's settings button shows";
  EXPECT_TRUE(w.inView(w.shown("accountFooter"))) << "the rail's account item shows";
  w.picture(QStringLiteral("main-window-scale-%1").arg(w.window->devicePixelRatio()));
}

TEST(MainWindow, EachShowingStartsAtConnect) {
  MainWindowRig w(ModelScene::signedIn, QSize(720, 600));
  ASSERT_TRUE(w.window);
  EXPECT_EQ(w.rig.model().tab(), AppModel::Tab::connect);
  EXPECT_LE(w.window->minimumWidth(), 720);
  w.key(Qt::Key_3, Qt::ControlModifier);
  ASSERT_EQ(w.rig.model().tab(), AppModel::Tab::protection);
  w.window->hide();
  w.flush();
  EXPECT_EQ(w.rig.model().tab(), AppModel::Tab::protection) << "hiding changes nothing";
  w.window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window.get(), 30000));
  w.flush();
  EXPECT_EQ(w.rig.model().tab(), AppModel::Tab::connect);
}

// The rail's labels keep their size: a long one wraps onto a second line; every item has as much
// room over its symbol as under its label.
TEST(MainWindow, RailLabelsWrapAtTheirSizeWithEvenRoom) {
  MainWindowRig w(ModelScene::signedIn, QSize(720, 600));
  ASSERT_TRUE(w.window);
  auto sizeOf = [](QQuickItem* label) {
    const QFont f = label->property("font").value<QFont>();
    return f.pixelSize() > 0 ? qreal(f.pixelSize()) : f.pointSizeF();
  };
  auto* plain = w.shown("rail_globe") ? w.shown("rail_globe")->findChild<QQuickItem*>(QStringLiteral("railLabel")) : nullptr;
  ASSERT_NE(plain, nullptr);
  const qreal size = sizeOf(plain);
  for (const char* name : {"rail_power", "rail_split", "accountFooter"}) {
    SCOPED_TRACE(name);
    QQuickItem* item = w.shown(name);
    ASSERT_NE(item, nullptr);
    auto* label = item->findChild<QQuickItem*>(QStringLiteral("railLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(sizeOf(label), size);
    EXPECT_FALSE(label->property("truncated").toBool());
    const qreal below = item->height() - label->mapToItem(item, QPointF(0, label->height())).y();
    EXPECT_NEAR(below, 8, 0.5);
  }
  auto* split = w.shown("rail_split")->findChild<QQuickItem*>(QStringLiteral("railLabel"));
  ASSERT_NE(split, nullptr);
  EXPECT_EQ(split->property("lineCount").toInt(), 2) << "\"Split tunnelling\" wraps";
}

// The dot between the copy button and the sign-in method shows only between them, never at the end
// of a line the method does not continue.
TEST(AccountPage, TheSeparatorDotNeverEndsALine) {
  MainWindowRig w(ModelScene::signedIn, QSize(720, 600));
  ASSERT_TRUE(w.window);
  w.key(Qt::Key_4, Qt::ControlModifier);
  for (int width : {720, 800, 1000, 1200}) {
    SCOPED_TRACE(width);
    w.window->resize(width, 600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window->width() == width; }, 5000));
    w.flush();
    QQuickItem* dot = w.any("methodDot");
    QQuickItem* method = w.shown("signInMethod");
    QQuickItem* copy = w.shown("copyNumber");
    ASSERT_TRUE(dot && method && copy);
    const qreal dotY = MainWindowRig::sceneRect(dot).center().y();
    const bool sameLine = std::abs(MainWindowRig::sceneRect(method).center().y() - dotY) < 2;
    EXPECT_EQ(dot->opacity() > 0, sameLine);
    EXPECT_NEAR(MainWindowRig::sceneRect(copy).center().y(), dotY, 2) << "the dot follows the copy button";
  }
}

QQuickItem* tipText(QObject* tip) { return tip->property("contentItem").value<QQuickItem*>(); }

TEST(KitToolTip, FollowsTheStateAndGoesWhenAPageCoversItsControl) {
  MainWindowRig w(ModelScene::signedIn, QSize(720, 600));
  ASSERT_TRUE(w.window);
  auto* orb = w.shown("orb");
  ASSERT_NE(orb, nullptr);
  QObject* tip = orb->findChild<QObject*>(QStringLiteral("orbTip"));
  ASSERT_NE(tip, nullptr);
  QTest::mouseMove(w.window.get(), MainWindowRig::sceneRect(orb).center().toPoint());
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 3000)) << "the orb's tip shows";
  EXPECT_EQ(tipText(tip)->property("text").toString(), QStringLiteral("Connect (Ctrl+K)"));
  EXPECT_EQ(tipText(tip)->property("textFormat").toInt(), int(Qt::PlainText));
  const QRectF tipRect = MainWindowRig::sceneRect(MainWindowRig::frame(tip));
  EXPECT_TRUE(w.windowRect().contains(tipRect))
      << tipRect.x() << "," << tipRect.y() << " " << tipRect.width() << "x" << tipRect.height();

  // The tunnel comes up while the tip is shown: it says what a click does now.
  w.rig.rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
  w.flush();
  EXPECT_EQ(tipText(tip)->property("text").toString(), QStringLiteral("Disconnect (Ctrl+K)"));

  // A full-window page comes over the orb: the tip goes, though the mouse has not moved.
  w.rig.model().setShowDisclosure(true);
  w.flush();
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.shown("hostedLayer") != nullptr; }, 5000));
  EXPECT_TRUE(QTest::qWaitFor([&] { return !tip->property("visible").toBool(); }, 3000)) << "the tip goes";
}

TEST(KitToolTip, ShowsMarkupAsTheTextItIs) {
  test::Scene scene(QStringLiteral(R"(
    Item {
        width: 300; height: 200
        Rectangle {
            width: 40; height: 20
            KitToolTip { objectName: "tip"; delay: 0; text: "<b>Big</b><font color='red'>Red</font>"; shown: true }
        }
    })"),
                    300, 200);
  QObject* tip = scene.find("tip");
  ASSERT_TRUE(QTest::qWaitFor([&] { return tip->property("opened").toBool(); }, 3000));
  auto* text = tipText(tip);
  EXPECT_EQ(text->property("textFormat").toInt(), int(Qt::PlainText));
  // Drawn as typed: the line is as wide as the tags and all.
  const QString typed = QStringLiteral("<b>Big</b><font color='red'>Red</font>");
  EXPECT_NEAR(text->property("contentWidth").toReal(),
              QFontMetricsF(text->property("font").value<QFont>()).horizontalAdvance(typed), 2);
  EXPECT_EQ(text->property("text").toString(), QStringLiteral("<b>Big</b><font color='red'>Red</font>"));
}

}  // namespace
}  // namespace windowShellTest
}  // namespace wren::ui
