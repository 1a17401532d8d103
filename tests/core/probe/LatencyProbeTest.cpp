/*
 * Checks how LatencyProbe::measure times connection attempts and settles on one result from a list
 * of candidates. The fixture's tests give it a ScriptedDialer, whose coroutine takes the next
 * scripted outcome and sleeps on the same VirtualClock that the environment was built with, so
 * measured times are exact and long waits cost nothing. The loopback test uses the system clock
 * and the probe's default dialing instead, for a refused connect and a silent one.
 */
#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <deque>
#include <map>

#include "core/probe/LatencyProbe.h"
#include "platform/async/SystemClock.h"
#include "platform/async/VirtualClock.h"
#include "support/LocalPeers.h"
#include "support/core/TestEnvironment.h"

namespace wren {
namespace latencyProbeTest {
namespace {

using namespace std::chrono_literals;
using Candidate = LatencySignal::Candidate;

// Connects that take scripted virtual times: each attempt on a host:port takes the next outcome.
struct ScriptedDialer {
  struct Outcome {
    std::chrono::microseconds after;
    bool ready;
  };
  Clock& clock;
  std::map<std::string, std::deque<Outcome>> script;
  std::vector<std::string> attempts;

  // The lambda captures this, so the dialer has to outlive every measurement that uses the
  // returned function.
  LatencyProbe::Dial dial() {
    return [this](const std::string& host, std::uint16_t port) -> boost::asio::awaitable<bool> {
      std::string key = host + ":" + std::to_string(port);
      // Noted before the sleep, so an attempt that the time-out cuts off is listed too.
      attempts.push_back(key);
      auto& queue = script[key];
      // With nothing left in the script the attempt takes an hour, far beyond the time-outs used
      // here, and so acts as a host that never answers.
      Outcome o = queue.empty() ? Outcome{std::chrono::hours(1), false} : queue.front();
      if (!queue.empty()) queue.pop_front();
      co_await clock.sleep(o.after);
      co_return o.ready;
    };
  }
};

class LatencyProbeTest : public ::testing::Test {
 protected:
  // Members are built in this order and each of the next three depends on an earlier one, so the
  // order must stay.
  boost::asio::io_context ctx;
  VirtualClock clock{ctx};
  test::TestEnvironment env{clock};
  ScriptedDialer dialer{clock, {}, {}};

