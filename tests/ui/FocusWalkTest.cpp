// The keyboard focus as a user meets it in the main window at its default size: Tab walks every page,
// each stop shows whole when it takes the focus (its page scrolls to it) and belongs to the page on
// top (a full-window page keeps Tab on its own controls); Escape closes a pushed page however it was
// opened. The scroll rule behind it (FocusKeeper::reveal) is a table.
#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <memory>
#include <optional>

#include "MainWindowRig.h"
#include "app/model/AppModel.h"
#include "ui/kit/FocusKeeper.h"

namespace wren::ui {
namespace focusWalkTest {
namespace {

using test::MainWindowRig;

TEST(FocusKeeper, RevealMovesTheLeastAndStaysInsideTheContent) {
  struct Case {
    const char* name;
    qreal start, end, view, position, origin, content, want;
  };
  const Case cases[] = {
      {"in view: unchanged", 100, 140, 300, 50, 0, 1000, 50},
      {"below: its end shows with the margin", 400, 440, 300, 50, 0, 1000, 152},
      {"above: its start shows with the margin", 20, 60, 300, 200, 0, 1000, 8},
      {"longer than the view: its start", 100, 600, 300, 0, 0, 1000, 88},
      {"never past the end", 960, 1000, 300, 0, 0, 1000, 700},
      {"never before the start", 0, 20, 300, 100, 0, 1000, 0},
      {"a content that starts above zero", -50, -10, 300, 40, -60, 1000, -60},
      {"no view: unchanged", 100, 140, 0, 50, 0, 1000, 50},
  };
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(FocusKeeper::reveal(c.start, c.end, c.view, c.position, c.origin, c.content), c.want) << c.name;
}

struct Page {
  const char* name;
  ModelScene scene;
  /// Ctrl+digit to the section, or 0 for none.
  int section;
  /// What the user does to bring the page up, or null.
  std::function<void(MainWindowRig&)> open;
  /// The item the page is (every stop lies inside it).
  const char* top;
};

// The card's "Details", clicked where it shows.
void openDetails(MainWindowRig& w) {
  auto* link = w.shown("detailsLink");
  ASSERT_NE(link, nullptr);
  ASSERT_TRUE(w.scrollTo(link));
  w.click(link);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.shown("connectionDetails") != nullptr; }, 5000));
}

// A row of the devices list on the account page, clicked where it shows.
void openDevices(MainWindowRig& w) {
  auto* row = w.shown("devicesRow");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(w.scrollTo(row));
  w.click(row);
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.shown("devicesPage") != nullptr; }, 5000));
}

const Page pages[] = {
    {"connect", ModelScene::signedIn, Qt::Key_1, nullptr, "shell"},
    {"connection details", ModelScene::signedIn, Qt::Key_1, openDetails, "connectionDetails"},
    {"locations", ModelScene::signedIn, Qt::Key_2, nullptr, "shell"},
    {"protection", ModelScene::signedIn, Qt::Key_3, nullptr, "shell"},
    {"account", ModelScene::signedIn, Qt::Key_4, nullptr, "shell"},
    {"split tunnelling", ModelScene::signedIn, Qt::Key_5, nullptr, "shell"},
    {"privacy", ModelScene::signedIn, Qt::Key_1,
     [](MainWindowRig& w) {
       w.rig.model().setShowDisclosure(true);
       w.flush();
       ASSERT_TRUE(QTest::qWaitFor([&] { return w.shown("hostedLayer") != nullptr; }, 5000));
     },
     "hostedLayer"},
    {"devices", ModelScene::devices, Qt::Key_4, openDevices, "devicesPage"},
    {"signed-out account", ModelScene::signedOut, Qt::Key_4, nullptr, "shell"},
    {"error notice", ModelScene::noticeError, 0, nullptr, "notice"},
    {"maintenance", ModelScene::noticeMaintenance, 0, nullptr, "gate"},
};

