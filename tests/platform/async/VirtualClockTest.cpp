/*
 * Checks that wren::VirtualClock lets hours of sleep pass in almost no real time, in a fixed
 * order. The fixture owns an io_context and a clock built on it; spawn() queues a sleeper
 * coroutine that appends a Wake after each of its sleeps. Those coroutines move only while a call
 * such as advance() or runUntilIdle() drives the clock, after which the tests compare the wakes,
 * the elapsed virtual time and the timers still pending.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <string>
#include <vector>

#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace virtualClockTest {
namespace {

struct Wake {
  std::string name;
  wren::Clock::Duration at;
  bool operator==(const Wake&) const = default;
};

class VirtualClockTest : public ::testing::Test {
 protected:
  asio::io_context ctx;
  // Declared between ctx and start because members are initialised in this order: the clock needs
  // the context, and start reads the clock.
  wren::VirtualClock clock{ctx};
  wren::Clock::MonoTime start = clock.monoNow();
  std::vector<Wake> wakes;

  // Arguments are taken by value since the coroutine first runs after spawn() has returned, when
  // references to its arguments would dangle.
  asio::awaitable<void> sleeper(std::string name, std::vector<wren::Clock::Duration> delays) {
    for (auto d : delays) {
      co_await clock.sleep(d);
      wakes.push_back({name, clock.monoNow() - start});
    }
  }
  void spawn(std::string name, std::vector<wren::Clock::Duration> delays) {
    // A sleeper's error is rethrown from the completion handler, so it comes out of whatever call
    // is running ctx.
    asio::co_spawn(ctx, sleeper(std::move(name), std::move(delays)), [](std::exception_ptr e) {
      if (e) std::rethrow_exception(e);
    });
  }
};

TEST_F(VirtualClockTest, TwelveHourSleepEndsAtOnceInVirtualTime) {
  auto wallStart = clock.wallNow();
  auto realStart = std::chrono::steady_clock::now();
  clock.run([](wren::Clock& c) -> asio::awaitable<void> { co_await c.sleep(12h); }(clock));
  EXPECT_EQ(clock.monoNow() - start, 12h);
  EXPECT_EQ(clock.wallNow() - wallStart, 12h);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, 5s);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(VirtualClockTest, StartsAtAFixedWallTime) {
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(clock.wallNow().time_since_epoch()).count(),
            1767225600);
}

TEST_F(VirtualClockTest, TimersFireInDeadlineOrderAndEqualDeadlinesInRegistrationOrder) {
  spawn("c", {30s});
  spawn("a", {10s});
  spawn("tie1", {20s});
  spawn("b", {5s, 5s});  // its second timer starts at 5 s, still due at 10 s, after "a"
  spawn("tie2", {20s});
  spawn("late", {1h});
  clock.advance(30s);
  std::vector<Wake> expected{{"b", 5s}, {"a", 10s}, {"b", 10s}, {"tie1", 20s}, {"tie2", 20s}, {"c", 30s}};
  EXPECT_EQ(wakes, expected);
  EXPECT_EQ(clock.monoNow() - start, 30s);
  EXPECT_EQ(clock.pendingTimers(), 1u);
  EXPECT_EQ(clock.nextDeadline(), start + 1h);
}

TEST_F(VirtualClockTest, AdvanceStopsShortOfLaterTimersAndKeepsTheRemainder) {
  spawn("a", {10s});
  clock.advance(9s);
  EXPECT_TRUE(wakes.empty());
  // The first call left the timer due at 10 s, so 9 s + 1 s reaches it; a sleep counted anew would
  // not end before 19 s.
  clock.advance(1s);
  EXPECT_EQ(wakes, (std::vector<Wake>{{"a", 10s}}));
}

TEST_F(VirtualClockTest, ZeroAndNegativeSleepsCompleteWithoutTime) {
  spawn("zero", {0s});
  spawn("negative", {-5s});
  clock.runUntilIdle();
  EXPECT_EQ(wakes, (std::vector<Wake>{{"zero", 0s}, {"negative", 0s}}));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST_F(VirtualClockTest, CancelledSleepThrowsAbortedAndLeavesNoTimer) {
  asio::cancellation_signal cancel;
  std::exception_ptr error;
  bool finished = false;
  asio::co_spawn(ctx, clock.sleep(1h), asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) {
                   finished = true;
                   error = e;
                 }));
  // Lets the sleep start and register its timer, so that the signal finds a waiting operation to
  // cancel.
  clock.advance(1min);
  ASSERT_EQ(clock.pendingTimers(), 1u);
  cancel.emit(asio::cancellation_type::terminal);
  // Delivers the abort to the handler. Elapsed time stays at 1 min because the cancelled timer no
  // longer draws the clock on to 1 h.
  clock.runUntilIdle();
  ASSERT_TRUE(finished);
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), asio::error::operation_aborted);
  }
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_EQ(clock.monoNow() - start, 1min);
}

TEST_F(VirtualClockTest, AutoAdvanceStopsAtALimitForEndlessLoops) {
  int ticks = 0;
  auto loop = [](wren::Clock& c, int& n) -> asio::awaitable<void> {
    for (;;) {
      co_await c.sleep(20s);
      ++n;
    }
  };
  asio::co_spawn(ctx, loop(clock, ticks), asio::detached);
  EXPECT_FALSE(clock.runUntilQuiet(10min));
  // 10 min / 20 s = 30, so the tick due exactly at the limit still counts. The loop then sleeps
  // again, hence the false result above.
  EXPECT_EQ(ticks, 30);
  // Three more ticks bring the clock from 10 min to 33 * 20 s = 11 min.
  EXPECT_TRUE(clock.runUntil([&] { return ticks == 33; }));
  EXPECT_EQ(clock.monoNow() - start, 11min);
}

TEST_F(VirtualClockTest, RunReturnsTheResultOrReportsAnOperationThatOutlivesTheLimit) {
  auto slow = [](wren::Clock& c, wren::Clock::Duration d) -> asio::awaitable<int> {
    co_await c.sleep(d);
    co_return 7;
  };
  EXPECT_EQ(clock.run(slow(clock, 3h)), 7);
  EXPECT_THROW(clock.run(slow(clock, 3h), 1h), std::runtime_error);
}

TEST_F(VirtualClockTest, RunRethrowsTheOperationsError) {
  auto failing = [](wren::Clock& c) -> asio::awaitable<void> {
    co_await c.sleep(1s);
    throw std::invalid_argument("bad");
  };
  EXPECT_THROW(clock.run(failing(clock)), std::invalid_argument);
}

}  // namespace
}  // namespace virtualClockTest
