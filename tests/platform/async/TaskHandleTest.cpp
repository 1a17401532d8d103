#include <gtest/gtest.h>

#include <boost/asio/async_result.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/blocking.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/require.hpp>
#include <boost/system/system_error.hpp>
#include <atomic>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <thread>

#include "platform/async/TaskHandle.h"
#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace taskHandleTest {
namespace {

struct Progress {
  bool ended = false;
  bool aborted = false;
};

asio::awaitable<int> work(wren::Clock& clock, wren::Clock::Duration takes, std::shared_ptr<Progress> p) {
  struct Guard {
    Progress& p;
    ~Guard() { p.ended = true; }
  } guard{*p};
  try {
    co_await clock.sleep(takes);
  } catch (const boost::system::system_error& e) {
    p->aborted = e.code() == asio::error::operation_aborted;
    throw;
  }
  co_return 42;
}

class TaskHandleTest : public ::testing::Test {
 protected:
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  wren::Clock::MonoTime start = clock.monoNow();
  std::shared_ptr<Progress> progress = std::make_shared<Progress>();
};

TEST_F(TaskHandleTest, JoinWithALimitTimesOutWithoutStoppingTheTask) {
  auto task = wren::TaskHandle<int>::spawn(ctx.get_executor(), work(clock, 10s, progress));
  EXPECT_THROW(clock.run(task.join(clock, 2s)), wren::TimeoutError);
  EXPECT_EQ(clock.monoNow() - start, 2s);
  EXPECT_FALSE(task.done());
  EXPECT_FALSE(progress->ended);
  // A later, longer join still gets the result.
  EXPECT_EQ(clock.run(task.join(clock, 1min)), 42);
  EXPECT_EQ(clock.monoNow() - start, 10s);
  EXPECT_TRUE(task.done());
}

TEST_F(TaskHandleTest, CancelEndsTheTaskAndJoinReportsIt) {
  auto task = wren::TaskHandle<int>::spawn(ctx.get_executor(), work(clock, 1h, progress));
  clock.advance(1s);
  task.cancel();
  try {
    clock.run(task.join());
    ADD_FAILURE() << "a cancelled task returned a result";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), asio::error::operation_aborted);
  }
  EXPECT_TRUE(progress->ended);
  EXPECT_TRUE(progress->aborted);
  EXPECT_EQ(clock.monoNow() - start, 1s);
}

TEST_F(TaskHandleTest, DroppingOrReplacingTheHandleCancelsTheTask) {
  auto second = std::make_shared<Progress>();
  {
    auto task = wren::TaskHandle<int>::spawn(ctx.get_executor(), work(clock, 1h, progress));
    clock.runUntilIdle();
    task = wren::TaskHandle<int>::spawn(ctx.get_executor(), work(clock, 1h, second));
    clock.runUntilIdle();
    EXPECT_TRUE(progress->aborted);
    EXPECT_FALSE(second->ended);
  }
  clock.runUntilIdle();
  EXPECT_TRUE(second->aborted);
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_EQ(clock.monoNow(), start);
}

TEST_F(TaskHandleTest, CancelBeforeTheTaskFirstRunsStillStopsIt) {
  auto task = wren::TaskHandle<int>::spawn(ctx.get_executor(), work(clock, 1h, progress));
  task.cancel();
  EXPECT_THROW(clock.run(task.join()), boost::system::system_error);
  EXPECT_TRUE(progress->ended);
}

// On an executor that never runs a handler inline (the UI's event loop), the cancellation reaches the
// coroutine through one more queued step that points into the task's signal. A task whose waiting
// operation was dropped (its handler destroyed, not called) holds no reference of its own any more:
// the handle is dropped, a cancellation runs, and the task must stay until that step has run.
TEST(TaskHandleNeverInline, CancellationOfATaskWhoseWaitWasDroppedTouchesNothingFreed) {
  asio::io_context ctx;
  asio::any_io_executor never = asio::require(ctx.get_executor(), asio::execution::blocking.never);
  std::shared_ptr<void> parked;
  auto waitForever = [&parked]() -> asio::awaitable<void> {
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [&parked](auto handler) {
          parked = std::make_shared<decltype(handler)>(std::move(handler));
        },
        asio::use_awaitable);
  };
  for (const int cancels : {1, 2}) {
    SCOPED_TRACE(testing::Message() << cancels << " cancellations");
    {
      auto task = wren::TaskHandle<>::spawn(never, waitForever());
      ctx.restart();
      ctx.poll();
      ASSERT_TRUE(parked) << "the task waits";
      parked.reset();
      for (int n = 1; n < cancels; ++n) task.cancel();
    }
    ctx.restart();
    ASSERT_NO_THROW(ctx.poll());
  }
}

