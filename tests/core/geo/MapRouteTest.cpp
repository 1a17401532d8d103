/*
 * Checks the quadratic curve drawn between two map points: its control point, ends and middle.
 */
#include "core/geo/MapRoute.h"

#include <gtest/gtest.h>

namespace wren {
namespace mapRouteTest {
namespace {

TEST(MapRoute, ControlBowsUpByAThirdOfTheDistanceAndCurveMeetsItsEnds) {
  const UnitPoint a{0.2, 0.5}, b{0.6, 0.8};
  const UnitPoint c = MapRoute::control(a, b);
  EXPECT_DOUBLE_EQ(c.x, 0.4);
  // Distance is 0.5 (legs 0.4 and 0.3), so y is 0.65 - 0.16 = 0.49; smaller y is higher.
  EXPECT_DOUBLE_EQ(c.y, 0.65 - 0.32 * 0.5);
  EXPECT_EQ(MapRoute::point(a, c, b, 0), a);
  EXPECT_EQ(MapRoute::point(a, c, b, 1), b);
  const UnitPoint mid = MapRoute::point(a, c, b, 0.5);
  EXPECT_DOUBLE_EQ(mid.x, 0.25 * a.x + 0.5 * c.x + 0.25 * b.x);
  EXPECT_DOUBLE_EQ(mid.y, 0.25 * a.y + 0.5 * c.y + 0.25 * b.y);
  EXPECT_EQ(MapRoute::control(a, a), a);
}

}  // namespace
}  // namespace mapRouteTest
}  // namespace wren
