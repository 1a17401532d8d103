/*
 * Pins down how servers are ranked by latency and how a latency probe is described, sent and
 * booked. The ranking tests hand plain maps and sets to rankMs and fastest. The signal tests cover
 * the displayed state, the candidates built from a FleetServer, the booking of a result, and the
 * text of request and reply. The latency map and the stale set link the two halves: apply updates
 * them and the ranking reads them. No socket or clock is involved, so every expected value is
 * exact.
 */
#include <gtest/gtest.h>

#include <limits>

#include "core/probe/LatencyRank.h"
#include "core/probe/LatencySignal.h"
#include "core/records/FleetServer.h"

namespace wren {
namespace latencySignalTest {
namespace {

using LatencySignal::Candidate;
using LatencySignal::State;
// The rank of an id without any figure, and the ceiling at which a penalised rank stops.
constexpr auto maxMs = std::numeric_limits<std::int64_t>::max();

// A fresh id ranks by its measurement and ignores the estimate: 250, not 40. A stale id takes the
// estimate if there is one, otherwise its old figure plus a million, so 30 becomes 1'000'030 and
// falls behind ordinary fresh figures. An id that is stale but absent from the map has nothing to
// penalise and ranks at maxMs.
TEST(LatencyRankTest, RankValues) {
  const LatencyRank::LatencyMap latency = {{"fresh", 250}, {"stale", 30}, {"near-top", maxMs - 10}};
  const LatencyRank::StaleSet stale = {"stale", "near-top", "never"};
  EXPECT_EQ(LatencyRank::rankMs("fresh", latency, stale, 40), 250);
  EXPECT_EQ(LatencyRank::rankMs("stale", latency, stale, 400), 400);
  EXPECT_EQ(LatencyRank::rankMs("stale", latency, stale, std::nullopt), 1'000'030);
  EXPECT_EQ(LatencyRank::rankMs("never", latency, stale, std::nullopt), maxMs);
  // Only 10 is left below the limit here, so adding the million unclamped would overflow a signed
  // integer, which is undefined behaviour.
  EXPECT_EQ(LatencyRank::rankMs("near-top", latency, stale, std::nullopt), maxMs);  // saturates
}

TEST(LatencyRankTest, Fastest) {
  struct Row {
    std::string id;
    std::optional<std::int64_t> est;
  };
  auto id = [](const Row& r) { return r.id; };
  auto est = [](const Row& r) { return r.est; };
  // An empty list gives a null pointer, so a caller must check before dereferencing.
  EXPECT_EQ(LatencyRank::fastest(std::vector<Row>{}, id, {}, {}, est), nullptr);
  const std::vector<Row> blank = {{"a", {}}, {"b", {}}, {"c", {}}};
  // Without any figures all three tie, and the first row wins.
  EXPECT_EQ(LatencyRank::fastest(blank, id, {}, {}, est)->id, "a");
  const std::vector<Row> rows = {{"a", 90}, {"b", {}}, {"c", 50}, {"d", 50}};
  // The 60 booked for b loses to c and d, which tie at 50; the earlier one is returned.
  EXPECT_EQ(LatencyRank::fastest(rows, id, {{"b", 60}}, {}, est)->id, "c");
  EXPECT_EQ(LatencyRank::fastest(rows, id, {{"b", 40}}, {}, est)->id, "b");
  // By the penalty in RankValues a stale 40 counts as 1'000'040, so c wins again.
  EXPECT_EQ(LatencyRank::fastest(rows, id, {{"b", 40}}, {"b"}, est)->id, "c");
}

TEST(LatencySignalTest, StatesShowTheirGradeOpacityAndNumber) {
  EXPECT_EQ(State::measured(79, false).grade(), LatencyGrade(LatencyGrade::good));
  EXPECT_EQ(State::measured(80, false).grade(), LatencyGrade(LatencyGrade::fair));
  EXPECT_EQ(State::none().grade(), std::nullopt);
  EXPECT_EQ(State::none().alpha(), 0);
  EXPECT_EQ(State::measured(200, true).grade(), LatencyGrade(LatencyGrade::poor));
  EXPECT_EQ(State::measured(200, true).alpha(), 1);
  // The flag given to measured hides the number but leaves grade and opacity alone. An estimate
  // hides its number too.
  EXPECT_EQ(State::measured(200, true).shownMs(), std::nullopt);
  EXPECT_EQ(State::measured(200, false).shownMs(), 200);
  EXPECT_EQ(State::estimated(30).shownMs(), std::nullopt);
  EXPECT_EQ(State::estimated(30).grade(), LatencyGrade(LatencyGrade::good));
  // A measurement beats the estimate and keeps the flag. Without one the flag is dropped and the
  // estimate is used, and with neither the state is none.
  EXPECT_EQ(State::resolve(12, true, 5), State::measured(12, true));
  EXPECT_EQ(State::resolve(std::nullopt, true, 5), State::estimated(5));
  EXPECT_EQ(State::resolve(std::nullopt, false, std::nullopt), State::none());
}

TEST(LatencySignalTest, CandidatesOfAFleetServer) {
  FleetServer s;
  s.host = "de1.example";
  s.pingVias = {{"r1", 10}, {"r2", 25}};
  s.pingVia = FleetServer::PingVia{"single", 7};
  // Each address yields port 443 and then 8443. Relays come first in list order with their own
  // milliseconds, then the server's host with 0. The single pingVia is ignored while the list has
  // entries.
  EXPECT_EQ(LatencySignal::candidates(s), (std::vector<Candidate>{{"r1", 443, 10},
                                                                  {"r1", 8443, 10},
                                                                  {"r2", 443, 25},
                                                                  {"r2", 8443, 25},
                                                                  {"de1.example", 443, 0},
                                                                  {"de1.example", 8443, 0}}));
  s.pingVias.clear();
  EXPECT_EQ(LatencySignal::candidates(s),
            (std::vector<Candidate>{
                {"single", 443, 7}, {"single", 8443, 7}, {"de1.example", 443, 0}, {"de1.example", 8443, 0}}));
  s.pingVia.reset();
  EXPECT_EQ(LatencySignal::candidates(s),
            (std::vector<Candidate>{{"de1.example", 443, 0}, {"de1.example", 8443, 0}}));
  // An empty host adds no direct entries, so the list can end up empty.
  s.host.clear();
  EXPECT_TRUE(LatencySignal::candidates(s).empty());
}

TEST(LatencySignalTest, ApplyBooksResults) {
  LatencyRank::LatencyMap latency = {{"a", 50}};
  LatencyRank::StaleSet stale = {"a"};
  LatencySignal::apply(40, latency, stale, "a");
  EXPECT_EQ(latency.at("a"), 40);
  EXPECT_FALSE(stale.contains("a"));
  // A failed probe keeps the last figure and marks it stale. For an id that was never measured
  // both containers stay untouched, so it does not become stale.
  LatencySignal::apply(std::nullopt, latency, stale, "a");
  EXPECT_EQ(latency.at("a"), 40);
  EXPECT_TRUE(stale.contains("a"));
  LatencySignal::apply(std::nullopt, latency, stale, "never");
  EXPECT_FALSE(latency.contains("never"));
  EXPECT_FALSE(stale.contains("never"));
}

TEST(LatencySignalTest, ProbeMessageWireForm) {
  EXPECT_EQ(LatencySignal::encodeRequest({}), "probe\n{\"c\":[]}");
  const std::vector<Candidate> two = {{"r1.example", 443, 10}, {"2001:db8::1", 8443, -3}};
  const auto text = LatencySignal::encodeRequest(two);
  EXPECT_EQ(text,
            "probe\n{\"c\":[{\"h\":\"r1.example\",\"p\":443,\"a\":10},{\"h\":\"2001:db8::1\",\"p\":8443,"
            "\"a\":-3}]}");
  EXPECT_EQ(LatencySignal::decodeRequest(*text), two);
  // Key order and unknown keys do not matter, neither in the message nor in an entry.
  EXPECT_EQ(LatencySignal::decodeRequest("probe\n{\"x\":1,\"c\":[{\"a\":1,\"p\":2,\"h\":\"h\",\"z\":0}]}"),
            (std::vector<Candidate>{{"h", 2, 1}}));
  // The first line must be exactly "probe" and end in a bare newline, and the body must be an
  // object. An entry that lacks a member or has one of the wrong type refuses the message; it does
  // not yield an empty list.
  for (const char* bad :
       {"PROBE\n{\"c\":[]}", "probe\r\n{\"c\":[]}", "probe\n{\"c\":[{\"h\":\"h\",\"p\":1}]}",
        "probe\n{\"c\":[{\"h\":\"h\",\"p\":\"1\",\"a\":0}]}", "probe\n", "probe\n[]", "probe {}"}) {
    EXPECT_EQ(LatencySignal::decodeRequest(bad), std::nullopt) << bad;
  }

  EXPECT_EQ(asString(LatencySignal::encodeReply(std::nullopt)), "{}");
  EXPECT_EQ(asString(LatencySignal::encodeReply(42)), "{\"ms\":42}");
  using Reply = LatencySignal::Reply;
  // An empty Reply means a readable reply without a figure, while std::nullopt further down means
  // the bytes could not be read. The two must stay distinct.
  EXPECT_EQ(LatencySignal::decodeReply(toBytes("{}")), Reply{});
  EXPECT_EQ(LatencySignal::decodeReply(toBytes("{\"ms\":null}")), Reply{});
  EXPECT_EQ(LatencySignal::decodeReply(toBytes("{\"ms\":42,\"other\":1}")), Reply{42});
  for (const char* bad : {"", "[]", "{\"ms\":\"42\"}", "{\"ms\":4.5}", "nonsense"}) {
    EXPECT_EQ(LatencySignal::decodeReply(toBytes(bad)), std::nullopt) << bad;
  }
  EXPECT_EQ(LatencySignal::decodeReply(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace latencySignalTest
}  // namespace wren
