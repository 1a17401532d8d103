/*
 * Checks the tunnel's rules as plain functions: input goes in, a result comes out, with no
 * service, coroutine or running clock. Most tests are tables that pair an input with its expected
 * result. An error of the provider is first turned into an outcome, and the stop rule then weighs
 * an outcome against the state before the stop. The remaining tests cover status numbers, the
 * reading of reply texts, and the equality and flags of the state that these rules return.
 */
#include "app/tunnel/TunnelRules.h"

#include <gtest/gtest.h>

#include <climits>

namespace wren {
namespace tunnelRulesTest {
namespace {

using Kind = TunnelState::Kind;
using Outcome = SharedStore::Outcome;
using namespace std::chrono_literals;

const std::string kId = "test.wren.local.tunnel";
// A fixed time makes every age exact, so the limit at which an outcome becomes stale can be tested
// to the second.
const Clock::WallTime kNow{std::chrono::seconds(1767225600)};

// A negative age puts the outcome after kNow, as when the provider's clock runs ahead.
std::string outcomeJson(const char* kind, Clock::Duration age) {
  return std::string(R"({"kind":")") + kind + R"(","message":"From provider","serverId":"s1","at":)" +
         std::to_string(ReferenceDate::from(kNow - age).seconds) + "}";
}

TEST(TunnelRulesTest, StatusToState) {
  struct Case {
    int status;
    bool hold;
    std::optional<Kind> expected;
  };
  // Statuses 0 and 1 give no state, because what a stop means depends on the outcome and the state
  // before it. The hold changes status 3 only: 99 with a hold is still disconnected.
  const Case cases[] = {
      {0, false, std::nullopt},         {1, false, std::nullopt},       {2, false, Kind::connecting},
      {3, false, Kind::connected},      {3, true, Kind::reasserting},   {4, false, Kind::reasserting},
      {5, false, Kind::disconnecting},  {6, false, Kind::disconnected}, {99, true, Kind::disconnected},
  };
  for (const auto& c : cases) {
    auto s = TunnelRules::stateForStatus(c.status, c.hold);
    EXPECT_EQ(s.has_value(), c.expected.has_value()) << c.status;
    if (s && c.expected) {
      EXPECT_EQ(s->kind, *c.expected) << c.status;
    }
  }
}

TEST(TunnelRulesTest, OutcomeFromTheLastDisconnectError) {
  // An empty `serverId` marks an outcome built from the error code alone, since only the user-info
  // JSON carries a server.
  struct Case {
    const char* name;
    VpnError error;
    std::optional<Outcome::Kind> kind;
    std::string message;
    std::string serverId;
  };
  // User info is fresh at 5 s, or 100 s ahead, and stale from exactly 120 s on. A stale one gives
  // nothing at all, even with code 3 beside it, whereas unreadable user info is ignored and the
  // code decides. With code 2 the error's text names the kind and is replaced by the cut message.
  const Case cases[] = {
      {"code 3", VpnError(kId, 3, "No server."), Outcome::Kind::failedUnreachable, "No server.", ""},
      {"code 2 names a cut", VpnError(kId, 2, "cut_removed"), Outcome::Kind::cutRemoved,
       std::string(TunnelRules::cutMessage), ""},
      {"code 2 names a failed kind", VpnError(kId, 2, "failed_other"), Outcome::Kind::failedOther,
       std::string(TunnelRules::cutMessage), ""},
      {"code 2 names no kind", VpnError(kId, 2, "something"), std::nullopt, "", ""},
      {"other code", VpnError(kId, 7, "Odd."), Outcome::Kind::failedOther, "Odd.", ""},
      {"foreign domain", VpnError("other.domain", 3, "No server."), std::nullopt, "", ""},
      {"fresh user info wins over the code",
       VpnError(kId, 3, "No server.", {{"wren_outcome", outcomeJson("cut_plan", 5s)}}), Outcome::Kind::cutPlan,
       "From provider", "s1"},
      {"fresh from the future", VpnError(kId, 3, "x", {{"wren_outcome", outcomeJson("failed_other", -100s)}}),
       Outcome::Kind::failedOther, "From provider", "s1"},
      {"stale user info gives nothing",
       VpnError(kId, 3, "No server.", {{"wren_outcome", outcomeJson("failed_other", 300s)}}), std::nullopt, "", ""},
      {"stale at the limit", VpnError(kId, 3, "x", {{"wren_outcome", outcomeJson("failed_other", 120s)}}),
       std::nullopt, "", ""},
      {"unreadable user info falls back to the code", VpnError(kId, 3, "No server.", {{"wren_outcome", "{"}}),
       Outcome::Kind::failedUnreachable, "No server.", ""},
      {"user info of another type falls back", VpnError(kId, 7, "Odd.", {{"wren_outcome", 5}}),
       Outcome::Kind::failedOther, "Odd.", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto o = TunnelRules::outcomeFromError(c.error, kId, kNow);
    ASSERT_EQ(o.has_value(), c.kind.has_value());
    if (!o) continue;
    EXPECT_EQ(o->kind, *c.kind);
    EXPECT_EQ(o->message, c.message);
    EXPECT_EQ(o->serverId, c.serverId);
    // An outcome made from the code has no time of its own and must be stamped with the time
    // passed in.
    if (c.serverId.empty()) {
      EXPECT_EQ(o->at, ReferenceDate::from(kNow));
    }
  }
}

TEST(TunnelRulesTest, StateAfterAStop) {
  auto stored = [](Outcome::Kind k) {
    Outcome o;
    o.kind = k;
    o.message = "Why";
    return std::optional<Outcome>(o);
  };
  const auto none = std::optional<Outcome>();
  const auto failedBefore = TunnelState::failed("Earlier", false);
  const auto disconnected = TunnelState::of(Kind::disconnected);
  // `clear` asks the caller to delete the stored outcome, `pending` to show it to the user. No row
  // sets both: a cut to be shown stays stored.
  struct Case {
    std::optional<Outcome> stored;
    TunnelState before;
    TunnelState after;
    bool clear;
    bool pending;
  };
  std::vector<Case> cases;
  // Five rows for a previous failure and six for each of the other five states make 35 cases.
  for (auto k : {Kind::failed, Kind::disconnected, Kind::connecting, Kind::connected, Kind::disconnecting,
                 Kind::reasserting}) {
    auto before = k == Kind::failed ? failedBefore : TunnelState::of(k);
    bool up = k == Kind::connecting || k == Kind::connected || k == Kind::reasserting;
    // cutRemoved is the one kind that acts the same from every state, and it even replaces an
    // earlier failure.
    cases.push_back({stored(Outcome::Kind::cutRemoved), before, disconnected, false, true});
    // A failure already shown stays with its message "Earlier": the stop that follows it must not
    // overwrite it, and the stored outcome is left alone.
    if (k == Kind::failed) {
      cases.push_back({stored(Outcome::Kind::failedUnreachable), before, before, false, false});
      cases.push_back({stored(Outcome::Kind::failedOther), before, before, false, false});
      cases.push_back({none, before, before, false, false});
      cases.push_back({stored(Outcome::Kind::cutSpent), before, before, false, false});
      continue;
    }
    // The provider's other cut kinds stay stored and act as no outcome: never pending, never cleared.
    const auto asNone = k == Kind::connecting ? TunnelState::failed(std::string(TunnelRules::couldNotConnect), false)
                                              : disconnected;
    cases.push_back({stored(Outcome::Kind::cutSpent), before, asNone, false, false});
    cases.push_back({stored(Outcome::Kind::cutPlan), before, asNone, false, false});
    // An unreachable server is reported and cleared if the tunnel was connecting, connected or
    // reasserting. From disconnecting or disconnected the stop was expected, so the record stays
    // and no failure shows.
    cases.push_back({stored(Outcome::Kind::failedUnreachable), before,
                     up ? TunnelState::failed("Why", true) : disconnected, up, false});
    // Narrower than the row above: another failure counts only while connecting. From connected it
    // gives plain disconnected and stays stored.
    cases.push_back({stored(Outcome::Kind::failedOther), before,
                     k == Kind::connecting ? TunnelState::failed("Why", false) : disconnected, k == Kind::connecting,
                     false});
    cases.push_back({none, before,
                     k == Kind::connecting ? TunnelState::failed(std::string(TunnelRules::couldNotConnect), false)
                                           : disconnected,
                     false, false});
  }
  for (const auto& c : cases) {
    auto r = TunnelRules::afterStop(c.stored, c.before);
    auto label = (c.stored ? std::string(Outcome::rawValue(c.stored->kind)) : "none") + " from " +
                 std::to_string(static_cast<int>(c.before.kind));
    EXPECT_EQ(r.state, c.after) << label;
    EXPECT_EQ(r.clearStored, c.clear) << label;
    EXPECT_EQ(r.publishPending, c.pending) << label;
  }
}

TEST(TunnelRulesTest, CountersFromTheRuntimeReply) {
  struct Case {
    const char* reply;
    std::int64_t rx, tx;
  };
  // A number must fill the rest of its line, with at most one sign: "1 " and "+-5" read as 0. The
  // limits of 64 bits are accepted and one step beyond gives 0, not the limit. In the CR LF row
  // the text after the first "=" runs to the end, so tx is never seen.
  const Case cases[] = {
      {"tx_bytes=7\nrx_bytes=abc\n\nrx_bytes=12", 12, 7},
      {"", 0, 0},
      {"uptime=5", 0, 0},
      {"rx_bytes=+5\ntx_bytes=-5", 5, -5},
      {"rx_bytes=9223372036854775807\ntx_bytes=-9223372036854775808", INT64_MAX, INT64_MIN},
      {"rx_bytes=9223372036854775808\ntx_bytes=-9223372036854775809", 0, 0},     // overflow reads as 0
      {"rx_bytes=99999999999999999999999\ntx_bytes=3", 0, 3},
      {"rx_bytes=\ntx_bytes=+\nrx_bytes=1 ", 0, 0},
      {"rx_bytes=5\r\ntx_bytes=7", 0, 0},  // a CR LF pair does not end the line
      {"rx_bytes=5\ntx_bytes=7\r", 5, 0},
      {"rx_bytes=+-5\ntx_bytes=--1", 0, 0},
  };
  for (const auto& c : cases) {
    auto [rx, tx] = TunnelRules::parseCounters(c.reply);
    EXPECT_EQ(rx, c.rx) << c.reply;
    EXPECT_EQ(tx, c.tx) << c.reply;
  }
}

TEST(TunnelRulesTest, RepliesAndMessages) {
  // No reply, an empty one and one that is not valid UTF-8 all mean the same: nothing to read.
  EXPECT_EQ(TunnelRules::replyText(std::nullopt), std::nullopt);
  EXPECT_EQ(TunnelRules::replyText(std::string()), std::nullopt);
  EXPECT_EQ(TunnelRules::replyText(std::string("ab\xff")), std::nullopt);
  EXPECT_EQ(TunnelRules::replyText(std::string("\xc0\xaf")), std::nullopt);  // overlong
  EXPECT_EQ(TunnelRules::replyText(std::string("\xe2\x80")), std::nullopt);  // cut short
  EXPECT_EQ(TunnelRules::replyText(std::string("Couldn\u2019t")), "Couldn\u2019t");

  EXPECT_EQ(TunnelRules::switchMessage(std::nullopt), "switch");
  EXPECT_EQ(TunnelRules::switchMessage(std::string("{}")), "switch\n{}");

  // The second argument is the current time in seconds, and an end before it is no pause:
  // 1800000000.5 is already over at 1800000001.
  EXPECT_EQ(TunnelRules::pauseEnd(std::string("0"), 0), std::nullopt);
  EXPECT_EQ(TunnelRules::pauseEnd(std::string("x"), 0), std::nullopt);
  EXPECT_EQ(TunnelRules::pauseEnd(std::string("1800000000.5"), 1800000001), std::nullopt);
  // Past what the clock holds (about 2262): no pause end, not an overflowed one.
  EXPECT_EQ(TunnelRules::pauseEnd(std::string("9.3e9"), 0), std::nullopt);
  EXPECT_EQ(TunnelRules::pauseEnd(std::string("1e300"), 0), std::nullopt);
  auto end = TunnelRules::pauseEnd(std::string("1800000000.5"), 1700000000);
  ASSERT_TRUE(end);
  // The half second survives: 1800000000.5 s are 1800000000500 ms.
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::milliseconds>(end->time_since_epoch()).count(), 1800000000500);

  EXPECT_EQ(TunnelRules::probeResult(std::string(R"({"ms":12})")), std::optional<std::int64_t>(12));
  // An object without "ms" is a finished probe that found no latency, so the outer optional is
  // set. An array or a missing reply is no result at all.
  EXPECT_EQ(TunnelRules::probeResult(std::string("{}")), std::optional<std::optional<std::int64_t>>(std::in_place));
  EXPECT_EQ(TunnelRules::probeResult(std::string("[]")), std::nullopt);
  EXPECT_EQ(TunnelRules::probeResult(std::nullopt), std::nullopt);
}

TEST(TunnelRulesTest, StateEqualityAndFlags) {
  // Message and unreachable flag both take part in equality, so two failures that differ in either
  // count as a change of state.
  EXPECT_EQ(TunnelState::failed("a", true), TunnelState::failed("a", true));
  EXPECT_NE(TunnelState::failed("a", true), TunnelState::failed("a", false));
  EXPECT_NE(TunnelState::failed("a", true), TunnelState::failed("b", true));
  EXPECT_EQ(TunnelState::of(Kind::connected), TunnelState::of(Kind::connected));
  for (auto k : {Kind::failed, Kind::disconnected, Kind::connecting, Kind::connected, Kind::disconnecting,
                 Kind::reasserting}) {
    auto s = TunnelState::of(k);
    // Only connected is on. Failed and disconnected are neither on nor busy, and no state is both.
    EXPECT_EQ(s.isOn(), k == Kind::connected);
    EXPECT_EQ(s.isBusy(), k == Kind::connecting || k == Kind::disconnecting || k == Kind::reasserting);
  }
}

}  // namespace
}  // namespace tunnelRulesTest
}  // namespace wren