TEST_F(TaskHandleTest, EmptyHandle) {
  wren::TaskHandle<> none;
  EXPECT_TRUE(none.done());
  EXPECT_FALSE(none);
  none.cancel();
  EXPECT_THROW((void)none.join(), std::logic_error);
}

}  // namespace

namespace {

// The caller's cancellation arrives from outside while the work is queued but has not taken its first
// step (on the caller's own context, or on another); the contexts then run. The work must end
// cancelled, the caller with `operation_aborted`, and nothing may escape either context (nor touch a
// freed signal).
TEST(RunOn, CallerCancelledBeforeTheWorkStartsEndsBothCleanly) {
  for (const bool oneContext : {true, false}) {
  for (const int callerSteps : {1, 2, 3}) {
    SCOPED_TRACE(testing::Message() << (oneContext ? "one context, " : "two contexts, ") << callerSteps << " steps");
    asio::io_context callerContext;
    asio::io_context otherContext;
    asio::io_context& workContext = oneContext ? callerContext : otherContext;
    wren::VirtualClock clock(workContext);
    auto progress = std::make_shared<Progress>();
    auto callerEnd = std::make_shared<std::exception_ptr>();
    auto callerEnded = std::make_shared<bool>(false);
    asio::cancellation_signal cancel;
    auto caller = [](asio::any_io_executor other, wren::Clock& clock,
                     std::shared_ptr<Progress> p) -> asio::awaitable<int> {
      co_return co_await wren::runOn(other, work(clock, 1h, p));
    };
    asio::co_spawn(callerContext, caller(workContext.get_executor(), clock, progress),
                   asio::bind_cancellation_slot(cancel.slot(), [callerEnd, callerEnded](std::exception_ptr e, int) {
                     *callerEnd = e;
                     *callerEnded = true;
                   }));
    for (int n = 0; n < callerSteps; ++n) callerContext.poll_one();
    cancel.emit(asio::cancellation_type::terminal);
    for (int round = 0; round < 100 && !(*callerEnded && progress->ended); ++round) {
      ASSERT_NO_THROW(callerContext.poll());
      ASSERT_NO_THROW(otherContext.poll());
    }
    ASSERT_TRUE(*callerEnded);
    ASSERT_TRUE(*callerEnd);
    try {
      std::rethrow_exception(*callerEnd);
    } catch (const boost::system::system_error& e) {
      EXPECT_EQ(e.code(), asio::error::operation_aborted);
    }
    EXPECT_TRUE(progress->ended) << "the work ended, cancelled, on its own context";
  }
  }
}

}  // namespace

namespace {

// Work on a context with two threads, the caller cancelled right after it queued the work: the
// cancellation and the work's first step may run on the two threads at once. Repeated, so a race
// between them shows (under the thread sanitizer at once).
TEST(RunOn, CallerCancelledWhileTheWorkStartsOnAnotherThreadPool) {
  asio::io_context pool;
  auto guard = asio::make_work_guard(pool);
  std::thread a([&] { pool.run(); });
  std::thread b([&] { pool.run(); });
  for (int round = 0; round < 200; ++round) {
    asio::io_context callerContext;
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto code = std::make_shared<boost::system::error_code>();
    asio::cancellation_signal cancel;
    auto caller = [](asio::any_io_executor other) -> asio::awaitable<void> {
      co_await wren::runOn(other, []() -> asio::awaitable<void> {
        asio::steady_timer t(co_await asio::this_coro::executor, std::chrono::hours(1));
        co_await t.async_wait(asio::use_awaitable);
      }());
    };
    asio::co_spawn(callerContext, caller(pool.get_executor()),
                   asio::bind_cancellation_slot(cancel.slot(), [ended, code](std::exception_ptr e) {
                     try {
                       if (e) std::rethrow_exception(e);
                     } catch (const boost::system::system_error& error) {
                       *code = error.code();
                     }
                     *ended = true;
                   }));
    callerContext.poll_one();
    cancel.emit(asio::cancellation_type::terminal);
    for (int step = 0; step < 2000 && !*ended; ++step) {
      callerContext.run_one_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(*ended) << "round " << round;
    EXPECT_EQ(*code, asio::error::operation_aborted);
  }
  guard.reset();
  pool.stop();
  a.join();
  b.join();
}

}  // namespace
}  // namespace taskHandleTest
