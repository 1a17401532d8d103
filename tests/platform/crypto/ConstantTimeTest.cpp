/*
 * Checks the results of constantTimeEqual, not its timing.
 */
#include "platform/crypto/ConstantTime.h"

#include <gtest/gtest.h>

namespace wren {
namespace constantTimeTest {
namespace {

TEST(ConstantTime, ComparesContentAndLength) {
  const Bytes a{1, 2, 3, 4};
  struct Case {
    Bytes other;
    bool equal;
  };
  // Differences at the last and first byte, a shorter prefix, a longer input with a trailing zero,
  // and empty input.
  const Case cases[] = {
      {{1, 2, 3, 4}, true}, {{1, 2, 3, 5}, false}, {{0, 2, 3, 4}, false},
      {{1, 2, 3}, false},   {{1, 2, 3, 4, 0}, false}, {{}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(constantTimeEqual(a, c.other), c.equal);
  EXPECT_TRUE(constantTimeEqual({}, {}));
}

}  // namespace
}  // namespace constantTimeTest
}  // namespace wren
