#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/error.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/system/system_error.hpp>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/async/SystemClock.h"
#include "platform/async/TaskSet.h"
#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace taskSetTest {
namespace {

// What background tasks share with their owner: never the owner itself.
struct Shared {
  std::vector<std::string> log;
};

asio::awaitable<void> background(wren::Clock& clock, std::shared_ptr<Shared> shared, std::string name,
                                 wren::Clock::Duration takes) {
  struct Guard {
    std::shared_ptr<Shared> s;
    std::string name;
    ~Guard() { s->log.push_back(name + " ended"); }
  } guard{shared, name};
  try {
    co_await clock.sleep(takes);
  } catch (const boost::system::system_error& e) {
    if (e.code() == asio::error::operation_aborted) shared->log.push_back(name + " cancelled");
    throw;
  }
  shared->log.push_back(name + " done");
}

class TaskSetTest : public ::testing::Test {
 protected:
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  wren::Clock::MonoTime start = clock.monoNow();
  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

TEST_F(TaskSetTest, DestructionCancelsAndEndsEveryTask) {
  {
    wren::TaskSet set(ctx.get_executor());
    set.spawn(background(clock, shared, "a", 1h));
    set.spawn(background(clock, shared, "b", 12h));
    clock.advance(1s);
    EXPECT_EQ(set.size(), 2u);
  }
  clock.runUntilIdle();
  EXPECT_EQ(shared->log, (std::vector<std::string>{"a cancelled", "a ended", "b cancelled", "b ended"}));
  EXPECT_EQ(clock.pendingTimers(), 0u);
  EXPECT_EQ(clock.monoNow() - start, 1s);
}

TEST_F(TaskSetTest, StopReturnsOnlyAfterEveryTaskEndedAndRefusesNewOnes) {
  wren::TaskSet set(ctx.get_executor());
  set.spawn(background(clock, shared, "a", 1h));
  set.spawn(background(clock, shared, "quick", 1s));
  clock.advance(2s);
  EXPECT_EQ(set.size(), 1u);  // the finished task left the set by itself
  auto owner = [&]() -> asio::awaitable<void> {
    co_await set.stop();
    shared->log.push_back("stopped");
  };
  clock.run(owner());
  EXPECT_EQ(shared->log,
            (std::vector<std::string>{"quick done", "quick ended", "a cancelled", "a ended", "stopped"}));
  EXPECT_FALSE(set.spawn(background(clock, shared, "late", 1s)));
  clock.runUntilQuiet();
  EXPECT_EQ(shared->log.back(), "stopped");
  EXPECT_EQ(set.size(), 0u);
}

TEST_F(TaskSetTest, FailingTaskLeavesTheSetAndReachesTheReportSink) {
  std::vector<std::string> reported;
  wren::TaskSet set(ctx.get_executor(), [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      reported.push_back(x.what());
    }
  });
  set.spawn([](wren::Clock& c) -> asio::awaitable<void> {
    co_await c.sleep(1s);
    throw std::runtime_error("report refused");
  }(clock));
  set.spawn(background(clock, shared, "cancelled", 1h));
  clock.advance(1s);
  EXPECT_EQ(set.size(), 1u);
  clock.run(set.stop());
  EXPECT_EQ(set.size(), 0u);
  // The failure is reported; a cancellation is no failure.
  EXPECT_EQ(reported, std::vector<std::string>{"report refused"});
}

TEST_F(TaskSetTest, CancelAllKeepsTheSetOpen) {
  wren::TaskSet set(ctx.get_executor());
  set.spawn(background(clock, shared, "a", 1h));
  clock.runUntilIdle();
  set.cancelAll();
  clock.runUntilIdle();
  EXPECT_EQ(set.size(), 0u);
  EXPECT_TRUE(set.spawn(background(clock, shared, "b", 1s)));
  clock.advance(1s);
  EXPECT_EQ(shared->log.back(), "b ended");
}

// The owner's thread is not the tasks' thread: tasks run on a strand of a two-thread pool (as the
// network context's actors do) while the set is stopped from the test's own thread.
TEST(TaskSetThreads, StopFromAnotherThreadCancelsTasksOnAPoolStrand) {
  asio::io_context pool;
  auto guard = asio::make_work_guard(pool);
  std::thread t1([&] { pool.run(); }), t2([&] { pool.run(); });
  wren::SystemClock clock;
  auto strand = asio::make_strand(pool);
  auto ended = std::make_shared<std::atomic<int>>(0);
  constexpr int tasks = 20;
  {
    wren::TaskSet set(strand);
    for (int i = 0; i < tasks; ++i) {
      set.spawn([](wren::Clock& c, std::shared_ptr<std::atomic<int>> n) -> asio::awaitable<void> {
        struct Guard {
          std::atomic<int>& n;
          ~Guard() { ++n; }
        } g{*n};
        co_await c.sleep(std::chrono::hours(1));
      }(clock, ended));
    }
    auto stopped = asio::co_spawn(pool, set.stop(), asio::use_future);
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    stopped.get();
    EXPECT_EQ(ended->load(), tasks);
    EXPECT_EQ(set.size(), 0u);
  }
  guard.reset();
  t1.join();
  t2.join();
}

// Tasks spawned straight on a multi-threaded executor (no strand of the caller's): the set runs each
// on a strand of its own, so cancellation from another thread never races the task.
TEST(TaskSetThreads, TasksOnAPlainPoolExecutorCancelSafely) {
  asio::io_context pool;
  auto guard = asio::make_work_guard(pool);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { pool.run(); });
  wren::SystemClock clock;
  auto ended = std::make_shared<std::atomic<int>>(0);
  constexpr int tasks = 200;
  {
    wren::TaskSet set(pool.get_executor());
    for (int i = 0; i < tasks; ++i) {
      set.spawn([](wren::Clock& c, std::shared_ptr<std::atomic<int>> n) -> asio::awaitable<void> {
        struct Guard {
          std::atomic<int>& n;
          ~Guard() { ++n; }
        } g{*n};
        for (;;) co_await c.sleep(std::chrono::microseconds(50));
      }(clock, ended));
      if (i % 50 == 49) set.cancelAll();
    }
    auto stopped = asio::co_spawn(pool, set.stop(), asio::use_future);
    ASSERT_EQ(stopped.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    stopped.get();
    EXPECT_EQ(ended->load(), tasks);
  }
  guard.reset();
  for (auto& t : threads) t.join();
}

}  // namespace

namespace {

// Ends at once after cancelling the set it runs in (a task that stops its own group, say a quit
// started from inside one of them), or after throwing.
asio::awaitable<void> cancelsItsOwnSet(wren::TaskSet& set, bool alsoThrows) {
  set.cancelAll();
  if (alsoThrows) throw std::runtime_error("after the cancel");
  co_return;
}

}  // namespace

// A task cancelled from inside itself before it ever waited ends like any other cancelled task: its
// end is reported to the set, and nothing is thrown out of the executor that runs it.
TEST(TaskSetSelfCancel, ATaskThatCancelsItselfBeforeItsFirstWaitEndsQuietly) {
  for (bool alsoThrows : {false, true}) {
    SCOPED_TRACE(alsoThrows ? "throws" : "returns");
    asio::io_context ctx;
    std::vector<std::exception_ptr> reported;
    wren::TaskSet set(ctx.get_executor(), [&](std::exception_ptr e) { reported.push_back(e); });
    set.spawn(cancelsItsOwnSet(set, alsoThrows));
    EXPECT_NO_THROW(ctx.run());
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(reported.size(), alsoThrows ? 1u : 0u);
  }
}
}  // namespace taskSetTest
