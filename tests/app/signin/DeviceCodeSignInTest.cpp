// The browser sign-in in virtual time: its pace, the poll and redemption tables, the page checks,
// the alternate front, cancel and reopen, and the stale-generation rules.
#include "app/signin/DeviceCodeSignIn.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>

#include <limits>

#include "app/signin/SignInFakes.h"
#include "platform/async/VirtualClock.h"

namespace wren {
namespace deviceCodeSignInTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::Answer;
using test::apiError;

const std::string kPage = "https://account.wren.test/link?code=ABCD";
const std::string kExpired = "That sign-in has expired. Please try again.";

// A flow with scripted links, opener and host on a virtual clock. A start takes no virtual time in
// these tests, so poll times come out as exact seconds and can be compared without a tolerance.
struct Rig {
  Rig() {
    flow.onChange([this] { ++changes; });
    // Taken before any start, as the origin for at().
    t0 = clock.monoNow();
  }
  // Runs the stop to its end while the clock, the fakes and the flow's callbacks still exist.
  ~Rig() { clock.run(flow.stop()); }

  // Returns when the start is done; the polling goes on as a separate task and moves only when the
  // test runs the clock again.
  void start() { clock.run(flow.start()); }
  // Runs virtual time until the flow's task has ended (bounded).
  void finish(Clock::Duration limit = 2h) {
    clock.runUntil([&] { return !flow.polling(); }, limit);
  }
  // Turns clock readings into seconds since t0, so a first poll at an interval of 5 reads as 5.
  std::vector<double> at(const std::vector<Clock::MonoTime>& times) const {
    std::vector<double> out;
    for (auto t : times) out.push_back(std::chrono::duration<double>(t - t0).count());
    return out;
  }

  asio::io_context ctx;
  VirtualClock clock{ctx};
  test::FakeSignInHost host;
  test::FakeLinks links{clock};
  test::FakeOpener opener;
  std::vector<std::string> probed;
  bool hostLoads = true;
  DeviceCodeSignIn flow{{ctx.get_executor(), clock, host, links, opener, [] { return std::string("Test computer"); },
                         [this](std::string h) -> asio::awaitable<bool> {
                           probed.push_back(h);
                           co_return hostLoads;
                         }}};
  Clock::MonoTime t0;
  int changes = 0;
};

// The interval is held between 2 and maxServerSeconds: 0, 1 and -7 become 2, 3 stays 3, and the
// largest 64-bit value becomes 86400.
TEST(DeviceCodeSignIn, PollsOneIntervalAfterOpeningAndNeverFasterThanTwoSeconds) {
  const auto big = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t interval;
    std::int64_t expiresIn;
    std::int64_t shownInterval;
    std::vector<double> polls;  // the first three (with answers "pending")
  } cases[] = {
      {0, 600, 2, {2, 4, 6}},   {1, 600, 2, {2, 4, 6}},     {2, 600, 2, {2, 4, 6}},
      {3, 600, 3, {3, 6, 9}},   {5, 600, 5, {5, 10, 15}},   {-7, 600, 2, {2, 4, 6}},
      // Server integers are clamped before they become durations: nothing overflows.
      {big, big, DeviceCodeSignIn::maxServerSeconds, {86400}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.interval);
    Rig rig;
    rig.links.start = test::FakeLinks::started(c.interval, c.expiresIn);
    rig.start();
    ASSERT_TRUE(rig.flow.pending());
    EXPECT_EQ(rig.flow.pending()->interval, c.shownInterval);
    EXPECT_LE(rig.flow.pending()->expiresIn, DeviceCodeSignIn::maxServerSeconds);
    EXPECT_EQ(rig.opener.opened, std::vector<std::string>{kPage});
    EXPECT_FALSE(rig.host.busyFlag) << "not busy while the user is in the browser";
    EXPECT_TRUE(rig.links.pollTimes.empty()) << "the first poll waits one interval";
    // The second condition ends the run when a flow expires before three polls, as in the case
    // with the huge values; 96 h is enough virtual time for its one-day interval.
    rig.clock.runUntil([&] { return rig.links.pollTimes.size() >= 3 || !rig.flow.polling(); }, 96h);
    auto polls = rig.at(rig.links.pollTimes);
    // Cuts extra polls but never pads, so a flow that polled too few times still fails the
    // comparison.
    polls.resize(std::min(polls.size(), c.polls.size()));
    EXPECT_EQ(polls, c.polls);
  }
}

