/*
 * Checks how a latency in milliseconds, or the lack of one, becomes a grade and a number of bars.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/probe/LatencyGrade.h"

namespace wren {
namespace latencyGradeTest {
namespace {

TEST(LatencyGradeTest, GradesAndBarsAtEveryBoundary) {
  struct Case {
    std::optional<std::int64_t> ms;
    LatencyGrade::Value grade;
    int bars;
  };
  // A limit belongs to the worse grade: 79 is good, 80 is fair, 160 is poor. Negative times still
  // grade as good; a missing one is unknown.
  const Case cases[] = {
      {-5, LatencyGrade::good, 3},
      {std::numeric_limits<std::int64_t>::min(), LatencyGrade::good, 3},
      {0, LatencyGrade::good, 3},
      {79, LatencyGrade::good, 3},
      {80, LatencyGrade::fair, 2},
      {159, LatencyGrade::fair, 2},
      {160, LatencyGrade::poor, 1},
      {std::numeric_limits<std::int64_t>::max(), LatencyGrade::poor, 1},
      {std::nullopt, LatencyGrade::unknown, 0},
  };
  for (const auto& c : cases) {
    LatencyGrade g(c.ms);
    // The -1 only labels the missing value in a failure message.
    EXPECT_EQ(g, c.grade) << (c.ms ? *c.ms : -1);
    EXPECT_EQ(g.bars(), c.bars) << (c.ms ? *c.ms : -1);
  }
}

}  // namespace
}  // namespace latencyGradeTest
}  // namespace wren
