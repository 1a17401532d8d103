#include <gtest/gtest.h>

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <memory>

#include "platform/async/TaskHandle.h"
#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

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

TEST_F(TaskHandleTest, EmptyHandle) {
  wren::TaskHandle<> none;
  EXPECT_TRUE(none.done());
  EXPECT_FALSE(none);
  none.cancel();
  EXPECT_THROW((void)none.join(), std::logic_error);
}

}  // namespace