TEST(DeviceCodeSignIn, SlowDownAddsTwoSecondsForTheRestOfTheWaitAndApprovalRedeemsAtOnce) {
  Rig rig;
  // Both slow_down and rate_limited raise the delay by two seconds, and the raise adds up. From an
  // interval of 5 the polls come at 5, then 5 + 7 = 12, then 12 + 9 = 21; "pending" leaves the
  // delay at 9, so the last comes at 30.
  rig.links.polls = {apiError("slow_down"), apiError("rate_limited"), std::string("pending"), std::string("approved")};
  rig.start();
  EXPECT_EQ(rig.links.labels, std::vector<std::string>{"Test computer"});
  EXPECT_EQ(rig.host.warmed, 1);
  rig.finish();
  EXPECT_EQ(rig.at(rig.links.pollTimes), (std::vector<double>{5, 12, 21, 30}));
  // Same instant as the approving poll: no further interval is waited before redeeming.
  EXPECT_EQ(rig.at(rig.links.redeemTimes), (std::vector<double>{30}));
  ASSERT_EQ(rig.host.commits.size(), 1u);
  EXPECT_EQ(rig.host.commits[0].second, "browser");
  EXPECT_EQ(rig.host.commits[0].first, test::FakeLinks::account());
  EXPECT_EQ(rig.host.raised, 1);
  EXPECT_FALSE(rig.flow.pending());
  EXPECT_FALSE(rig.flow.error());
  // Busy covers the start only; the waiting and the redemption do not set it again.
  EXPECT_EQ(rig.host.busyChanges, (std::vector<bool>{true, false}));
  EXPECT_EQ(rig.links.discarded, 0);
}