TEST(FocusWalk, EveryStopShowsAndBelongsToThePageOnTop) {
  // One window for the pages of a scene in a row (the privacy page, which stays up, comes last).
  std::unique_ptr<MainWindowRig> rig;
  std::optional<ModelScene> scene;
  for (const auto& p : pages) {
    SCOPED_TRACE(p.name);
    if (scene != p.scene) {
      rig.reset();
      rig = std::make_unique<MainWindowRig>(p.scene, QSize(720, 600));
      scene = p.scene;
    }
    MainWindowRig& w = *rig;
    ASSERT_TRUE(w.window);
    if (p.section != 0) w.key(p.section, Qt::ControlModifier);
    if (p.open) p.open(w);
    if (::testing::Test::HasFatalFailure()) return;
    QQuickItem* top = w.shown(p.top);
    ASSERT_NE(top, nullptr) << p.top;

    QList<QQuickItem*> stops;
    bool cycled = false;
    for (int i = 0; i < 150 && !cycled; ++i) {
      // The focus and the scroll it asks for move at once; no frame needs drawing for the probe.
      QTest::keyClick(w.window.get(), Qt::Key_Tab);
      QQuickItem* focus = w.window->activeFocusItem();
      ASSERT_NE(focus, nullptr) << "stop " << i;
      if (!stops.isEmpty() && focus == stops.front()) {
        cycled = true;
        break;
      }
      const QString what = focus->objectName().isEmpty() ? QString::fromUtf8(focus->metaObject()->className())
                                                          : focus->objectName();
      EXPECT_TRUE(focus == top || top->isAncestorOf(focus)) << "stop " << i << " (" << what.toStdString()
                                                            << ") is not on the page on top";
      // Let a scroll the focus asked for land.
      (void)QTest::qWaitFor([&] { return w.inView(focus, 2.5); }, 500);
      const QRectF r = MainWindowRig::sceneRect(focus);
      EXPECT_TRUE(w.inView(focus, 2.5)) << "stop " << i << " (" << what.toStdString() << ") at " << r.x() << ","
                                        << r.y() << " " << r.width() << "x" << r.height() << " does not show";
      if (stops.contains(focus)) break;  // a loop that misses the first stop
      stops << focus;
    }
    EXPECT_GE(stops.size(), 1) << "the page has Tab stops";
    EXPECT_TRUE(cycled) << "Tab comes back round to the first stop (" << stops.size() << " stops)";
  }
}

// A pushed page opened by a click takes the keyboard at once (no Tab first) and hides the toolbar;
// Escape closes it and the toolbar comes back.
TEST(FocusWalk, APushedPageOpenedByAClickTakesTheKeyboardAndEscapeClosesIt) {
  struct Case {
    const char* name;
    ModelScene scene;
    int section;
    void (*open)(MainWindowRig&);
    const char* page;
  };
  const Case cases[] = {
      {"devices", ModelScene::devices, Qt::Key_4, openDevices, "devicesPage"},
      {"connection details", ModelScene::signedIn, Qt::Key_1, openDetails, "connectionDetails"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MainWindowRig w(c.scene, QSize(720, 600));
    ASSERT_TRUE(w.window);
    w.key(c.section, Qt::ControlModifier);
    c.open(w);
    if (::testing::Test::HasFatalFailure()) return;
    QQuickItem* page = w.shown(c.page);
    ASSERT_NE(page, nullptr);
    QQuickItem* focus = w.window->activeFocusItem();
    EXPECT_TRUE(focus == page || (focus != nullptr && page->isAncestorOf(focus))) << "the page takes the keyboard";
    EXPECT_EQ(w.shown("toolbar"), nullptr) << "the pushed page hides the toolbar";
    w.key(Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.shown(c.page) == nullptr; }, 5000));
    EXPECT_NE(w.shown("toolbar"), nullptr) << "the toolbar comes back";
    w.key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(w.rig.model().tab(), AppModel::Tab::locations);
  }
}

}  // namespace
}  // namespace focusWalkTest
}  // namespace wren::ui
