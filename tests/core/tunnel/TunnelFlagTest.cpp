#include "core/tunnel/TunnelFlag.h"

#include <gtest/gtest.h>

namespace wren {
namespace tunnelFlagTest {
namespace {

using namespace std::chrono_literals;

TEST(TunnelFlagTest, ChangeTimeMovesOnlyOnARealChange) {
  const Clock::WallTime t0{std::chrono::seconds(1767225600)};
  TunnelFlag flag;
  EXPECT_FALSE(flag.isUp());
  EXPECT_FALSE(flag.switchedRecently(t0));  // never changed
  flag.set(false, t0);
  EXPECT_FALSE(flag.switchedRecently(t0));  // the same value is no change

  flag.set(true, t0);
  flag.set(true, t0 + 4s);  // repeated: the change stays at t0
  EXPECT_TRUE(flag.isUp());
  struct Case {
    Clock::Duration at;
    bool recently;
  };
  const Case cases[] = {{-1s, false}, {0s, true}, {4999ms, true}, {5s, false}, {1h, false}};
  for (const auto& c : cases) EXPECT_EQ(flag.switchedRecently(t0 + c.at), c.recently) << c.at.count();
  EXPECT_TRUE(flag.switchedWithin(10s, t0 + 9s));
  EXPECT_FALSE(flag.switchedWithin(10s, t0 + 10s));
}

}  // namespace
}  // namespace tunnelFlagTest
}  // namespace wren