// An answer either ends the sign-in or is treated like "pending". Known refusals get fixed texts,
// other service errors show their own message, and "maintenance" ends it with no text from the
// flow. Network trouble, foreign exceptions and unknown statuses must not lose a sign-in the user
// may still approve.
TEST(DeviceCodeSignIn, PollFailures) {
  struct Case {
    const char* name;
    Answer<std::string> answer;
    bool ends;
    std::optional<std::string> text;
  } cases[] = {
      {"declined", apiError("access_denied"), true, "Sign-in was declined in the browser."},
      {"expired", apiError("expired_token"), true, kExpired},
      {"used", apiError("already_redeemed"), true, "This sign-in was already used. Please try again."},
      {"other service error", apiError("server_error", "The service broke."), true, "The service broke."},
      {"gated", apiError("maintenance"), true, std::nullopt},
      {"network", apiError("network"), false, std::nullopt},
      {"not approved yet", apiError("authorization_pending"), false, std::nullopt},
      {"not a service error", std::runtime_error("socket"), false, std::nullopt},
      {"any other status", std::string("waiting_for_user"), false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // The approval behind the tested answer is reached only if the flow keeps polling, so the
    // number of polls shows which way it went.
    rig.links.polls = {c.answer, std::string("approved")};
    rig.start();
    rig.finish();
    EXPECT_FALSE(rig.flow.pending());
    EXPECT_EQ(rig.flow.error(), c.text);
    if (c.ends) {
      EXPECT_EQ(rig.at(rig.links.pollTimes), std::vector<double>{5});
      EXPECT_TRUE(rig.links.redeemTimes.empty());
      EXPECT_TRUE(rig.host.commits.empty());
    } else {
      // Unlike slow_down, these failures do not lengthen the delay: 5, then 10.
      EXPECT_EQ(rig.at(rig.links.pollTimes), (std::vector<double>{5, 10})) << "same pace";
      EXPECT_EQ(rig.host.commits.size(), 1u);
    }
    EXPECT_TRUE(rig.links.cancelled.empty()) << "an ended sign-in sends no cancellation";
  }
}

// A redemption that fails for a passing reason sends the flow back to polling, and the next
// approval redeems again. A definite service error ends the sign-in.
TEST(DeviceCodeSignIn, RedemptionFailures) {
  struct Case {
    const char* name;
    Answer<Account> answer;
    bool ends;
    std::optional<std::string> text;
  } cases[] = {
      {"pending", apiError("authorization_pending"), false, std::nullopt},
      {"network", apiError("network"), false, std::nullopt},
      {"not a service error", std::runtime_error("tls"), false, std::nullopt},
      {"other service error", apiError("device_limit", "Too many devices."), true, "Too many devices."},
      {"gated", apiError("maintenance"), true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    // Two approvals, because a retry goes through another poll rather than repeating the
    // redemption alone.
    rig.links.polls = {std::string("approved"), std::string("approved")};
    // Only the first redemption is scripted; the second gets the fake's usual account and commits
    // it at 10.
    rig.links.redeems = {c.answer};
    rig.start();
    rig.finish();
    EXPECT_FALSE(rig.flow.pending());
    EXPECT_EQ(rig.flow.error(), c.text);
    if (c.ends) {
      EXPECT_EQ(rig.at(rig.links.redeemTimes), std::vector<double>{5});
      EXPECT_TRUE(rig.host.commits.empty());
    } else {
      EXPECT_EQ(rig.at(rig.links.redeemTimes), (std::vector<double>{5, 10}));
      EXPECT_EQ(rig.host.commits.size(), 1u);
    }
  }
}

TEST(DeviceCodeSignIn, APageThatIsNotHttpsOpensNothing) {
  // The check is strict: the scheme must be lower-case https, the host must not be empty, and the
  // address must parse, so a space in the path is refused as well.
  for (std::string page : {"http://account.wren.test/link", "HTTPS://account.wren.test/link", "not a url", "",
                           "https:///link", "https://account.wren.test/a b"}) {
    SCOPED_TRACE(page);
    Rig rig;
    rig.links.start = test::FakeLinks::started(5, 600, page);
    rig.start();
    EXPECT_EQ(rig.flow.error(), "Unexpected reply from the server.");
    EXPECT_FALSE(rig.flow.pending());
    EXPECT_TRUE(rig.opener.opened.empty());
    EXPECT_FALSE(rig.host.busyFlag);
    // The refusal comes after the start has marked the host busy, so this path has to clear the
    // mark too, or no later sign-in could start.
    EXPECT_EQ(rig.host.busyChanges, (std::vector<bool>{true, false}));
  }
}

// A service error shows its message, any other exception shows its what() text, and "maintenance"
// leaves no text. In each case the host must be free again for another try.
TEST(DeviceCodeSignIn, StartFailures) {
  struct Case {
    const char* name;
    Answer<LinkStarted> answer;
    std::optional<std::string> text;
  } cases[] = {
      {"service error", apiError("bad_label", "That label is too long."), "That label is too long."},
      {"gated", apiError("maintenance"), std::nullopt},
      {"other error", std::runtime_error("no route"), "no route"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.links.start = c.answer;
    rig.start();
    EXPECT_EQ(rig.flow.error(), c.text);
    EXPECT_FALSE(rig.flow.pending());
    EXPECT_FALSE(rig.host.busyFlag);
    EXPECT_TRUE(rig.opener.opened.empty());
  }
}

// A refused start must leave no trace: no request, no change told, and no new generation, since a
// new generation would make the running task stale.
TEST(DeviceCodeSignIn, AStartWhileBusyOrPendingChangesNothing) {
  Rig rig;
  rig.host.busyFlag = true;
  rig.start();
  EXPECT_TRUE(rig.links.labels.empty());
  EXPECT_EQ(rig.changes, 0);
  rig.host.busyFlag = false;
  rig.start();
  // The host is no longer busy here; it is the pending sign-in that refuses this second start.
  rig.start();
  EXPECT_EQ(rig.links.labels.size(), 1u);
  EXPECT_EQ(rig.flow.generation(), 1);
}

TEST(DeviceCodeSignIn, TheDeadlinePassingBetweenPollsEndsWithoutAsking) {
  Rig rig;
  // With an interval of 2 and a life of 5 seconds, the polls at 2 and 4 fit, while the next would
  // fall at 6, past the deadline.
  rig.links.start = test::FakeLinks::started(2, 5);
  rig.start();
  rig.finish();
  EXPECT_EQ(rig.at(rig.links.pollTimes), (std::vector<double>{2, 4}));
  EXPECT_EQ(rig.flow.error(), kExpired);
  EXPECT_FALSE(rig.flow.pending());
  // An expired code is simply dropped; only a cancel by the user is reported to the service.
  EXPECT_TRUE(rig.links.cancelled.empty());
}

// Only a host that has a front is probed, under its lower-case name, and only a failed probe swaps
// the host; path and query are kept so the code survives. The last case has no front, so it opens
// unchanged without a probe although hostLoads is false.
TEST(DeviceCodeSignIn, ABlockedPageHostOpensItsFront) {
  struct Case {
    const char* page;
    bool loads;
    const char* opened;
    std::vector<std::string> probed;
  } cases[] = {
      {"https://account.wren.test/link?code=X", false, "https://account.front.test/link?code=X", {"account.wren.test"}},
      {"https://Account.Wren.Test/link?code=X", false, "https://account.front.test/link?code=X", {"account.wren.test"}},
      {"https://account.wren.test/link?code=X", true, "https://account.wren.test/link?code=X", {"account.wren.test"}},
      {"https://elsewhere.test/link", false, "https://elsewhere.test/link", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.page);
    Rig rig;
    rig.hostLoads = c.loads;
    rig.links.start = test::FakeLinks::started(5, 600, c.page);
    rig.start();
    EXPECT_EQ(rig.opener.opened, std::vector<std::string>{c.opened});
    EXPECT_EQ(rig.probed, c.probed);
    ASSERT_TRUE(rig.flow.pending());
    // The card must show the address that was really opened, or opening it by hand would lead to
    // the blocked host.
    EXPECT_EQ(rig.flow.pending()->url, c.opened);
  }
}

TEST(DeviceCodeSignIn, WithoutABrowserThePageAndCodeWaitToBeOpenedByHandAndTheWaitGoesOn) {
  Rig rig;
  rig.opener.accepts = false;
  rig.start();
  ASSERT_TRUE(rig.flow.pending());
  EXPECT_FALSE(rig.flow.pending()->opened) << "nothing took the page";
  EXPECT_EQ(rig.flow.pending()->url, kPage);
  EXPECT_EQ(rig.flow.pending()->userCode, "ABCD");
  EXPECT_FALSE(rig.flow.error());
  // The user opens it by hand and approves: the sign-in completes as usual.
  rig.links.polls = {std::string("pending"), std::string("approved")};
  rig.finish();
  EXPECT_EQ(rig.host.commits.size(), 1u);

  // A browser that comes later: "open again" takes, and the card goes back to its usual words.
  Rig later;
  later.opener.accepts = false;
  later.start();
  ASSERT_TRUE(later.flow.pending());
  EXPECT_FALSE(later.flow.pending()->opened);
  later.opener.accepts = true;
  later.flow.reopen();
  EXPECT_TRUE(later.flow.pending()->opened);
  later.flow.cancel();
  // Lets the cancelled task and the cancellation request finish before the rig is destroyed.
  later.clock.runUntilQuiet(1h);
}

TEST(DeviceCodeSignIn, AnOpenThatFailsAfterwardsTurnsTheCardToThePageAndCodeByHand) {
  Rig rig;
  rig.start();
  ASSERT_TRUE(rig.flow.pending());
  EXPECT_TRUE(rig.flow.pending()->opened) << "the opener program started";
  // The fake keeps one failure callback per open, in order, so the test can choose when each is
  // told.
  ASSERT_EQ(rig.opener.lateFailures.size(), 1u);

  // The opener program ends with an error: it found no browser. The card shows the page and the
  // code to open by hand, and the wait goes on.
  int before = rig.changes;
  rig.opener.lateFailures[0]();
  ASSERT_TRUE(rig.flow.pending());
  EXPECT_FALSE(rig.flow.pending()->opened);
  EXPECT_EQ(rig.flow.pending()->url, kPage);
  EXPECT_EQ(rig.flow.pending()->userCode, "ABCD");
  EXPECT_GT(rig.changes, before) << "the card is told";
  EXPECT_TRUE(rig.flow.polling());
  EXPECT_FALSE(rig.flow.error());

  // "Open again" takes; the first open's failure, told once more, changes nothing now, and only the
  // newer open's own failure turns the card back.
  rig.flow.reopen();
  EXPECT_TRUE(rig.flow.pending()->opened);
  ASSERT_EQ(rig.opener.lateFailures.size(), 2u);
  before = rig.changes;
  // This callback belongs to the first open. Acting on it would mark the page as unopened although
  // the newer open took it.
  rig.opener.lateFailures[0]();
  EXPECT_TRUE(rig.flow.pending()->opened);
  EXPECT_EQ(rig.changes, before);
  rig.opener.lateFailures[1]();
  EXPECT_FALSE(rig.flow.pending()->opened);

  // The user opens it by hand and approves: the sign-in completes as usual.
  rig.links.polls = {std::string("pending"), std::string("approved")};
  rig.finish();
  EXPECT_EQ(rig.host.commits.size(), 1u);

  // A failure told after the sign-in was cancelled, or after a newer sign-in began, changes nothing.
  Rig cancelled;
  cancelled.start();
  // The cancel clears the pending sign-in at once, so the start that follows is accepted without
  // running the clock; its page gives the second callback.
  cancelled.flow.cancel();
  cancelled.start();
  ASSERT_EQ(cancelled.opener.lateFailures.size(), 2u);
  before = cancelled.changes;
  cancelled.opener.lateFailures[0]();
  ASSERT_TRUE(cancelled.flow.pending());
  EXPECT_TRUE(cancelled.flow.pending()->opened);
  EXPECT_EQ(cancelled.changes, before);
  cancelled.flow.cancel();
  cancelled.opener.lateFailures[1]();
  EXPECT_FALSE(cancelled.flow.pending());
  // The count was taken before the cancel, so the one extra change is the cancel's own and the
  // late failure added none.
  EXPECT_EQ(cancelled.changes, before + 1) << "only the cancel was told";
  cancelled.clock.runUntilQuiet(1h);
}

TEST(DeviceCodeSignIn, CancelAndReopen) {
  Rig rig;
  // With nothing pending, both calls do nothing: no generation used, no page opened and no request
  // sent.
  rig.flow.cancel();
  rig.flow.reopen();
  EXPECT_EQ(rig.flow.generation(), 0);
  EXPECT_TRUE(rig.opener.opened.empty());
  rig.clock.runUntilIdle();
  EXPECT_TRUE(rig.links.cancelled.empty());

  rig.start();
  rig.flow.reopen();
  EXPECT_EQ(rig.opener.opened, (std::vector<std::string>{kPage, kPage}));
  rig.flow.cancel();
  EXPECT_FALSE(rig.flow.pending());
  // The start made generation 1 and the cancel made 2; the raised number is how the old task
  // learns that it is stale.
  EXPECT_EQ(rig.flow.generation(), 2);
  rig.clock.runUntilQuiet(1h);
  EXPECT_EQ(rig.links.cancelled, std::vector<std::string>{"dev-1"});
  EXPECT_TRUE(rig.links.pollTimes.empty()) << "the cancelled task stops at its next check";
  rig.flow.cancel();
  rig.clock.runUntilIdle();
  EXPECT_EQ(rig.links.cancelled.size(), 1u) << "a second cancel finds nothing pending";
}

TEST(DeviceCodeSignIn, AnApprovalArrivingAfterACancelIsNotRedeemed) {
  Rig rig;
  // Holds the poll's answer back until the event is set, so the cancel and the new start can
  // happen while it is outstanding.
  rig.links.holdPoll = std::make_shared<OnceEvent>();
  rig.links.polls = {std::string("approved")};
  rig.start();
  rig.clock.advance(5s);
  ASSERT_EQ(rig.links.pollTimes.size(), 1u) << "a poll is on the wire";
  rig.flow.cancel();
  // A new start right after the cancel is not disturbed by the old task's late answer.
  rig.links.start = test::FakeLinks::started(5, 600, "https://account.wren.test/link?code=NEW");
  rig.start();
  // Releases the old approval into generation 3. The old task belongs to generation 1, so it must
  // neither redeem nor touch the new sign-in's page or error.
  rig.links.holdPoll->set();
  rig.clock.runUntilIdle();
  EXPECT_TRUE(rig.links.redeemTimes.empty());
  EXPECT_TRUE(rig.host.commits.empty());
  ASSERT_TRUE(rig.flow.pending());
  EXPECT_EQ(rig.flow.pending()->url, "https://account.wren.test/link?code=NEW");
  EXPECT_EQ(rig.flow.generation(), 3);
  EXPECT_FALSE(rig.flow.error());
}

TEST(DeviceCodeSignIn, AStaleRedemptionThatCompletesAnywayIsDiscarded) {
  Rig rig;
  // Holds the redemption open across the cancel. The fake then completes it normally, as if the
  // service had already granted the session.
  rig.links.holdRedeem = std::make_shared<OnceEvent>();
  rig.links.polls = {std::string("approved")};
  rig.start();
  rig.clock.advance(5s);
  ASSERT_EQ(rig.links.redeemTimes.size(), 1u) << "a redemption is on the wire";
  rig.flow.cancel();
  rig.links.holdRedeem->set();
  rig.clock.runUntilQuiet(1h);
  EXPECT_TRUE(rig.host.commits.empty());
  EXPECT_EQ(rig.host.raised, 0);
  // The session was granted but nobody wants it any more, so the flow has to give it back instead
  // of committing it or leaving it behind.
  EXPECT_EQ(rig.links.discarded, 1);
  EXPECT_FALSE(rig.flow.pending());
}

}  // namespace
}  // namespace deviceCodeSignInTest
}  // namespace wren
