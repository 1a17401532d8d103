/*
 * Checks the conversion of fractional seconds to clock ticks through a table of inputs, then
 * drives an endless sleep on a virtual clock. Time there moves by explicit calls, so a century
 * passes without real waiting.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <cmath>
#include <limits>

#include "platform/async/Clock.h"
#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace clockTest {
namespace {

TEST(Clock, SecondsToDuration) {
  struct Case {
    double seconds;
    wren::Clock::Duration expected;
  };
  // Input with no usable length (negative, NaN) becomes zero, and input too large for the type
  // saturates at max() instead of wrapping. 1e-10 s is a tenth of a nanosecond and rounds to 0.
  const Case cases[] = {
      {2.5, 2500ms},
      {0.3, 300ms},  // 0.3 is just below 0.3 in binary: truncation would give 299999999 ns
      {15, 15s},
      {43200, 12h},
      {1e-10, 0ns},
      {0, 0ns},
      {-1, 0ns},
      {std::nan(""), 0ns},
      {std::numeric_limits<double>::infinity(), wren::Clock::Duration::max()},
      {1e300, wren::Clock::Duration::max()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wren::secondsToDuration(c.seconds), c.expected) << c.seconds;
  }
}

// A sleep for Duration::max() means "until cancelled", and neither it nor a long auto-advance may
// overflow the clock.
TEST(Clock, EndlessVirtualSleepWaitsUntilCancelled) {
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  auto start = clock.monoNow();
  asio::cancellation_signal cancel;
  bool ended = false;
  asio::co_spawn(ctx, clock.sleep(wren::Clock::Duration::max()),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr) { ended = true; }));
  clock.advance(24h * 365 * 100);
  EXPECT_FALSE(ended);
  EXPECT_EQ(clock.monoNow() - start, 24h * 365 * 100);
  // The condition can't come true, so this must give up and return false while the endless sleeper
  // stays parked.
  EXPECT_FALSE(clock.runUntil([] { return false; }, wren::Clock::Duration::max()));
  EXPECT_FALSE(ended);
  cancel.emit(asio::cancellation_type::terminal);
  clock.runUntilIdle();
  EXPECT_TRUE(ended);
}

}  // namespace
}  // namespace clockTest
