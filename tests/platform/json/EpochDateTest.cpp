/*
 * Converts instants between the system clock and two date types that store seconds as a double,
 * one counted from the Unix epoch and one from 978307200 s later. The first test follows one
 * instant through both types and back. The second feeds in doubles from ordinary to infinite and
 * expects an empty optional for those outside the clock's range.
 */
#include "platform/json/EpochDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wren {
namespace epochDateTest {
namespace {

using namespace std::chrono;

TEST(EpochDate, BothEpochsFromOneInstant) {
  // A quarter second is exact in binary, so the doubles can be compared for equality:
  // 1781000000.25 - 978307200 = 802692800.25.
  const system_clock::time_point t = system_clock::time_point{seconds{1781000000}} + milliseconds{250};
  EXPECT_EQ(UnixDate::from(t).seconds, 1781000000.25);
  EXPECT_EQ(ReferenceDate::from(t).seconds, 802692800.25);
  EXPECT_EQ(ReferenceDate::from(t).unixSeconds(), 1781000000.25);
  EXPECT_EQ(ReferenceDate::fromUnix(978307200).seconds, 0.0);
  EXPECT_EQ(ReferenceDate{0}.timePoint(), system_clock::time_point{seconds{978307200}});
  EXPECT_EQ(UnixDate::from(t).timePoint(), t);
  EXPECT_LT(ReferenceDate{1}, ReferenceDate{1.5});
}

// Dates from outside may be anything a double holds: what the clock cannot hold is nothing, never a
// wrapped or undefined conversion.
TEST(EpochDate, ConversionRefusesWhatTheClockCannotHold) {
  const double inf = std::numeric_limits<double>::infinity();
  // The clock's last whole second. The cases stay a second or two away from it on either side,
  // clear of rounding at the edge.
  const double limit = static_cast<double>(duration_cast<seconds>(system_clock::duration::max()).count());
  struct Case {
    double unix;
    bool held;
  };
  const Case cases[] = {
      {0, true},           {-1.5, true},         {4102444800.25, true},  // 2100
      {limit - 2, true},   {-(limit - 2), true}, {limit + 1, false},
      {-(limit + 1), false}, {9.3e9, false},    {9.3e18, false},
      {1e300, false},      {-1e300, false},      {inf, false},
      {-inf, false},       {std::nan(""), false},
  };
  for (const auto& c : cases) EXPECT_EQ(unixTimePoint(c.unix).has_value(), c.held) << c.unix;
  EXPECT_EQ(unixTimePoint(-1.5), system_clock::time_point{} - milliseconds{1500});
  // The stored value, 9.3e9 - 978307200 = 8321692800, is below the limit by itself; the refusal
  // comes from the Unix time it stands for.
  EXPECT_EQ(ReferenceDate::fromUnix(9.3e9).timePoint(), std::nullopt);
  EXPECT_EQ(UnixDate{1e300}.timePoint(), std::nullopt);
}

}  // namespace
}  // namespace epochDateTest
}  // namespace wren
