/*
 * Checks three small design rules: the page width for a window width, the switch for quiet mode,
 * and the colour names used in that mode.
 */
#include "core/design/Metric.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/design/Quiet.h"

namespace wren {
namespace metricTest {
namespace {

TEST(Metric, PageWidthRule) {
  // The width less 16, held between 0 and 820: 500 gives 484, 836 is the first to reach 820, and
  // 10 gives 0 instead of -6. NaN gives 0 and infinity the upper limit.
  const std::pair<double, double> cases[] = {{0, 0}, {10, 0}, {16, 0}, {500, 484}, {836, 820}, {2000, 820},
                                             {-50, 0}, {std::numeric_limits<double>::quiet_NaN(), 0},
                                             {std::numeric_limits<double>::infinity(), 820}};
  for (auto [w, expected] : cases) EXPECT_EQ(Metric::pageWidth(w), expected) << w;
}

TEST(Quiet, LaunchArgumentOrInfoTextTurnsItOn) {
  using Args = std::vector<std::string>;
  struct Case {
    Args args;
    std::optional<std::string> info;
    bool on;
  };
  // Either input is enough, but each must match exactly: "--quiet=1" and a lower-case "yes" leave
  // it off.
  const Case cases[] = {
      {{"wren", "--quiet"}, std::nullopt, true},
      {{"wren", "--other", "--quiet", "x"}, std::nullopt, true},
      {{"wren", "--quiet=1"}, std::nullopt, false},
      {{"wren", "-quiet"}, std::nullopt, false},
      {{"wren"}, std::string("YES"), true},
      {{"wren"}, std::string("yes"), false},
      {{"wren"}, std::nullopt, false},  // missing key, or a Boolean true
  };
  for (const auto& c : cases) EXPECT_EQ(Quiet::decide(c.args, c.info), c.on);
}

TEST(Quiet, ColourNamesOfTheQuietPalette) {
  EXPECT_EQ(Quiet::colourName("base", true), "quietBase");
  EXPECT_EQ(Quiet::colourName("textDim", true), "quietTextDim");
  EXPECT_EQ(Quiet::colourName("textDim", false), "textDim");
  EXPECT_FALSE(NewLook::on);
}

}  // namespace
}  // namespace metricTest
}  // namespace wren
