// The set-up pictures as numbers: each frame at the times that mark its loop (the pointer's legs and
// clicks, the card's fades, the switch, the travelling icon), the loop time against the wall clock,
// and the frame's picture height.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "ui/setup/SetupArt.h"

namespace wren::ui::SetupArt {
namespace setupArtTest {
namespace {

// Feeds fixed times to the picture functions and compares the numbers they return, so no window
// opens and no real clock is read. The helpers come first, because the frame tests build their
// expected values from smooth(). Each frame test then walks a table of moments in one loop, and
// the fades and pointer legs between those moments are smooth ramps. kEps allows for rounding in
// the helper checks.
constexpr double kEps = 1e-9;

TEST(SetupArtTest, SmoothstepAndRamp) {
  struct Case {
    // The values fit x * x * (3 - 2 * x) with x held to 0..1: 0.25 gives 0.0625 * 2.5 = 0.15625,
    // and -1 and 2 land on the ends.
    double x, want;
  } cases[] = {{-1, 0}, {0, 0}, {0.25, 0.15625}, {0.5, 0.5}, {0.75, 0.84375}, {1, 1}, {2, 1}};
  for (const auto& c : cases) EXPECT_NEAR(smooth(c.x), c.want, kEps) << c.x;
  // NaN must give a plain 0, or it would spread into every position and opacity computed from the
  // ramp.
  EXPECT_EQ(smooth(std::nan("")), 0);
  // The arguments are time, start and duration: (0.7 - 0.6) / 0.4 = 0.25. Before the start the
  // ramp is exactly 0, and from start + duration on it is exactly 1.
  EXPECT_NEAR(ramp(0.7, 0.6, 0.4), smooth(0.25), kEps);
  EXPECT_EQ(ramp(0.59, 0.6, 0.4), 0);
  EXPECT_EQ(ramp(1.0, 0.6, 0.4), 1);
}

TEST(SetupArtTest, LoopTimeFollowsTheWallClockFrom2001) {
  using namespace std::chrono;
  // 2001-01-01 00:00:00 UTC is the loops' zero.
  const system_clock::time_point epoch{seconds(978307200)};
  EXPECT_NEAR(referenceSeconds(epoch), 0, kEps);
  EXPECT_NEAR(referenceSeconds(epoch + milliseconds(2500)), 2.5, 1e-6);
  struct Case {
    // The remainder is never negative: 12.6 in a 3.6 loop leaves 1.8 after three rounds, and -1 in
    // a 5.0 loop wraps to 4.0. A zero or negative period gives 0.
    double seconds, period, want;
  } cases[] = {{0, 8.4, 0}, {8.4 * 3 + 1.3, 8.4, 1.3}, {12.6, 3.6, 1.8}, {-1, 5.0, 4.0}, {7, 0, 0}, {7, -1, 0}};
  for (const auto& c : cases) EXPECT_NEAR(loopTime(c.seconds, c.period), c.want, 1e-9) << c.seconds;
  // The result lies in [0, period): a time just short of 8.4 must not round up to 8.4, and times
  // before the epoch must not go below 0.
  for (double s : {0.0, 1e9 + 0.123, -3.3, 8.399999999999}) {
    const double t = loopTime(s, 8.4);
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 8.4);
  }
}

TEST(SetupArtTest, PictureHeightIsAThirdOfTheOfferedHeightWithinBounds) {
  struct Case {
    // The factor is 0.34, held to 140..220: 500 gives 170, while 300 would give 102 and is raised
    // to 140. The last two rows sit just inside the bounds, where 411.76 * 0.34 = 139.998 still
    // becomes 140.
    double offered, want;
  } cases[] = {{300, 140}, {500, 170}, {900, 220}, {0, 140}, {411.76, 140}, {647.05, 219.997}};
  for (const auto& c : cases) EXPECT_NEAR(artHeight(c.offered), c.want, 1e-3) << c.offered;
}

struct SettingsCase {
  const char* what;
  double t;
  // Picks the form of the picture: true sends the pointer from start to toggle to done, false from
  // start to allow. Both then return to start.
  bool list;
  Point pointer;  // the target point; the cursor box centre is 5 right and 8 down of it
  bool pressed;
  double switchOn, card, approval, highlight;
};

TEST(SetupArtTest, SettingsPictureAtItsMarks) {
  const Point start = Settings::start, toggle = Settings::toggle, done = Settings::done, allow = Settings::allow;
  // A plain midpoint is enough here because smooth(0.5) is exactly 0.5; other fractions of a leg
  // have to go through smooth().
  const Point halfToToggle{(start.x + toggle.x) / 2, (start.y + toggle.y) / 2};
  const auto between = [](Point a, Point b, double s) { return Point{a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)}; };
  const Point halfBackFromAllow = between(allow, start, 0.5);
  // The way back fits a leg from 5.0 to 6.6 s in both forms: at 6.0 s it is 1.0 / 1.6 = 0.625
  // done, at 5.8 s it is half done. By 8.0 s each form is at rest again, though the window form
  // then has its highlight on, unlike at 0 s.
  const SettingsCase cases[] = {
      {"list: at rest", 0, true, start, false, 0, 0, 0, 0},
      {"list: halfway to the switch", 0.7, true, halfToToggle, false, 0, 0, 0, 0},
      {"list: first click", 1.3, true, toggle, true, 0, 0, 0, 0},
      {"list: click ring ended", 1.43, true, toggle, false, 0, 0, 0, 0},
      {"list: card shown", 2.0, true, toggle, false, 0, 1, 0, 0},
      {"list: switch on", 2.8, true, toggle, false, 1, 0, 0, 0},
      {"list: on Done", 3.6, true, done, false, 1, 0, 0, 0},
      {"list: second click", 3.75, true, done, true, 1, 0, 0, 0},
      {"list: finished frame, on the way back", 6.0, true, between(done, start, smooth(0.625)), false, 1, 0, 0, 0},
      {"list: reduced motion", 5.6, true, between(done, start, smooth(0.375)), false, 1, 0, 0, 0},
      {"list: back at rest, switch off", 8.0, true, start, false, 0, 0, 0, 0},
      {"window: at rest", 0, false, start, false, 0, 0, 0, 0},
      {"window: click", 1.3, false, allow, true, 0, 0, 0, 1},
      {"window: resting on Allow", 2.0, false, allow, false, 0, 0, 0, 1},
      {"window: card before it shows", 3.1, false, allow, false, 0, 0, 0, 1},
      {"window: card shown", 3.5, false, allow, false, 0, 1, 0, 1},
      {"window: no second click", 3.75, false, allow, false, 0, 1, 0, 1},
      {"window: allowed", 4.6, false, allow, false, 0, 0, 1, 0},
      {"window: on its way back", 5.8, false, halfBackFromAllow, false, 0, 0, 1, 0},
      {"window: finished frame", 6.0, false, between(allow, start, smooth(0.625)), false, 0, 0, 1, 0},
      {"window: back at rest", 8.0, false, start, false, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const SettingsFrame f = settingsFrame(c.t, c.list);
    EXPECT_NEAR(f.pointer.x, c.pointer.x, 1e-6);
    EXPECT_NEAR(f.pointer.y, c.pointer.y, 1e-6);
    EXPECT_NEAR(f.cursorCenter.x, c.pointer.x + 5, 1e-6);
    EXPECT_NEAR(f.cursorCenter.y, c.pointer.y + 8, 1e-6);
    EXPECT_EQ(f.pressed, c.pressed);
    EXPECT_NEAR(f.switchOn, c.switchOn, 1e-6);
    EXPECT_NEAR(f.card, c.card, 1e-6);
    // The card grows as it fades in, from 0.94 hidden to full size when shown, so its scale
    // follows from the card value and needs no column.
    EXPECT_NEAR(f.cardScale, 0.94 + 0.06 * c.card, 1e-6);
    EXPECT_NEAR(f.approval, c.approval, 1e-6);
    EXPECT_NEAR(f.highlight, c.highlight, 1e-6);
  }
}

TEST(SetupArtTest, SettingsPictureInBetweenValuesAreSmoothRamps) {
  // Halfway through each fade the ramp is exactly one half.
  EXPECT_NEAR(settingsFrame(1.55, true).card, 0.5, 1e-9);
  EXPECT_NEAR(settingsFrame(2.675, true).switchOn, 0.5, 1e-9);
  // This is the switch turning off again, so the same 0.5 is met on the way down.
  EXPECT_NEAR(settingsFrame(7.4, true).switchOn, 0.5, 1e-9);
  EXPECT_NEAR(settingsFrame(4.475, false).approval, 0.5, 1e-9);
  EXPECT_NEAR(settingsFrame(1.05, false).highlight, 0.5, 1e-9);
  // Half shown gives 0.94 + 0.06 * 0.5 = 0.97.
  EXPECT_NEAR(settingsFrame(3.25, false).cardScale, 0.97, 1e-9);
  // A quarter into the list form's second leg.
  const auto f = settingsFrame(2.9 + 0.175, true);
  // The leg starts at 2.9 s and lasts 0.7 s, so 0.175 s in is a quarter of the time but only
  // 0.15625 of the distance.
  EXPECT_NEAR(f.pointer.x, Settings::toggle.x + smooth(0.25) * (Settings::done.x - Settings::toggle.x), 1e-9);
  EXPECT_NEAR(f.pointer.y, Settings::toggle.y + smooth(0.25) * (Settings::done.y - Settings::toggle.y), 1e-9);
}

TEST(SetupArtTest, MovePictureAtItsMarks) {
  struct Case {
    double t;
    // source is the opacity left to the original icon, which dims from 1 to 0.25 and later
    // recovers. The copy shrinks from 104 to 56 while its centre goes from (110, 90) to (290, 92),
    // so halfway it is 80 wide at (200, 91).
    double source, copySize, copyX, copyY, copyOpacity;
  } cases[] = {
      {0.2, 1, 104, 110, 90, 0},          // reduced motion: the icon alone
      {0.5, 1 - 0.75 * smooth(0.25), 104, 110, 90, 1},  // the copy lifts off over the dimming icon
      {0.6, 0.625, 104, 110, 90, 1},   // halfway dimmed, not yet moving
      {1.3, 0.25, 80, 200, 91, 1},        // halfway into the folder
      {2.4, 0.25, 56, 290, 92, 1 - smooth(0.8)},
      {2.5, 0.25, 56, 290, 92, 0},
      {2.9, 0.25 + 0.75 * 0.5, 56, 290, 92, 0},
      {3.5, 1, 56, 290, 92, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const MoveFrame f = moveFrame(c.t);
    EXPECT_NEAR(f.source, c.source, 1e-9);
    EXPECT_NEAR(f.copySize, c.copySize, 1e-9);
    EXPECT_NEAR(f.copyCenter.x, c.copyX, 1e-9);
    EXPECT_NEAR(f.copyCenter.y, c.copyY, 1e-9);
    EXPECT_NEAR(f.copyOpacity, c.copyOpacity, 1e-9);
  }
  // At 2.4 s the copy is faint but there.
  EXPECT_GT(moveFrame(2.4).copyOpacity, 0);
  // 1 - smooth(0.8) is 0.104, so these bounds hold the copy to faint but visible without relying
  // on the table's formula.
  EXPECT_LT(moveFrame(2.4).copyOpacity, 0.2);
}

TEST(SetupArtTest, ConfigurationPictureAtItsMarks) {
  struct Case {
    // The prompt dims as the card appears, as 1 - 0.6 * card: a full card leaves 0.4, a half card
    // 0.7. The ring has faded out before the card is checked at full strength.
    double t, ring, card, prompt;
  } cases[] = {
      {0, 0, 0, 1},  {0.8, 0.5, 0, 1}, {1.4, 1, 0, 1},   // the still frame: the ring at full strength
      {2.1, 0.5, 0, 1}, {2.2, 0, 0, 1}, {3.0, 0, 1, 0.4},  // the card fully shown, the prompt dimmed
      {4.6, 0, 0.5, 0.7}, {4.9, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.t);
    const ConfigFrame f = configFrame(c.t);
    EXPECT_NEAR(f.ring, c.ring, 1e-9);
    EXPECT_NEAR(f.card, c.card, 1e-9);
    EXPECT_NEAR(f.cardScale, 0.94 + 0.06 * c.card, 1e-9);
    EXPECT_NEAR(f.prompt, c.prompt, 1e-9);
  }
}

}  // namespace
}  // namespace setupArtTest
}  // namespace wren::ui::SetupArt
