/*
 * Runs whole exchanges against scripted relays: a request is sealed, posted to several relays, and
 * the answer is fetched from whichever has it. Sealing runs on a real thread, everything after it
 * in virtual time, so start times and durations can be compared exactly. The relays log each fetch
 * and count the open ones, which lets tests check order, limits and cleanup. The expected pattern
 * is to fetch at once from a remembered or accepting relay, and to ask the others on ticks 2.5
 * seconds apart.
 */
#include "core/nostr/NostrExchange.h"

#include <gtest/gtest.h>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <map>
#include <thread>

#include "core/nostr/InboxFailure.h"
#include "platform/async/VirtualClock.h"

namespace wren {
namespace nostrExchangeTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// How one scripted relay behaves.
struct RelayScript {
  bool accepts = true;
  // Delay before the relay acknowledges or refuses the event, which lets a fetch start ahead of
  // the acknowledgement.
  Clock::Duration postTakes = 0s;
  std::optional<Clock::Duration> answersAfter;  ///< none: a fetch sees nothing for `emptyFetch`
  Clock::Duration emptyFetch = 1s;
};

// Relays in virtual time: they record when each fetch starts and how many are open at once.
class ScriptedRelays final : public NostrExchange::Relays {
 public:
  ScriptedRelays(Clock& clock, std::map<std::string, RelayScript> scripts)
      : clock_(clock), scripts_(std::move(scripts)), start_(clock.monoNow()) {}

  asio::awaitable<bool> post(std::string host, std::shared_ptr<const NostrInbox::Pending>) override {
    // Counted before the wait, so a post that is cancelled midway still shows.
    ++posts;
    const RelayScript s = scripts_.at(host);
    co_await clock_.sleep(s.postTakes);
    co_return s.accepts;
  }

  asio::awaitable<std::optional<NostrInbox::Answer>> fetch(std::string host,
                                                           std::shared_ptr<const NostrInbox::Pending>) override {
    // Times are kept relative to the construction of the relays, so tests can compare plain
    // offsets such as 2.5 s.
    fetches.emplace_back(host, clock_.monoNow() - start_);
    ++open;
    mostOpen = std::max(mostOpen, open);
    // The destructor lowers the count however the coroutine ends, including when cancellation
    // interrupts a sleep. A count of zero therefore means no fetch is left running.
    struct Closed {
      int& n;
      ~Closed() { --n; }
    } closed{open};
    const RelayScript s = scripts_.at(host);
    if (s.answersAfter) {
      co_await clock_.sleep(*s.answersAfter);
      // The relay's own name is the body, so the result tells which relay answered.
      co_return NostrInbox::Answer{200, toBytes(host)};
    }
    co_await clock_.sleep(s.emptyFetch);
    co_return std::nullopt;
  }

  std::vector<std::pair<std::string, Clock::Duration>> fetches;
  int posts = 0, open = 0, mostOpen = 0;

