// Looping animations draw no frame while nobody can see their window: minimised, hidden, unmapped
// by another X client, wholly covered by another client's window, or frozen for a snapshot. Each
// case then restores the window and the loop draws again. A page's timers and watches (ScreenGate)
// stop while the window is off the screen (minimised, hidden, unmapped), not while it is covered.
#include <gtest/gtest.h>

#include <QTest>
#include <functional>
#include <cstdlib>
#include <xcb/xcb.h>

#include "ui/UiHarness.h"
#include "ui/motion/WindowWatch.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace wren::ui {
namespace motionGateTest {
namespace {

// Another client on the same display, as a window manager or another application would be.
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)) {}
  ~OtherClient() {
    if (cover_) xcb_destroy_window(c_, cover_);
    xcb_flush(c_);
    xcb_disconnect(c_);
  }
  bool ok() const { return xcb_connection_has_error(c_) == 0; }
  void unmap(WId window) { sync(xcb_unmap_window(c_, static_cast<xcb_window_t>(window))); }
  void map(WId window) { sync(xcb_map_window(c_, static_cast<xcb_window_t>(window))); }
  // An override-redirect window over the whole screen, above everything.
  void cover() {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    cover_ = xcb_generate_id(c_);
    const uint32_t values[] = {screen->black_pixel, 1};
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover_, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    sync(xcb_map_window(c_, cover_));
  }
  void uncover() {
    sync(xcb_destroy_window(c_, cover_));
    cover_ = 0;
  }

 private:
  void sync(xcb_void_cookie_t) {
    free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));  // a round trip
  }
  xcb_connection_t* c_;
  xcb_window_t cover_ = 0;
};

TEST(WindowWatch, SeenOnlyWhenShownExposedAndUncovered) {
  const struct {
    QWindow::Visibility visibility;
    bool exposed, covered, seen;
  } cases[] = {
      {QWindow::Windowed, true, false, true},   {QWindow::Maximized, true, false, true},
      {QWindow::FullScreen, true, false, true}, {QWindow::Windowed, false, false, false},
      {QWindow::Windowed, true, true, false},   {QWindow::Minimized, true, false, false},
      {QWindow::Hidden, true, false, false},    {QWindow::AutomaticVisibility, true, false, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowWatch::visibleTo(c.visibility, c.exposed, c.covered), c.seen) << c.visibility << c.exposed << c.covered;
}

TEST(WindowWatch, ShownWhileOnTheScreenCoveredOrNot) {
  const struct {
    QWindow::Visibility visibility;
    bool exposed, shown;
  } cases[] = {
      {QWindow::Windowed, true, true},    {QWindow::Maximized, true, true},  {QWindow::FullScreen, true, true},
      {QWindow::Windowed, false, false},  {QWindow::Minimized, true, false}, {QWindow::Hidden, true, false},
      {QWindow::AutomaticVisibility, true, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WindowWatch::onScreen(c.visibility, c.exposed), c.shown) << c.visibility << c.exposed;
}

TEST(ScreenGate, ClosedWhileTheWindowIsOffTheScreen) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        id: page
        width: 300; height: 300; color: Theme.base
        property bool open: gate.open
        ScreenGate { id: gate; target: page }
    })"),
                    300, 300);
  QQuickWindow& window = scene.window();
  auto* page = scene.rootItem();
  auto openIs = [&](bool want) {
    for (int i = 0; i < 500 && page->property("open").toBool() != want; ++i) scene.settle(20);
    return page->property("open").toBool() == want;
  };
  ASSERT_TRUE(openIs(true));
  OtherClient other;
  ASSERT_TRUE(other.ok());
  const WId id = window.winId();
  const struct {
    const char* name;
    bool open;
    std::function<void()> leave, restore;
  } cases[] = {
      {"minimised", false, [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
      {"hidden", false, [&] { window.hide(); }, [&] { window.show(); }},
      {"unmapped by another client", false, [&] { other.unmap(id); }, [&] { other.map(id); }},
      {"covered", true, [&] { other.cover(); }, [&] { other.uncover(); }},
  };
  for (const auto& c : cases) {
    c.leave();
    scene.settle(300);
    EXPECT_TRUE(openIs(c.open)) << c.name;
    c.restore();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 30000)) << c.name;
    EXPECT_TRUE(openIs(true)) << c.name;
  }
}

TEST(MotionGate, NoFrameWhileNobodyCanSeeTheWindow) {
  test::Scene scene(QStringLiteral(R"(
    Rectangle {
        width: 300; height: 300; color: Theme.base
        ConnectOrb { objectName: "orb"; kind: TunnelLook.Connecting }
    })"),
                    300, 300);
  QQuickWindow& window = scene.window();
  auto* orb = scene.item("orb");
  int frames = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; }, Qt::DirectConnection);
  // Frames keep coming (within 10 s: a loaded machine draws slowly).
  auto turning = [&] {
    const int before = frames;
    for (int i = 0; i < 500 && frames < before + 2; ++i) scene.settle(20);
    return orb->property("animating").toBool() && frames >= before + 2;
  };
  // The loops stopped, and once any frame in flight is out, no frame comes for 400 ms.
  auto still = [&] {
    for (int i = 0; i < 500 && orb->property("animating").toBool(); ++i) scene.settle(20);
    scene.settle(300);
    const int before = frames;
    scene.settle(400);
    return !orb->property("animating").toBool() && frames == before;
  };
  ASSERT_TRUE(turning());

  OtherClient other;
  ASSERT_TRUE(other.ok());
  const WId id = window.winId();
  const struct {
    const char* name;
    std::function<void()> leave, restore;
  } cases[] = {
      {"minimised", [&] { window.showMinimized(); }, [&] { window.showNormal(); }},
      {"hidden", [&] { window.hide(); }, [&] { window.show(); }},
      {"unmapped by another client", [&] { other.unmap(id); }, [&] { other.map(id); }},
      {"covered", [&] { other.cover(); }, [&] { other.uncover(); }},
      {"frozen", [] { test::root().theme().setFrozen(true); }, [] { test::root().theme().setFrozen(false); }},
  };
  for (const auto& c : cases) {
    c.leave();
    EXPECT_TRUE(still()) << c.name;
    c.restore();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window, 30000)) << c.name;
    EXPECT_TRUE(turning()) << c.name;
  }
}

}  // namespace
}  // namespace motionGateTest
}  // namespace wren::ui
