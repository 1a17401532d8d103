/*
 * Checks the icon set and the bird outline. Each icon has three layers of SVG path text, which
 * must parse to the end and stay on the drawing area, and icons are told apart by name alone,
 * since some share a drawing. The outline must fit any rectangle centred, at one scale for both
 * axes.
 */
#include "core/icons/Ph.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "core/icons/SvgPathText.h"
#include "core/icons/WrenShape.h"

namespace wren {
namespace phTest {
namespace {

TEST(Ph, EveryIconsPathDataParsesToItsEnd) {
  auto all = Ph::all();
  // The count is fixed, so a new icon needs a change here.
  ASSERT_EQ(all.size(), 60u);
  std::unordered_set<std::string_view> keys;
  for (const Ph* ph : all) {
    // Names must be unique because equality and hashing look at nothing else.
    EXPECT_TRUE(keys.insert(ph->name).second) << ph->name;
    for (auto layer : {ph->line, ph->soft, ph->fill}) {
      ASSERT_FALSE(layer.empty()) << ph->name;
      EXPECT_EQ(layer.front(), 'M') << ph->name;
      auto r = SvgPathText::parse(layer);
      EXPECT_TRUE(r.complete) << ph->name;
      EXPECT_GT(r.path.elements.size(), 1u) << ph->name;
      for (const auto& e : r.path.elements)
        for (const auto& p : e.p) {
          // The drawing area runs from 0 to 256; one unit of overshoot is allowed.
          EXPECT_TRUE(p.x >= -1 && p.x <= 257 && p.y >= -1 && p.y <= 257) << ph->name;
        }
    }
  }
}

TEST(Ph, EqualityAndHashByKeyOnly) {
  EXPECT_FALSE(Ph::rotate == Ph::autoConnect);
  EXPECT_EQ(Ph::rotate.line, Ph::autoConnect.line);
  std::unordered_set<Ph> set{Ph::rotate, Ph::autoConnect};
  EXPECT_EQ(set.size(), 2u);
  // Empty layers with a known name still equal the real icon, and equal icons must hash alike for
  // unordered_set to work.
  Ph bare{"CARET", "", "", ""};
  EXPECT_EQ(bare, Ph::caret);
  EXPECT_EQ(std::hash<Ph>{}(bare), std::hash<Ph>{}(Ph::caret));
}

TEST(Ph, SharedDrawingsAreIdenticalWithinTheirPairs) {
  // Icons that stand for two things keep one drawing; a change to either must be made to both.
  const std::pair<const Ph*, const Ph*> pairs[] = {
      {&Ph::rotate, &Ph::autoConnect}, {&Ph::power, &Ph::killSwitch}, {&Ph::batteryRow, &Ph::battery},
      {&Ph::radar, &Ph::monitor},      {&Ph::key, &Ph::password},     {&Ph::wifiRow, &Ph::wifi},
      {&Ph::gear, &Ph::tabSettings},   {&Ph::search, &Ph::leakCheck},
  };
  for (auto [a, b] : pairs) {
    EXPECT_EQ(a->line, b->line) << a->name;
    EXPECT_EQ(a->soft, b->soft) << a->name;
    EXPECT_EQ(a->fill, b->fill) << a->name;
  }
  EXPECT_NE(Ph::lock.line, Ph::shield.line);
}

struct Box {
  // Starts inside out, so the first point sets all four sides.
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
};
Box bounds(const SvgPath& p) {
  Box b;
  for (const auto& e : p.elements) {
    // A close has no point of its own and must not stretch the box. Reading only p[0] suffices for
    // an outline of straight lines.
    if (e.op == SvgPath::Op::close) continue;
    b.minX = std::min(b.minX, e.p[0].x), b.maxX = std::max(b.maxX, e.p[0].x);
    b.minY = std::min(b.minY, e.p[0].y), b.maxY = std::max(b.maxY, e.p[0].y);
  }
  return b;
}

TEST(WrenShape, FitsCentredAndUndistorted) {
  struct Case {
    double x, y, w, h, minX, maxX, minY, maxY;
  };
  // The outline measures 44 by 34.96, and the smaller of the two ratios is its scale. For 24 by 24
  // that is the width, 24 / 44 = 0.545 against 0.686; for 18 by 13 it is the height, 0.372 against
  // 0.409.
  const double s24 = 24.0 / 44, sBar = 13 / 34.96, s52 = 41 / 34.96;
  const Case cases[] = {
      {0, 0, 24, 24, 0, 24, 12 - 17.48 * s24, 12 + 17.48 * s24},
      {1, 1.5, 18, 13, 10 - 22 * sBar, 10 + 22 * sBar, 1.5, 14.5},
      {0, 0, 52, 41, 26 - 22 * s52, 26 + 22 * s52, 0, 41},
      {5, 5, 0, 10, 5, 5, 10, 10},  // empty rectangle: every corner at its centre
  };
  for (const auto& c : cases) {
    auto p = WrenShape::path(c.x, c.y, c.w, c.h);
    ASSERT_EQ(p.elements.front().op, SvgPath::Op::move);
    ASSERT_EQ(p.elements.back().op, SvgPath::Op::close);
    auto b = bounds(p);
    EXPECT_NEAR(b.minX, c.minX, 1e-9);
    EXPECT_NEAR(b.maxX, c.maxX, 1e-9);
    EXPECT_NEAR(b.minY, c.minY, 1e-9);
    EXPECT_NEAR(b.maxY, c.maxY, 1e-9);
  }
  // A tolerance of 0 asks for equality: one element for each corner, plus the close.
  EXPECT_NEAR(WrenShape::path(0, 0, 24, 24).elements.size(), WrenShape::corners().size() + 1, 0);
  EXPECT_NEAR(24 * 34.96 / 44, 19.07, 0.005);
}

}  // namespace
}  // namespace phTest
}  // namespace wren