 private:
  Clock& clock_;
  std::map<std::string, RelayScript> scripts_;
  Clock::MonoTime start_;
};

struct Outcome {
  std::string result;  ///< the answer's body, or the failure
  Clock::Duration took{};
};

NostrExchange::Options fastSeal() {
  NostrExchange::Options o;
  // Four bits of work take about 16 tries on average, so sealing hardly slows the tests.
  o.seal.powBits = 4;
  return o;
}

// Runs one exchange to its end: real time while the seal's own thread works, virtual time after.
Outcome run(asio::io_context& ctx, VirtualClock& clock, ScriptedRelays& relays, NostrExchange::BestRelay& best,
            std::vector<std::string> hosts, Clock::Duration wait = 60s, NostrExchange::Options options = fastSeal(),
            NostrInbox::Request request = {"POST", "/v1/devices", {}, std::nullopt},
            asio::cancellation_signal* cancel = nullptr, Clock::Duration cancelAfter = 0s) {
  std::optional<Outcome> outcome;
  const auto start = clock.monoNow();
  // Turns either ending into text: the answer's body, or the failure's name. The time taken is
  // virtual, so real time spent sealing does not count.
  auto done = [&](std::exception_ptr e, NostrInbox::Answer a) {
    Outcome o;
    o.took = clock.monoNow() - start;
    if (!e) {
      o.result = asString(a.body);
    } else {
      try {
        // The helper handles inbox failures only. Any other exception passes through it to the
        // handler below and gets its own prefix.
        o.result = test::inboxFailureOf([&] { std::rethrow_exception(e); });
      } catch (const std::exception& other) {
        o.result = std::string("other: ") + other.what();
      }
    }
    outcome = o;
  };
  auto op = NostrExchange::exchange(clock, relays, best, request, std::nullopt, std::move(hosts), wait, options);
  if (cancel) {
    asio::co_spawn(ctx, std::move(op), asio::bind_cancellation_slot(cancel->slot(), done));
  } else {
    asio::co_spawn(ctx, std::move(op), done);
  }
  // The seal works on a thread of its own: let it finish in real time (bounded) before time moves.
  for (int i = 0; i < 20000 && !outcome && clock.pendingTimers() == 0; ++i) {
    // poll leaves the context stopped once it runs out of work, and without a restart later calls
    // would do nothing.
    ctx.restart();
    ctx.poll();
    if (!outcome && clock.pendingTimers() == 0) std::this_thread::sleep_for(1ms);
  }
  if (cancel) {
    // Virtual time moves at most this far before the signal is sent, so the cancellation falls at
    // a known moment.
    clock.runUntil([&] { return outcome.has_value(); }, cancelAfter);
    cancel->emit(asio::cancellation_type::terminal);
  }
  clock.runUntil([&] { return outcome.has_value(); });
  EXPECT_TRUE(outcome) << "the exchange ended";
  return outcome.value_or(Outcome{"did not end", {}});
}

std::vector<std::string> hostsOf(const ScriptedRelays& relays) {
  std::vector<std::string> out;
  for (const auto& f : relays.fetches) out.push_back(f.first);
  return out;
}

struct NostrExchangeTest : ::testing::Test {
  asio::io_context ctx;
  VirtualClock clock{ctx};
  NostrExchange::BestRelay best;
};

TEST_F(NostrExchangeTest, AnswerFromAnAcceptingRelayIsRememberedAsBest) {
  // r1 accepts without delay, so its fetch starts at 0 s and the answer arrives at 2 s.
  ScriptedRelays relays(clock, {{"r1", {.accepts = true, .answersAfter = 2s}}, {"r2", {.accepts = false}}});
  const Outcome o = run(ctx, clock, relays, best, {"r1", "r2"});
  EXPECT_EQ(o.result, "r1");
  EXPECT_EQ(o.took, 2s) << "fetched as soon as the event was accepted";
  EXPECT_EQ(best.host(), "r1");
  EXPECT_EQ(relays.posts, 2);
  EXPECT_EQ(relays.open, 0) << "every fetch ended with the exchange";
}

TEST_F(NostrExchangeTest, RememberedBestIsAskedBeforeAnyAcknowledgement) {
  struct Case {
    const char* best;
    Clock::Duration firstFetch;
  };
  // Both relays need 3 s to acknowledge. r2 is remembered and gets asked at 0 s; a remembered host
  // that is not in the list does not count, so the first fetch waits for the 2.5 s tick.
  for (const Case c : {Case{"r2", 0s}, Case{"elsewhere", 2500ms}}) {  // else the first tick asks
    best.remember(c.best);
    ScriptedRelays relays(clock, {{"r1", {.postTakes = 3s, .answersAfter = 1s}},
                                  {"r2", {.postTakes = 3s, .answersAfter = 1s}}});
    run(ctx, clock, relays, best, {"r1", "r2"});
    ASSERT_FALSE(relays.fetches.empty());
    EXPECT_EQ(relays.fetches.front().second, c.firstFetch) << c.best;
  }
}

TEST_F(NostrExchangeTest, AtMostSixFetchesAtOnceAndTheRestOnLaterTicks) {
  std::map<std::string, RelayScript> scripts;
  std::vector<std::string> hosts;
  for (int i = 1; i <= 8; ++i) {
    hosts.push_back("r" + std::to_string(i));
    // Fetches of 4 s are still open at the 2.5 s tick, so the limit of six has to hold back the
    // last two relays there.
    scripts[hosts.back()] = {.accepts = true, .emptyFetch = 4s};
  }
  ScriptedRelays relays(clock, scripts);
  const Outcome o = run(ctx, clock, relays, best, hosts, 20s);
  EXPECT_EQ(o.result, "noAnswer");
  EXPECT_EQ(relays.mostOpen, 6);
  ASSERT_GE(relays.fetches.size(), 8u);
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(relays.fetches[i].second, 0s);
  // Fetches end at 4 s; the next tick after that (5 s) starts the seventh relay, the one after it the eighth.
  EXPECT_EQ(relays.fetches[6], std::make_pair(std::string("r7"), Clock::Duration(5s)));
  EXPECT_EQ(relays.fetches[7], std::make_pair(std::string("r8"), Clock::Duration(7500ms)));
  EXPECT_FALSE(best.host()) << "a failed exchange leaves no best relay";
}

TEST_F(NostrExchangeTest, RelaysThatRefusedAreAskedOnTicksAndTheListIsWalkedFourTimesAtMost) {
  // Nothing was accepted, so no fetch starts at 0 s. Two hosts walked four times make eight
  // fetches, after which the exchange still waits out its 60 s.
  ScriptedRelays relays(clock, {{"r1", {.accepts = false}}, {"r2", {.accepts = false}}});
  const Outcome o = run(ctx, clock, relays, best, {"r1", "r2"}, 60s);
  EXPECT_EQ(o.result, "noAnswer");
  EXPECT_EQ(o.took, 60s);
  EXPECT_EQ(hostsOf(relays), (std::vector<std::string>{"r1", "r2", "r1", "r2", "r1", "r2", "r1", "r2"}));
  EXPECT_EQ(relays.fetches.front().second, 2500ms);
}

TEST_F(NostrExchangeTest, AnswerOnARelayThatNeverAcceptedIsFoundOnATick) {
  // r1 is asked at once and has nothing. r2 is asked on the 2.5 s tick and takes 1 s, which gives
  // 3.5 s.
  ScriptedRelays relays(clock, {{"r1", {.accepts = true}}, {"r2", {.accepts = false, .answersAfter = 1s}}});
  const Outcome o = run(ctx, clock, relays, best, {"r1", "r2"});
  EXPECT_EQ(o.result, "r2");
  EXPECT_EQ(o.took, 3500ms);
  EXPECT_EQ(best.host(), "r2");
}

TEST_F(NostrExchangeTest, RequestsThatCannotTravelSendNothing) {
  ScriptedRelays relays(clock, {{"r1", {}}});
  EXPECT_EQ(run(ctx, clock, relays, best, {"r1"}, 60s, fastSeal(), {"GET", "/v1/account", {}, std::nullopt}).result,
            "notAllowed");
  // The default request may travel, but there is no relay to carry it, so the failure is a
  // different one.
  EXPECT_EQ(run(ctx, clock, relays, best, {}).result, "noAnswer");
  EXPECT_EQ(relays.posts, 0);
}

TEST_F(NostrExchangeTest, CancelledCallerEndsPromptlyWithEveryChildEnded) {
  ScriptedRelays relays(clock, {{"r1", {.accepts = true, .emptyFetch = 30s}}, {"r2", {.accepts = true, .emptyFetch = 30s}}});
  asio::cancellation_signal cancel;
  NostrExchange::Options slowRelays = fastSeal();
  // Raised well above the 5 s at which the caller cancels, so that the fetches are still open then
  // and not ended by their own limit.
  slowRelays.perRelay = 60s;
  const Outcome o = run(ctx, clock, relays, best, {"r1", "r2"}, 60s, slowRelays,
                        {"GET", "/v1/fleet", {}, std::nullopt}, &cancel, 5s);
  EXPECT_EQ(o.result, "noAnswer");
  // The exchange ends at the moment of cancellation, not when the 30 s fetches or the 60 s wait
  // run out.
  EXPECT_EQ(o.took, 5s);
  EXPECT_EQ(relays.open, 0);
}

TEST_F(NostrExchangeTest, CancelledCallerStopsTheProofOfWork) {
  ScriptedRelays relays(clock, {{"r1", {}}});
  NostrExchange::Options hopeless;
  // No such seal can be found in practice, so only the cancellation can end the work.
  hopeless.seal.powBits = 200;
  asio::cancellation_signal cancel;
  std::optional<std::string> result;
  asio::co_spawn(ctx,
                 NostrExchange::exchange(clock, relays, best, {"GET", "/v1/fleet", {}, std::nullopt}, std::nullopt,
                                         {"r1"}, 60s, hopeless),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, NostrInbox::Answer) {
                   try {
                     if (e) std::rethrow_exception(e);
                     result = "answer";
                   } catch (const NostrInbox::Failure& f) {
                     result = f.reason();
                   } catch (...) {
                     result = "other";
                   }
                 }));
  ctx.poll();
  // Real time, because the sealing thread does not follow the virtual clock. It gives that thread
  // a chance to be busy when the signal comes.
  std::this_thread::sleep_for(20ms);
  cancel.emit(asio::cancellation_type::terminal);
  // Virtual time is never advanced here, so the result has to come from the sealing work noticing
  // the signal and not from a timeout.
  for (int i = 0; i < 5000 && !result; ++i) {
    ctx.restart();
    ctx.poll();
    if (!result) std::this_thread::sleep_for(1ms);
  }
  EXPECT_EQ(result, "cancelled");
  // Posting needs a finished seal, so no relay may have been contacted.
  EXPECT_EQ(relays.posts, 0);
}

}  // namespace
}  // namespace nostrExchangeTest
}  // namespace wren
