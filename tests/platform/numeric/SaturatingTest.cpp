/*
 * Checks, from one table of operand pairs, that 64-bit signed addition and subtraction stop at the
 * largest or smallest value instead of wrapping.
 */
#include <gtest/gtest.h>

#include "platform/numeric/Saturating.h"

namespace wren {
namespace saturatingTest {
namespace {

constexpr auto top = std::numeric_limits<std::int64_t>::max();
constexpr auto bottom = std::numeric_limits<std::int64_t>::min();

TEST(SaturatingTest, StopsAtTheEndsOfTheRange) {
  struct Case {
    std::int64_t a, b, sum, difference;
  };
  // Negating bottom overflows, so subtraction cannot simply add the negated operand: 0 - bottom is
  // one past top and stops there, while -1 - bottom is exactly top.
  const Case cases[] = {
      {2, 3, 5, -1},
      {top, 1, top, top - 1},
      {top, -1, top - 1, top},
      {bottom, -1, bottom, bottom + 1},
      {bottom, 1, bottom + 1, bottom},
      {0, bottom, bottom, top},
      {-1, bottom, bottom, top},
      {top, top, top, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(saturating::add(c.a, c.b), c.sum) << c.a << " + " << c.b;
    EXPECT_EQ(saturating::sub(c.a, c.b), c.difference) << c.a << " - " << c.b;
  }
}

}  // namespace
}  // namespace saturatingTest
}  // namespace wren
