/*
 * Checks the time limit that wren::within and wren::withinOrNothing put on an awaited operation. A
 * shared table pairs an operation's length and ending with a limit; both functions go through it,
 * the first reporting failures by exception and the second by an empty result. The operation
 * records in a Trace whether it was aborted and cleaned up, which shows that a time-out is
 * reported only after the operation has ended. Separate tests cover cancelled callers and a real
 * clock.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <string>

#include "platform/async/SystemClock.h"
#include "platform/async/TaskSet.h"
#include "platform/async/VirtualClock.h"
#include "platform/async/Within.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace withinTest {
namespace {

// What the guarded operation saw and did, recorded by its own cleanup.
struct Trace {
  bool cleanedUp = false;
  bool sawAbort = false;
};

// The destructor sets the flag on each way out of the operation, by return or by exception, so the
// Trace must outlive the coroutine.
struct Cleanup {
  Trace& t;
  ~Cleanup() { t.cleanedUp = true; }
};

enum class Ending { value, ownError };

asio::awaitable<std::string> operation(wren::Clock& clock, wren::Clock::Duration takes, Ending ending,
                                       Trace& trace) {
  Cleanup cleanup{trace};
  try {
    co_await clock.sleep(takes);
  } catch (const boost::system::system_error& e) {
    trace.sawAbort = e.code() == asio::error::operation_aborted;
    // Rethrown so that the cancellation reaches the guard; swallowing it would let the code go on
    // to its normal ending below.
    throw;
  }
  if (ending == Ending::ownError) throw std::invalid_argument("refused");
  co_return "answer";
}

enum class Expect { answer, timeout, ownError };

struct Case {
  const char* name;
  wren::Clock::Duration takes;
  wren::Clock::Duration limit;
  Ending ending;
  Expect expect;
  // Virtual time at which the wait ends: in each row the smaller of takes and limit, such as
  // min(20 s, 10 s) = 10 s.
  wren::Clock::Duration endsAt;
};

const Case cases[] = {
    {"answers before the limit", 5s, 10s, Ending::value, Expect::answer, 5s},
    {"times out at the limit", 20s, 10s, Ending::value, Expect::timeout, 10s},
    {"own error passes through", 3s, 10s, Ending::ownError, Expect::ownError, 3s},
    {"zero limit times out a waiting operation", 1s, 0s, Ending::value, Expect::timeout, 0s},
    {"a twelve-hour limit is waited out in virtual time", 13h, 12h, Ending::value, Expect::timeout, 12h},
};

TEST(WithinTest, Table) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context ctx;
    wren::VirtualClock clock{ctx};
    auto start = clock.monoNow();
    Trace trace;
    Expect got{};
    std::string answer;
    // The captures live in the closure and not in the coroutine frame, so guarded has to stay
    // alive until clock.run() returns.
    auto guarded = [&]() -> asio::awaitable<void> {
      try {
        answer = co_await wren::within(clock, c.limit, operation(clock, c.takes, c.ending, trace));
        got = Expect::answer;
      } catch (const wren::TimeoutError&) {
        got = Expect::timeout;
        // The operation was cancelled and had ended before the time-out was reported.
        EXPECT_TRUE(trace.cleanedUp);
        // Holds for the zero limit too: the operation is started and reaches its sleep even when
        // it is given no time.
        EXPECT_TRUE(trace.sawAbort);
      } catch (const std::invalid_argument&) {
        got = Expect::ownError;
      }
    };
    clock.run(guarded());
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(clock.monoNow() - start, c.endsAt);
    EXPECT_TRUE(trace.cleanedUp);
    // got starts as Expect::answer, the enum's zero value, so the text is what proves that a value
    // came back.
    if (c.expect == Expect::answer) {
      EXPECT_EQ(answer, "answer");
    }
    // Whichever side ends first, the other's timer must be gone: after the answer at 5 s nothing
    // may still wait for 10 s.
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
}

// The form that never throws: an operation that fails ends the wait at once, not at the limit.
TEST(WithinTest, OrNothingGivesTheValueOrNothingWhenItEnds) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context ctx;
    wren::VirtualClock clock{ctx};
    auto start = clock.monoNow();
    Trace trace;
    // The outer optional tells whether the wait came back at all, the inner one whether it brought
    // a value.
    std::optional<std::optional<std::string>> got;
    auto guarded = [&]() -> asio::awaitable<void> {
      got = co_await wren::withinOrNothing(clock, c.limit, operation(clock, c.takes, c.ending, trace));
    };
    clock.run(guarded());
    ASSERT_TRUE(got);
    // A time-out and the operation's own error both give nullopt. The end time tells them apart:
    // the error row ends at 3 s, not at its 10 s limit.
    EXPECT_EQ(*got, c.expect == Expect::answer ? std::optional<std::string>("answer") : std::nullopt);
    EXPECT_EQ(clock.monoNow() - start, c.endsAt);
    EXPECT_TRUE(trace.cleanedUp);
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
}

TEST(WithinTest, CancellingTheCallerIsNotATimeout) {
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  Trace trace;
  asio::cancellation_signal cancel;
  std::exception_ptr error;
  asio::co_spawn(
      ctx, wren::within(clock, 1h, operation(clock, 2h, Ending::value, trace)),
      asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, std::string) { error = e; }));
  // After 1 min both the 1 h limit and the 2 h sleep are still running, so only the cancellation
  // can end the wait.
  clock.advance(1min);
  cancel.emit(asio::cancellation_type::terminal);
  clock.runUntilIdle();
  ASSERT_TRUE(error);
  try {
    std::rethrow_exception(error);
  } catch (const wren::TimeoutError&) {
    ADD_FAILURE() << "a cancelled caller was told the operation timed out";
  } catch (const boost::system::system_error& e) {
    EXPECT_EQ(e.code(), asio::error::operation_aborted);
  }
  EXPECT_TRUE(trace.cleanedUp);
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(WithinTest, SystemClockCancelsARealTimerOnTimeOut) {
  asio::io_context ctx;
  wren::SystemClock clock;
  Trace trace;
  bool timedOut = false;
  auto realStart = std::chrono::steady_clock::now();
  asio::co_spawn(ctx, wren::within(clock, 10ms, operation(clock, 1h, Ending::value, trace)),
                 [&](std::exception_ptr e, std::string) {
                   try {
                     if (e) std::rethrow_exception(e);
                   } catch (const wren::TimeoutError&) {
                     timedOut = true;
                   }
                 });
  // run() returns once no work is left, so a one-hour timer left uncancelled would hold it here
  // far past the 30 s bound.
  ctx.run();
  auto took = std::chrono::steady_clock::now() - realStart;
  EXPECT_TRUE(timedOut);
  EXPECT_TRUE(trace.sawAbort);
  EXPECT_GE(took, 10ms);
  EXPECT_LT(took, 30s);
}


// An operation that, before it ever waits, makes its caller's task be cancelled (its result reaches a
// view that restarts the task, say) ends the bounded wait like any other cancellation: nothing is
// thrown out of the executor.
TEST(WithinSelfCancel, AnOperationThatCancelsItsCallerBeforeItsFirstWaitEndsQuietly) {
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  int reported = 0;
  wren::TaskSet set(ctx.get_executor(), [&](std::exception_ptr) { ++reported; });
  auto cancelsCaller = [](wren::TaskSet& s) -> asio::awaitable<void> {
    s.cancelAll();
    co_return;
  };
  // The clock and op are parameters, not captures, because the temporary closure dies with this
  // statement. Creating op does not start it: cancelAll() runs only when within() awaits it, from
  // inside the task being cancelled.
  set.spawn([](wren::Clock& c, asio::awaitable<void> op) -> asio::awaitable<void> {
    co_await wren::within(c, std::chrono::seconds(5), std::move(op));
  }(clock, cancelsCaller(set)));
  EXPECT_NO_THROW(ctx.run());
  EXPECT_EQ(set.size(), 0u);
}

}  // namespace
}  // namespace withinTest