  std::optional<std::int64_t> measure(std::vector<Candidate> c, int tries, double timeout = 3) {
    return clock.run(LatencyProbe::measure(env, std::move(c), tries, timeout, dialer.dial()));
  }
};

TEST_F(LatencyProbeTest, OneHostTimesRoundDownWithAFloorOfOne) {
  struct Case {
    std::chrono::microseconds after;
    std::int64_t ms;
  };
  // 2900us is cut to 2, and anything under a millisecond is raised to 1. The last case ends one
  // microsecond before the 3 s time-out and still counts.
  for (auto c : {Case{400us, 1}, Case{0us, 1}, Case{2900us, 2}, Case{3200us, 3}, Case{2999999us, 2999}}) {
    dialer.script["h:443"] = {{c.after, true}};
    auto ms = clock.run(LatencyProbe::measure(env, "h", 443, 1, 3, dialer.dial()));
    EXPECT_EQ(ms, c.ms) << c.after.count();
  }
}

TEST_F(LatencyProbeTest, CandidatesTableOfFloorsTriesAndFailures) {
  struct Case {
    const char* name;
    // A queue shorter than the number of tries makes the next attempt time out: b:8443 answers in
    // 9 ms, its second attempt hangs, and the 9 is kept.
    std::map<std::string, std::deque<ScriptedDialer::Outcome>> script;
    std::vector<Candidate> candidates;
    int tries;
    std::optional<std::int64_t> ms;
    std::vector<std::string> attempts;
  };
  // A candidate's result is its fastest time before the first failure, plus its addend: srv with
  // 5, 4 and 6 ms and addend 10 gives 14. The 3 ms threshold looks at the measured time alone, so
  // relay is passed over although 2 + 99 is large. In the second row the failure ends the
  // attempts, leaving 20 + 7 = 27. With addend -100, 40 ms would come to -60 and is raised to 1.
  const Case cases[] = {
      {"a local 2 ms answer is passed over",
       {{"relay:443", {{2ms, true}, {2ms, true}, {2ms, true}}},
        {"srv:443", {{5ms, true}, {4ms, true}, {6ms, true}}}},
       {{"relay", 443, 99}, {"srv", 443, 10}},
       3,
       14,
       {"relay:443", "relay:443", "relay:443", "srv:443", "srv:443", "srv:443"}},
      {"a failed second attempt keeps the first",
       {{"srv:443", {{20ms, true}, {1ms, false}, {1ms, true}}}},
       {{"srv", 443, 7}},
       3,
       27,
       {"srv:443", "srv:443"}},
      {"a failed first attempt leaves the candidate; a timed-out later one keeps the first",
       {{"a:443", {{1ms, false}, {9ms, true}}}, {"b:8443", {{9ms, true}}}},
       {{"a", 443, 0}, {"b", 8443, 0}},
       3,
       9,
       {"a:443", "b:8443", "b:8443"}},
      {"tries of zero or below make one attempt",
       {{"a:443", {{9ms, true}, {5ms, true}}}},
       {{"a", 443, 0}},
       -2,
       9,
       {"a:443"}},
      {"unusable candidates make no connection",
       {{"b:443", {{30ms, true}}}},
       {{"", 443, 0}, {"a", 0, 0}, {"a", 70000, 0}, {"b", 443, 0}},
       1,
       30,
       {"b:443"}},
      {"a host that never answers times out", {}, {{"a", 443, 0}}, 2, std::nullopt, {"a:443"}},
      {"the first answer of 3 ms or more wins; later candidates are not timed",
       {{"a:443", {{3ms, true}}}, {"b:443", {{1ms, true}}}},
       {{"a", 443, 0}, {"b", 443, 0}},
       1,
       3,
       {"a:443"}},
      {"a negative addend is kept but the result never drops below 1 ms",
       {{"a:443", {{40ms, true}}}},
       {{"a", 443, -100}},
       1,
       1,
       {"a:443"}},
      {"a huge addend saturates",
       {{"a:443", {{40ms, true}}}},
       {{"a", 443, INT64_MAX}},
       1,
       INT64_MAX,
       {"a:443"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    dialer.script = c.script;
    dialer.attempts.clear();
    // The clock runs on from row to row, so the time spent is taken as a difference.
    const auto start = clock.monoNow();
    EXPECT_EQ(measure(c.candidates, c.tries), c.ms);
    EXPECT_EQ(dialer.attempts, c.attempts);
    // Every attempt is bounded by the time-out (3 s here).
    EXPECT_LE(clock.monoNow() - start, 3s * static_cast<int>(c.attempts.size()));
  }
}

// Over real loopback only what needs no injected delay: a refused connect and a blackholed one.
TEST(LatencyProbeLoopbackTest, RefusedAndBlackholedGiveNothing) {
  boost::asio::io_context ctx;
  SystemClock clock;
  test::TestEnvironment env{clock};
  test::BlackholeListener hole;
  auto run = [&](std::vector<Candidate> c, double timeout) {
    // The outer optional tells whether the coroutine finished without an exception, the inner one
    // whether any candidate gave a time.
    std::optional<std::optional<std::int64_t>> out;
    boost::asio::co_spawn(ctx, LatencyProbe::measure(env, std::move(c), 3, timeout),
                          [&](std::exception_ptr e, std::optional<std::int64_t> ms) {
                            if (!e) out = ms;
                          });
    auto start = std::chrono::steady_clock::now();
    // A context that has run out of work stays stopped, so the second call would do nothing
    // without the restart. run_for returns once the work is done; the 5 s only limit a hang.
    ctx.restart();
    ctx.run_for(5s);
    return std::pair{out, std::chrono::steady_clock::now() - start};
  };
  auto [refused, refusedTook] = run({{"127.0.0.1", test::closedPort(), 0}}, 2);
  ASSERT_TRUE(refused);
  EXPECT_EQ(*refused, std::nullopt);
  EXPECT_LT(refusedTook, 1s);  // one attempt: a refusal ends the candidate at once

  auto [silent, silentTook] = run({{"127.0.0.1", hole.port(), 0}}, 0.2);
  ASSERT_TRUE(silent);
  EXPECT_EQ(*silent, std::nullopt);
  // The lower bound shows that the probe waited for its 0.2 s time-out instead of giving up early;
  // the upper one leaves room for a slow machine.
  EXPECT_GE(silentTook, 190ms);
  EXPECT_LT(silentTook, 2s);
}

}  // namespace
}  // namespace latencyProbeTest
}  // namespace wren
