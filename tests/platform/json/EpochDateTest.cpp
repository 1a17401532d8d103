#include "platform/json/EpochDate.h"

#include <gtest/gtest.h>

namespace wren {
namespace {

using namespace std::chrono;

TEST(EpochDate, BothEpochsFromOneInstant) {
  const system_clock::time_point t = system_clock::time_point{seconds{1781000000}} + milliseconds{250};
  EXPECT_EQ(UnixDate::from(t).seconds, 1781000000.25);
  EXPECT_EQ(ReferenceDate::from(t).seconds, 802692800.25);
  EXPECT_EQ(ReferenceDate::from(t).unixSeconds(), 1781000000.25);
  EXPECT_EQ(ReferenceDate::fromUnix(978307200).seconds, 0.0);
  EXPECT_EQ(ReferenceDate{0}.timePoint(), system_clock::time_point{seconds{978307200}});
  EXPECT_EQ(UnixDate::from(t).timePoint(), t);
  EXPECT_LT(ReferenceDate{1}, ReferenceDate{1.5});
}

}  // namespace
}  // namespace wren
