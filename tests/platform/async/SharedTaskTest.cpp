/*
 * Shares one run of a five-second job among several waiters and checks who is affected when
 * somebody gives up, the job fails or the handles go away. Counters outside the coroutine record
 * its starts, ends and cancellation, while waiter records collect what came back. The virtual
 * clock fixes the moment of each step.
 */
#include <gtest/gtest.h>

#include <array>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <memory>
#include <optional>
#include <string>

#include "platform/async/SharedTask.h"
#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace sharedTaskTest {
namespace {

// Held through a shared pointer, so the counts can still be read after the coroutine's frame is
// gone.
struct Runs {
  int started = 0;
  int ended = 0;
  bool aborted = false;
};

asio::awaitable<std::string> fetch(wren::Clock& clock, std::shared_ptr<Runs> runs, bool fails) {
  ++runs->started;
  // Counts the end on success, error and cancellation alike. The reference stays valid because the
  // coroutine's parameters outlive its locals.
  struct Guard {
    Runs& r;
    ~Guard() { ++r.ended; }
  } guard{*runs};
  try {
    co_await clock.sleep(5s);
  } catch (const boost::system::system_error& e) {
    runs->aborted = e.code() == asio::error::operation_aborted;
    throw;
  }
  if (fails) throw std::runtime_error("refused");
  co_return "token";
}

// The completion handler keeps a reference to this record, so it must stay in place until the wait
// has ended.
struct Waiter {
  asio::cancellation_signal cancel;
  bool ended = false;
  std::optional<std::string> value;
  std::exception_ptr error;
};

class SharedTaskTest : public ::testing::Test {
 protected:
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  std::shared_ptr<Runs> runs = std::make_shared<Runs>();

  void await(wren::SharedTask<std::string> task, Waiter& w) {
    asio::co_spawn(ctx, task.wait(),
                   asio::bind_cancellation_slot(w.cancel.slot(), [&w](std::exception_ptr e, std::string v) {
                     w.ended = true;
                     w.error = e;
                     // On an error the string is merely a default one, so the value stays unset.
                     if (!e) w.value = v;
                   }));
  }
};

TEST_F(SharedTaskTest, OneWaiterGivingUpStopsOnlyItsOwnWait) {
  auto task = wren::SharedTask<std::string>::spawn(ctx.get_executor(), fetch(clock, runs, false));
  std::array<Waiter, 3> waiters;
  for (auto& w : waiters) await(task, w);
  clock.advance(1s);
  waiters[1].cancel.emit(asio::cancellation_type::terminal);
  clock.runUntilIdle();
  EXPECT_TRUE(waiters[1].ended);
  EXPECT_TRUE(waiters[1].error);
  EXPECT_FALSE(waiters[0].ended);
  EXPECT_FALSE(task.done());

  // Together with the first second this makes 5s, exactly when the job's sleep ends.
  clock.advance(4s);
  EXPECT_EQ(waiters[0].value, "token");
  EXPECT_EQ(waiters[2].value, "token");
  EXPECT_FALSE(runs->aborted);
  EXPECT_EQ(runs->started, 1);
  // A latecomer gets the same result without starting the work again.
  EXPECT_EQ(clock.run(task.wait()), "token");
  EXPECT_EQ(runs->started, 1);
}

TEST_F(SharedTaskTest, EveryWaiterSeesTheError) {
  auto task = wren::SharedTask<std::string>::spawn(ctx.get_executor(), fetch(clock, runs, true));
  std::array<Waiter, 2> waiters;
  for (auto& w : waiters) await(task, w);
  clock.advance(5s);
  for (auto& w : waiters) {
    ASSERT_TRUE(w.error);
    EXPECT_THROW(std::rethrow_exception(w.error), std::runtime_error);
  }
}

TEST_F(SharedTaskTest, WorkStopsWhenCancelledOrWhenTheLastHandleGoes) {
  for (bool explicitCancel : {true, false}) {
    SCOPED_TRACE(explicitCancel ? "cancel()" : "last handle dropped");
    // Fresh counters for each round; the fixture's would carry the first round's abort into the
    // second.
    auto r = std::make_shared<Runs>();
    {
      auto task = wren::SharedTask<std::string>::spawn(ctx.get_executor(), fetch(clock, r, false));
      // Cancelling through the copy shows that the handles control the same job. In the other
      // round both handles must go before it stops.
      auto copy = task;
      clock.advance(1s);
      if (explicitCancel) copy.cancel();
      clock.runUntilIdle();
      // While handles exist, only the explicit cancel may have stopped the job; in the second
      // round it's still asleep here.
      EXPECT_EQ(r->aborted, explicitCancel);
    }
    // Dropping the handles requests the stop; the queued work has to run before the coroutine has
    // unwound.
    clock.runUntilIdle();
    EXPECT_TRUE(r->aborted);
    EXPECT_EQ(r->ended, 1);
  }
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

}  // namespace
}  // namespace sharedTaskTest
