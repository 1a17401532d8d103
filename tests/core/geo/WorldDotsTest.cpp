/*
 * Tests the dotted world map: a JSON file of hexadecimal row bitmaps is decoded into dot centres
 * in a unit square, and latitude and longitude are projected into the same square. Files that
 * cannot be drawn yield no value, and an empty grid with fixed measures stands in. The last test
 * loads the shipped grid and looks for land and sea at known spots.
 */
#include "core/geo/WorldDots.h"

#include <gtest/gtest.h>

#include "core/CoreResources.h"

namespace wren {
namespace worldDotsTest {
namespace {

// Rows are passed as raw JSON, so a test can supply any list it likes.
std::string file(const std::string& rows, int cols = 8, double top = 10, double bottom = -10) {
  return R"({"latTop":)" + std::to_string(top) + R"(,"latBottom":)" + std::to_string(bottom) + R"(,"cols":)" +
         std::to_string(cols) + R"(,"rows":)" + rows + "}";
}

std::vector<int> columnsOfFirstRow(const WorldDots& g) {
  std::vector<int> cols;
  // Reverses x = (column + 0.5) / cols. The 0.001 keeps a result such as 2.9999999 from being cut
  // to 2.
  for (auto p : g.points) cols.push_back(static_cast<int>(p.x * g.cols - 0.5 + 0.001));
  return cols;
}

TEST(WorldDots, RowBitmapsBecomeDotCentres) {
  struct Case {
    const char* row;
    int cols;
    std::vector<int> columns;
  };
  // The lowest bit of the last digit is column 0, so a row reads from right to left: "10" is bit
  // 4, and "a5" = 1010 0101 sets 0, 2, 5 and 7. A character that is no hex digit sets nothing, and
  // bits beyond cols are dropped, as "FF" with 6 columns shows.
  const Case cases[] = {
      {"1", 8, {0}},          {"8", 8, {3}},    {"10", 8, {4}},  {"F", 8, {0, 1, 2, 3}},
      {"0", 8, {}},           {"", 8, {}},      {"g1", 8, {0}},  {"FF", 6, {0, 1, 2, 3, 4, 5}},
      {"a5", 8, {0, 2, 5, 7}}, {"A5", 8, {0, 2, 5, 7}},
  };
  for (const auto& c : cases) {
    auto g = WorldDots::decode(file(std::string("[\"") + c.row + "\"]", c.cols));
    ASSERT_TRUE(g) << c.row;
    EXPECT_EQ(columnsOfFirstRow(*g), c.columns) << c.row;
    for (auto p : g->points) EXPECT_DOUBLE_EQ(p.y, 0.5);
  }
}

TEST(WorldDots, RowsAreSpacedOverAllRowStringsTopFirst) {
  // Blank rows still take up height. The third string "2" is bit 1 in row 2 of 4, so x = 1.5 / 4 =
  // 0.375 and y = 2.5 / 4 = 0.625.
  auto g = WorldDots::decode(file(R"(["1", "", "2", "0"])", 4));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->rows, 4);
  ASSERT_EQ(g->points.size(), 2u);
  EXPECT_EQ(g->points[0], (UnitPoint{0.125, 0.125}));
  EXPECT_EQ(g->points[1], (UnitPoint{0.375, 0.625}));
  auto empty = WorldDots::decode(file("[]", 12));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->points.empty());
  // With no rows the aspect is worked out as if there were one, which avoids a division by zero.
  EXPECT_EQ(empty->aspect(), 12);
}

TEST(WorldDots, UndrawableOrMalformedFilesFallBack) {
  // The cases cover missing, mistyped and unterminated JSON as well as numbers out of range:
  // 99999999999 does not fit 32 bits, and 1e999 is beyond a double.
  const std::string bad[] = {
      R"({"latBottom":-10,"cols":8,"rows":[]})",
      R"({"latTop":10,"latBottom":-10,"cols":8,"rows":3})",
      R"({"latTop":10,"latBottom":-10,"cols":8,"rows":["1",2]})",
      R"({"latTop":"10","latBottom":-10,"cols":8,"rows":[]})",
      R"({"latTop":10,"latBottom":-10,"cols":8.5,"rows":[]})",
      R"({"latTop":10,"latBottom":-10,"cols":8,"rows":[])",
      file("[\"1\"]", 0),
      file("[\"1\"]", -4),
      R"({"latTop":10,"latBottom":-10,"cols":99999999999,"rows":[]})",
      file("[\"1\"]", 8, 10, 10),    // an empty band divides by zero
      file("[\"1\"]", 8, -10, 10),   // an inverted band turns the map upside down
      R"({"latTop":1e999,"latBottom":-10,"cols":8,"rows":["1"]})",
      "not json",
  };
  for (const auto& text : bad) EXPECT_FALSE(WorldDots::decode(text)) << text;
  EXPECT_FALSE(WorldDots::load("/nonexistent/world-dots.json"));
  // Unknown keys do no harm.
  auto extra = WorldDots::decode(R"({"latTop":10,"latBottom":-10,"cols":8,"rows":["1"],"note":"x"})");
  EXPECT_TRUE(extra);
}

TEST(WorldDots, FallbackGrid) {
  auto g = WorldDots::fallback();
  EXPECT_EQ(g.cols, 180);
  // 142 degrees of latitude over 71 rows and 360 of longitude over 180 columns both make two
  // degrees a cell.
  EXPECT_EQ(g.rows, 71);
  EXPECT_EQ(g.latTop, 84);
  EXPECT_EQ(g.latBottom, -58);
  EXPECT_TRUE(g.points.empty());
  EXPECT_NEAR(g.aspect(), 180.0 / 71, 1e-12);
}

TEST(WorldDots, Projection) {
  auto g = WorldDots::fallback();
  struct Case {
    double lat, lon, x, y;
  };
  // Latitudes outside the band are held at its edge, but longitude is not wrapped or held: 190
  // gives x = 370 / 360, beyond the square.
  const Case cases[] = {
      {84, -180, 0, 0}, {-58, 180, 1, 1}, {90, 0, 0.5, 0}, {-90, 0, 0.5, 1},
      {13, 0, 0.5, (84 - 13) / 142.0}, {0, 190, 370 / 360.0, 84 / 142.0},
  };
  for (const auto& c : cases) {
    auto p = g.project(c.lat, c.lon);
    EXPECT_NEAR(p.x, c.x, 1e-12) << c.lat << "," << c.lon;
    EXPECT_NEAR(p.y, c.y, 1e-12) << c.lat << "," << c.lon;
  }
}

TEST(WorldDots, ShippedGridDecodesWithLandWhereLandIs) {
  test::useSourceResources();
  const auto& g = WorldDots::shared();
  EXPECT_EQ(g.cols, 180);
  EXPECT_EQ(g.rows, 71);
  EXPECT_GT(g.points.size(), 1500u);
  // Looks for a dot within half a cell both ways, that is, in the cell the place falls in. The
  // small margin admits places on a cell's edge.
  auto dotNear = [&](double lat, double lon) {
    auto p = g.project(lat, lon);
    for (auto d : g.points)
      if (std::abs(d.x - p.x) <= 0.5 / g.cols + 1e-9 && std::abs(d.y - p.y) <= 0.5 / g.rows + 1e-9) return true;
    return false;
  };
  EXPECT_TRUE(dotNear(52.5, 13.4));    // Berlin
  EXPECT_TRUE(dotNear(-23.5, -46.6));  // São Paulo
  EXPECT_TRUE(dotNear(-25, 134));      // central Australia
  EXPECT_FALSE(dotNear(30, -40));      // mid-Atlantic
  EXPECT_FALSE(dotNear(0, -140));      // central Pacific
}

}  // namespace
}  // namespace worldDotsTest
}  // namespace wren
