/*
 * Runs sets of timed coroutines against each other on a virtual clock and checks which outcome the
 * caller receives, when it arrives and what became of the losers. The coroutines write their
 * cancellation and their end to a shared log, and the racing caller adds its own line after them.
 * The order of lines therefore proves that no branch outlives the race. Further tests cover an
 * empty race, cancellation from outside and operations without a result.
 */
#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>
#include <string>
#include <vector>

#include "platform/async/Race.h"
#include "platform/async/VirtualClock.h"

namespace asio = boost::asio;
using namespace std::chrono_literals;

namespace raceTest {
namespace {

struct Branch {
  std::string name;
  wren::Clock::Duration takes;
  bool fails;
};

struct Log {
  std::vector<std::string> lines;
};

// Logs from the destructor, so a return, a failure and a cancellation all leave the line. The log
// is held by reference and must outlive the coroutine.
struct Ended {
  Log& log;
  std::string name;
  ~Ended() { log.lines.push_back(name + " ended"); }
};

// The branch is taken by value because the coroutine starts later, when a temporary passed by the
// caller is already gone.
asio::awaitable<std::string> attempt(wren::Clock& clock, Branch b, Log& log) {
  Ended ended{log, b.name};
  try {
    co_await clock.sleep(b.takes);
  } catch (const boost::system::system_error& e) {
    // Written before the rethrow unwinds the frame, so "cancelled" precedes "ended" in the log.
    if (e.code() == asio::error::operation_aborted) log.lines.push_back(b.name + " cancelled");
    throw;
  }
  if (b.fails) throw std::runtime_error(b.name + " failed");
  co_return b.name;
}

struct Case {
  const char* name;
  std::vector<Branch> branches;
  std::string answer;  // empty: the race fails
  std::string error;
  wren::Clock::Duration endsAt;
  std::vector<std::string> cancelled;
};

// The last failure is the latest in time, not in the list: a fails at 1s, c at 2s and b at 4s, so
// "b failed" comes out at 4s although c is listed after b.
const std::vector<Case> cases{
    {"fast answer wins, slow branch cancelled", {{"a", 5s, false}, {"b", 1h, false}}, "a", "", 5s, {"b"}},
    {"early failure is not an answer", {{"a", 1s, true}, {"b", 3s, false}}, "b", "", 3s, {}},
    {"all fail: the last failure is rethrown",
     {{"a", 1s, true}, {"b", 4s, true}, {"c", 2s, true}},
     "",
     "b failed",
     4s,
     {}},
    {"equal times: the first registered wins", {{"a", 2s, false}, {"b", 2s, false}}, "a", "", 2s, {}},
    {"one branch", {{"a", 12h, false}}, "a", "", 12h, {}},
};

TEST(RaceTest, Table) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context ctx;
    wren::VirtualClock clock{ctx};
    auto start = clock.monoNow();
    Log log;
    std::string answer, error;
    auto run = [&]() -> asio::awaitable<void> {
      std::vector<asio::awaitable<std::string>> ops;
      // Calling the coroutine doesn't start it; its sleep begins once the race runs it.
      for (const auto& b : c.branches) ops.push_back(attempt(clock, b, log));
      try {
        answer = co_await wren::race(std::move(ops));
      } catch (const std::runtime_error& e) {
        error = e.what();
      }
      log.lines.push_back("race returned");
    };
    clock.run(run());
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(clock.monoNow() - start, c.endsAt);
    // Every branch ended (the losers after being cancelled) before the race returned.
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines.back(), "race returned");
    for (const auto& b : c.branches) {
      EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), b.name + " ended"), log.lines.end()) << b.name;
    }
    for (const auto& name : c.cancelled) {
      EXPECT_NE(std::find(log.lines.begin(), log.lines.end(), name + " cancelled"), log.lines.end()) << name;
    }
    // A loser's sleep must leave no timer behind, such as the 1h one of the first case.
    EXPECT_EQ(clock.pendingTimers(), 0u);
  }
}

TEST(RaceTest, EmptyRaceIsRefused) {
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  EXPECT_THROW(clock.run(wren::race(std::vector<asio::awaitable<int>>{})), std::invalid_argument);
}

TEST(RaceTest, CancellingTheCallerCancelsAndEndsEveryBranch) {
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  Log log;
  std::vector<asio::awaitable<std::string>> ops;
  ops.push_back(attempt(clock, {"a", 1h, false}, log));
  ops.push_back(attempt(clock, {"b", 2h, false}, log));
  asio::cancellation_signal cancel;
  std::exception_ptr error;
  asio::co_spawn(
      ctx, wren::race(std::move(ops)),
      asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, std::string) { error = e; }));
  // Lets both branches reach their sleeps, so the cancellation meets waiting operations; one
  // minute is short of either end.
  clock.advance(1min);
  cancel.emit(asio::cancellation_type::terminal);
  clock.runUntilIdle();
  ASSERT_TRUE(error);
  EXPECT_THROW(std::rethrow_exception(error), boost::system::system_error);
  // The exact order matters: branches are cancelled in the order they were added, and each unwinds
  // before the next one's lines.
  EXPECT_EQ(log.lines, (std::vector<std::string>{"a cancelled", "a ended", "b cancelled", "b ended"}));
  EXPECT_EQ(clock.pendingTimers(), 0u);
}

TEST(RaceTest, VoidOperations) {
  asio::io_context ctx;
  wren::VirtualClock clock{ctx};
  auto start = clock.monoNow();
  std::vector<asio::awaitable<void>> ops;
  ops.push_back(clock.sleep(3s));
  ops.push_back(clock.sleep(1s));
  // The shorter sleep wins although it was added second, so the clock stops at 1s, not 3s.
  clock.run(wren::race(std::move(ops)));
  EXPECT_EQ(clock.monoNow() - start, 1s);
}

}  // namespace
}  // namespace raceTest
