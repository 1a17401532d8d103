// Every menu, popup and picker of the main window as a user opens it, at the default size and wide:
// it opens from a click, lies wholly inside the window, shows its rows (scrolling where the window is
// too short for all of them), closes on Escape and on a click outside, and the window's shortcuts
// work again once it is closed. Where a popup goes is the kit's rule (PopupFit), tested as a table.
// (The tray panel has no menu or popup of its own: its rows are buttons.)
#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

#include "MainWindowRig.h"
#include "app/model/AppModel.h"
#include "ui/kit/PopupFit.h"
#include "ui/type/WrenFont.h"

namespace wren::ui {
namespace popupsTest {
namespace {

using test::MainWindowRig;

TEST(PopupFit, PlacesBelowAboveOrAtTheHeightTheWindowHolds) {
  struct Case {
    const char* name;
    QRectF anchor;
    qreal preferredX;
    QSizeF window;
    QSizeF wanted;
    QRectF placed;
  };
  const Case cases[] = {
      {"fits below", {100, 100, 300, 44}, 100, {720, 600}, {300, 200}, {100, 148, 300, 200}},
      {"flips above", {210, 483, 300, 44}, 210, {720, 600}, {300, 348}, {210, 131, 300, 348}},
      {"the larger side, scrolling", {100, 300, 200, 40}, 100, {720, 600}, {200, 500}, {100, 8, 200, 288}},
      {"below is larger", {100, 200, 200, 40}, 100, {720, 600}, {200, 500}, {100, 244, 200, 348}},
      {"never taller than the window", {0, 0, 10, 10}, 0, {400, 300}, {100, 1000}, {8, 14, 100, 278}},
      {"pushed in from the right edge", {650, 10, 60, 30}, 650, {720, 600}, {280, 380}, {432, 44, 280, 380}},
      {"pushed in from the left edge", {0, 10, 60, 30}, -110, {720, 600}, {280, 200}, {8, 44, 280, 200}},
      {"narrower than wanted", {0, 10, 60, 30}, 0, {200, 600}, {280, 100}, {8, 44, 184, 100}},
      // A control as tall as the window leaves no useful room on either side: the popup covers it.
      {"over a tall control", {0, 20, 300, 560}, 0, {720, 600}, {300, 200}, {8, 392, 300, 200}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PopupFit::place(c.anchor, c.preferredX, c.window, c.wanted), c.placed) << c.name;
    const QRectF inner(8, 8, c.window.width() - 16, c.window.height() - 16);
    EXPECT_TRUE(inner.contains(PopupFit::place(c.anchor, c.preferredX, c.window, c.wanted))) << c.name;
  }
}

struct Case {
  const char* name;
  ModelScene scene;
  /// Ctrl+digit to the section, or 0 to stay on Connect.
  int section;
  /// What the user does on the page first (beyond reaching it), or null.
  std::function<void(MainWindowRig&)> before;
  const char* opener;
  const char* popup;
  /// The view of the popup's rows.
  const char* rows;
};

// A fleet of 24 places more, as a real service sends: the menu is taller than the window holds.
void growTheFleet(MainWindowRig& w) {
  auto fleet = w.rig.model().fleet();
  if (std::any_of(fleet.begin(), fleet.end(), [](const FleetServer& s) { return s.id == "extra-0"; })) return;
  const FleetServer model = fleet.front();
  for (int i = 0; i < 24; ++i) {
    FleetServer s = model;
    s.id = "extra-" + std::to_string(i);
    s.name = "Place " + std::to_string(i);
    s.status = "online";
    fleet.push_back(s);
  }
  w.rig.model().setFleet(fleet);
  w.flush();
}

void turnOnAutoConnect(MainWindowRig& w) {
  growTheFleet(w);
  auto* tile = w.shown("autoConnectTile");
  ASSERT_NE(tile, nullptr);
  QQuickItem* toggle = tile->findChild<QQuickItem*>(QStringLiteral("tileSwitch"));
  ASSERT_NE(toggle, nullptr);
  ASSERT_TRUE(w.scrollTo(toggle));
  if (!w.rig.model().autoConnect()) w.click(toggle);
  ASSERT_TRUE(w.rig.model().autoConnect());
}

// The largest text sizes: the segmented pickers become menus.
void largestText(MainWindowRig& w) {
  test::root().theme().setTextScale(WrenFont::accessibilityScale);
  w.flush();
}

const Case cases[] = {
    {"theme menu", ModelScene::signedIn, 0, nullptr, "themeButton", "themeMenu", "menuRows"},
    {"toolbar language picker", ModelScene::signedIn, 0, nullptr, "languageButton", "languagePopup", "rows"},
    {"location menu", ModelScene::signedIn, 0, growTheFleet, "locationMenu", "locationMenuPopup", "locationMenuRows"},
    {"auto-connect place menu", ModelScene::signedIn, Qt::Key_3, turnOnAutoConnect, "auto_connect_to",
     "autoConnectMenu", "menuRows"},
    {"account language picker", ModelScene::signedIn, Qt::Key_4, nullptr, "languageRow", "languagePopup", "rows"},
    {"signed-out account language picker", ModelScene::signedOut, Qt::Key_4, nullptr, "languageRow", "languagePopup",
     "rows"},
    {"appearance picker at the largest text", ModelScene::signedOut, Qt::Key_4, largestText, "menuButton", "pickerMenu",
     "menuRows"},
};

class Popups : public ::testing::TestWithParam<QSize> {};

TEST_P(Popups, OpenInsideTheWindowShowRowsAndCloseOnEscapeAndOutside) {
  const QSize size = GetParam();
  // One window for the cases of a scene in a row (what a case changes stays for the next).
  std::unique_ptr<MainWindowRig> rig;
  std::optional<ModelScene> scene;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
    if (scene != c.scene) {
      rig.reset();
      rig = std::make_unique<MainWindowRig>(c.scene, size);
      scene = c.scene;
    }
    MainWindowRig& w = *rig;
    ASSERT_TRUE(w.window);
    w.key(c.section != 0 ? c.section : Qt::Key_1, Qt::ControlModifier);
    if (c.before) c.before(w);
    if (::testing::Test::HasFatalFailure()) return;
    const AppModel::Tab section = w.rig.model().tab();

    QQuickItem* opener = w.shown(c.opener);
    ASSERT_NE(opener, nullptr) << "no " << c.opener;
    auto open = [&]() -> QObject* {
      EXPECT_TRUE(w.scrollTo(opener)) << c.opener << " never scrolls into view";
      w.click(opener);
      QObject* popup = nullptr;
      EXPECT_TRUE(QTest::qWaitFor([&] { return (popup = MainWindowRig::openPopup(opener, c.popup)) != nullptr; }, 5000))
          << "it opens";
      return popup;
    };
    QObject* popup = open();
    ASSERT_NE(popup, nullptr);
    QQuickItem* frame = MainWindowRig::frame(popup);
    ASSERT_NE(frame, nullptr);
    const QRectF placed = MainWindowRig::sceneRect(frame);
    EXPECT_TRUE(w.windowRect().contains(placed)) << "placed at " << placed.x() << "," << placed.y() << " "
                                                  << placed.width() << "x" << placed.height();
    QQuickItem* rows = MainWindowRig::under(frame, c.rows);
    ASSERT_NE(rows, nullptr) << c.rows;
    const qreal content = rows->property("contentHeight").toReal();
    EXPECT_GT(content, 0) << "it shows rows";
    if (rows->property("count").isValid()) {
      EXPECT_GT(rows->property("count").toInt(), 0) << "it shows rows";
    }
    EXPECT_GE(rows->height(), std::min<qreal>(content, 90)) << "at least three rows show";
    if (content > rows->height() + 1) {
      EXPECT_TRUE(rows->property("interactive").toBool()) << "the rest scrolls";
    }
    w.picture(QStringLiteral("popup-%1-%2x%3").arg(QString::fromUtf8(c.name).replace(u' ', u'-')).arg(size.width()).arg(size.height()));

    // Escape closes it and hands the keyboard back: the section shortcuts work again.
    w.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !MainWindowRig::popupShows(opener, c.popup); }, 5000)) << "Escape closes it";
    const bool onConnect = section == AppModel::Tab::connect;
    w.key(onConnect ? Qt::Key_2 : Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(w.rig.model().tab(), onConnect ? AppModel::Tab::locations : AppModel::Tab::connect)
        << "a shortcut works after Escape";
    w.key(onConnect ? Qt::Key_1 : c.section, Qt::ControlModifier);
    ASSERT_EQ(w.rig.model().tab(), section);
    opener = w.shown(c.opener);  // the section's page is made afresh
    ASSERT_NE(opener, nullptr);

    // A click outside closes it.
    popup = open();
    ASSERT_NE(popup, nullptr);
    const QRectF over = MainWindowRig::sceneRect(MainWindowRig::frame(popup));
    const QRectF openerRect = MainWindowRig::sceneRect(opener);
    QPointF outside(-1, -1);
    for (QPointF p : {QPointF(size.width() - 6, size.height() - 6), QPointF(size.width() - 6, 60),
                      QPointF(120, size.height() - 6), QPointF(size.width() / 2.0, 50)}) {
      if (!over.contains(p) && !openerRect.contains(p)) {
        outside = p;
        break;
      }
    }
    ASSERT_GE(outside.x(), 0);
    w.clickAt(outside);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !MainWindowRig::popupShows(opener, c.popup); }, 5000)) << "a click outside closes it";
    w.key(onConnect ? Qt::Key_2 : Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(w.rig.model().tab(), onConnect ? AppModel::Tab::locations : AppModel::Tab::connect)
        << "a shortcut works after a click outside";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, Popups, ::testing::Values(QSize(720, 600), QSize(1200, 800)),
                         [](const auto& info) {
                           return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace popupsTest
}  // namespace wren::ui
