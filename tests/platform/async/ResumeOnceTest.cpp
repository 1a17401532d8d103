#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <thread>
#include <vector>

#include "platform/async/ResumeOnce.h"
#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace resumeOnceTest {
namespace {

// Two threads try to resume the same boxes at the same moment, as a connection's state callback and
// its deadline do; exactly one wins each box and the waiter sees the winner's value.
TEST(ResumeOnceTest, ResumedFromTwoThreadsExactlyOnce) {
  constexpr int boxes = 200;
  std::vector<wren::ResumeOnce<int>> box(boxes);
  std::vector<int> got(boxes, -1);
  std::vector<int> winner(boxes, -1);
  asio::io_context ctx;
  for (int i = 0; i < boxes; ++i) {
    asio::co_spawn(ctx, box[i].wait(), [&got, i](std::exception_ptr e, int v) {
      if (!e) got[i] = v;
    });
  }
  // Park every waiter before the resumers start, so both paths (parked and already set) are real.
  ctx.poll();
  std::barrier sync(2);
  auto resumer = [&](int who) {
    sync.arrive_and_wait();
    for (int i = 0; i < boxes; ++i) {
      if (box[i].resume(who)) {
        // Only one thread may ever see true for a box.
        int expected = -1;
        EXPECT_TRUE(std::atomic_ref<int>(winner[i]).compare_exchange_strong(expected, who));
      }
    }
  };
  std::thread t1(resumer, 1), t2(resumer, 2);
  // The waiters count as work, so run() returns only once every box has been resumed and awaited.
  ctx.restart();
  ctx.run();
  t1.join();
  t2.join();
  for (int i = 0; i < boxes; ++i) {
    ASSERT_NE(winner[i], -1) << i;
    EXPECT_EQ(got[i], winner[i]) << i;
    EXPECT_FALSE(box[i].resume(3));
  }
}

TEST(ResumeOnceTest, FirstOutcomeWinsWhetherValueOrError) {
  struct Case {
    const char* name;
    bool failFirst;
  };
  for (auto c : {Case{"value first", false}, Case{"error first", true}}) {
    SCOPED_TRACE(c.name);
    asio::io_context ctx;
    wren::VirtualClock clock{ctx};
    wren::ResumeOnce<std::string> box;
    if (c.failFirst) {
      EXPECT_TRUE(box.fail(std::make_exception_ptr(std::runtime_error("refused"))));
      EXPECT_FALSE(box.resume("late"));
    } else {
      EXPECT_TRUE(box.resume("first"));
      EXPECT_FALSE(box.fail(std::make_exception_ptr(std::runtime_error("late"))));
    }
    EXPECT_TRUE(box.isDone());
    // Resumed before anyone waited: the wait completes at once.
    if (c.failFirst) {
      EXPECT_THROW(clock.run(box.wait()), std::runtime_error);
    } else {
      EXPECT_EQ(clock.run(box.wait()), "first");
    }
  }
}

TEST(ResumeOnceTest, CancelledWaitEndsAloneAndLateResumeIsHarmless) {
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  wren::ResumeOnce<> box;
  asio::cancellation_signal cancel;
  std::exception_ptr error;
  bool ended = false;
  asio::co_spawn(ctx, box.wait(), asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e) {
                   ended = true;
                   error = e;
                 }));
  clock.runUntilIdle();
  EXPECT_FALSE(ended);
  cancel.emit(asio::cancellation_type::terminal);
  clock.runUntilIdle();
  ASSERT_TRUE(ended);
  try {
    std::rethrow_exception(error);
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), asio::error::operation_aborted);
  }
  EXPECT_TRUE(box.resume());
  clock.runUntilIdle();
}

}  // namespace
}  // namespace resumeOnceTest
