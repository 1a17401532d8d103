// The ledger's merge, first-send, ageing, trimming and removal rules, the add operations' input
// rules, and its tolerant stored form.

#include "core/telemetry/RoadReportLedger.h"

#include <gtest/gtest.h>

#include "core/telemetry/RoadReportPrint.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace wren::RoadReport {
namespace roadReportLedgerTest {
namespace {

using namespace std::chrono_literals;

constexpr double t0 = 1767225600;  // 2026-01-01 00:00 UTC, hour 490896
// Hours are whole hours since the Unix epoch: 1767225600 / 3600 = 490896. Change t0 and H
// together, or the records made at now no longer carry hour H.
constexpr std::int64_t H = 490896;

// The cast is needed because a floating-point duration does not convert implicitly to the clock's
// integer ticks. Fractions survive down to the tick, which the 2249.999 check on due relies on.
Time at(double unixSeconds) {
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(unixSeconds)));
}
const Time now = at(t0 + 1800);  // half past, still hour H

// The fixed fields match what add records for a failed "timeout" on wifi with no duration, so a
// later add can merge into an entry made here. Change one of them and the merge tests append a new
// record instead.
Entry entry(std::string road, std::int64_t h, std::int64_t n = 1, std::string cc = "") {
  return Entry{std::move(road), false, "timeout", "", "wifi", std::move(cc), h, n};
}
Reach reachAt(std::string loc, std::int64_t h) { return Reach{std::move(loc), "ok", "direct", 443, "wifi", "", h, 1}; }
Funnel funnelAt(std::string e, std::int64_t h) { return Funnel{std::move(e), h, 1}; }
// The rtt and cc are left absent here, while via is set, so tests can use via as an id.
Health healthAt(std::string via, std::int64_t h) {
  return Health{"vpn_relay", std::move(via), "fast", std::nullopt, "wifi", std::nullopt, h, 1};
}
// An empty cc passed here becomes a present but empty string, not an absent value as addTries
// records it. The trimming test can therefore dereference cc on these records.
Tries triesAt(std::string cc, std::int64_t h) { return Tries{"1", "wifi", std::move(cc), h, 1}; }

// ---- merging ---------------------------------------------------------------------------------------

TEST(RoadReportLedgerTest, RepeatsCountIntoOneRecordUpToTheTypesHighestCount) {
  // The two functions hide which list a row is about, so one loop can check the same counting rule
  // on five record types with different ceilings.
  struct Case {
    const char* name;
    std::function<void(Ledger&)> add;
    std::function<std::vector<std::int64_t>(const Ledger&)> counts;
    int times;
    std::int64_t highest;
  };
  auto ns = [](const auto& list) {
    std::vector<std::int64_t> out;
    for (const auto& r : list) out.push_back(r.n);
    return out;
  };
  // Each row adds more often than its ceiling allows: 80 reach adds must stop at 50, and 700
  // health adds at 600.
  const Case cases[] = {
      {"entry", [](Ledger& l) { l.add(Road::apiCf, false, "timeout", std::nullopt, "wifi", "", now, 0.5); },
       [&](const Ledger& l) { return ns(l.entries); }, 150, 100},
      {"reach", [](Ledger& l) { l.addReach("de", "ok", "direct", 443, "wifi", "", now, 0.5); },
       [&](const Ledger& l) { return ns(l.reach); }, 80, 50},
      {"funnel", [](Ledger& l) { l.addFunnel("sign_in", now); }, [&](const Ledger& l) { return ns(l.funnel); }, 150,
       100},
      {"health", [](Ledger& l) { l.addHealth(Road::vpnUdp, std::nullopt, "fast", "lt100", "wifi", "", now, 0.5); },
       [&](const Ledger& l) { return ns(l.health); }, 700, 600},
      {"tries", [](Ledger& l) { l.addTries("2", "wifi", "", now, 0.5); },
       [&](const Ledger& l) { return ns(l.tries); }, 700, 600},
  };
  for (const auto& c : cases) {
    Ledger ledger;
    for (int i = 0; i < 3; ++i) c.add(ledger);
    // Comparing with a one-element list checks two things at once: the count is 3, and the repeats
    // made no second record.
    EXPECT_EQ(c.counts(ledger), std::vector<std::int64_t>{3}) << c.name;
    // Counting resumes at 3 because three adds are already in the ledger, so c.times is the total
    // number of adds.
    for (int i = 3; i < c.times; ++i) c.add(ledger);
    EXPECT_EQ(c.counts(ledger), std::vector<std::int64_t>{c.highest}) << c.name;
  }
}

TEST(RoadReportLedgerTest, AMergeKeepsTheRecordsPlaceAndCountsIntoTheFirstWithItsKey) {
  Ledger ledger;
  // Two records share a key here, which add itself would not produce. The next add must count into
  // the first, 4 + 1 = 5, and leave the later one at 7. The apiEdge add finds no match and goes to
  // the end as the fourth record.
  ledger.entries = {entry("api_cf", H, 4), entry("api_relay", H), entry("api_cf", H, 7)};  // a hand-made duplicate
  ledger.add(Road::apiCf, false, "timeout", std::nullopt, "wifi", "", now, 0);
  ledger.add(Road::apiEdge, false, "timeout", std::nullopt, "wifi", "", now, 0);
  ASSERT_EQ(ledger.entries.size(), 4u);
  EXPECT_EQ(ledger.entries[0].n, 5);
  EXPECT_EQ(ledger.entries[2].n, 7);
  EXPECT_EQ(ledger.entries[3].road, "api_edge");
  // A stored count past the highest stays at the highest rather than growing or overflowing.
  ledger.entries[1].n = std::numeric_limits<std::int64_t>::max();
  // Adding 1 to the largest int64 would be signed overflow, so the ceiling has to be applied
  // without first computing that sum.
  ledger.add(Road::apiRelay, false, "timeout", std::nullopt, "wifi", "", now, 0);
  EXPECT_EQ(ledger.entries[1].n, 100);
}

TEST(RoadReportLedgerTest, FirstSendTimeIsSetByTheFirstRecordButNotByAFunnelEvent) {
  Ledger ledger;
  // addFunnel takes no random fraction, so it has nothing to spread a first send with and leaves
  // nextSendAt unset.
  ledger.addFunnel("sign_in", now);
  EXPECT_FALSE(ledger.nextSendAt);
  EXPECT_TRUE(ledger.due(now));  // records and no send time: due at once
  // The last argument is a fraction that spreads the first send over 1800 seconds: 0.25 * 1800 =
  // 450, which gives t0 + 2250.
  ledger.addTries("1", "wifi", "", now, 0.25);
  EXPECT_EQ(ledger.nextSendAt, t0 + 1800 + 450);
  // The time is already set, so this fraction of 1.0 must have no effect. Otherwise each new
  // record would push the send further away.
  ledger.add(Road::apiCf, true, "", 0.1, "wifi", "", now + 10s, 1.0);
  EXPECT_EQ(ledger.nextSendAt, t0 + 1800 + 450);  // kept
  // The send time itself counts as due: one millisecond before it the answer is no, and exactly on
  // it yes.
  EXPECT_FALSE(ledger.due(at(t0 + 2249.999)));
  EXPECT_TRUE(ledger.due(at(t0 + 2250)));

  // Unlike a new record, an attempt replaces the send time. It is 10800 seconds ahead plus the
  // spread, here the full 1800 for a fraction of 1.0.
  ledger.attempted(now, 1.0);
  EXPECT_EQ(ledger.nextSendAt, t0 + 1800 + 10800 + 1800);

  Ledger empty;
  // A send time of 0 is long past, so this isolates the other condition: due also needs at least
  // one record.
  empty.nextSendAt = 0;
  EXPECT_FALSE(empty.due(now));  // nothing to send however late
}

// ---- ageing and trimming ------------------------------------------------------------------------

TEST(RoadReportLedgerTest, PruneKeepsTheLast48HoursOfEveryList) {
  Ledger ledger;
  // The four hours sit on either side of both limits. H - 49 is too old, and H + 1 lies in the
  // future, as after a clock was set back; both go. H - 48 began 48.5 hours before now but stays,
  // because ages are compared in whole hours and not in seconds.
  for (std::int64_t h : {H - 49, H - 48, H, H + 1}) {
    ledger.entries.push_back(entry("api_cf", h));
    ledger.reach.push_back(reachAt("de", h));
    ledger.funnel.push_back(funnelAt("sign_in", h));
    ledger.health.push_back(healthAt("r", h));
    ledger.tries.push_back(triesAt("", h));
  }
  ledger.prune(now);
  EXPECT_EQ(ledger.entries, (std::vector{entry("api_cf", H - 48), entry("api_cf", H)}));
  EXPECT_EQ(ledger.reach, (std::vector{reachAt("de", H - 48), reachAt("de", H)}));
  EXPECT_EQ(ledger.funnel, (std::vector{funnelAt("sign_in", H - 48), funnelAt("sign_in", H)}));
  EXPECT_EQ(ledger.health, (std::vector{healthAt("r", H - 48), healthAt("r", H)}));
  EXPECT_EQ(ledger.tries, (std::vector{triesAt("", H - 48), triesAt("", H)}));
}

TEST(RoadReportLedgerTest, TrimmingSortsEntriesAndReachByHourButKeepsTheOrderOfHealthAndTries) {
  using Tagged = std::vector<std::pair<std::int64_t, std::string>>;  // (hour, id) in list order
  // Here made is how many records go in, kept how many survive prune, and sorted whether the list
  // is put in hour order before its front is cut.
  struct Case {
    const char* name;
    int made;
    std::size_t kept;
    bool sorted;
    std::function<void(Ledger&, std::int64_t, const std::string&)> put;
    std::function<Tagged(const Ledger&)> tags;
  };
  // The id function picks whichever text field of the record holds the unique id, so lists of
  // different types can be compared as plain (hour, id) pairs.
  auto tagsOf = [](const auto& list, auto id) {
    Tagged out;
    for (const auto& r : list) out.emplace_back(r.h, id(r));
    return out;
  };
  // The funnel row keeps 300 of 300: prune ages that list but sets no size limit that 300 records
  // would reach.
  const Case cases[] = {
      {"entries", 300, 200, true, [](Ledger& l, auto h, auto& id) { l.entries.push_back(entry("api_cf", h, 1, id)); },
       [&](const Ledger& l) { return tagsOf(l.entries, [](auto& r) { return r.cc; }); }},
      {"reach", 150, 100, true, [](Ledger& l, auto h, auto& id) { l.reach.push_back(reachAt(id, h)); },
       [&](const Ledger& l) { return tagsOf(l.reach, [](auto& r) { return r.loc; }); }},
      {"health", 300, 200, false, [](Ledger& l, auto h, auto& id) { l.health.push_back(healthAt(id, h)); },
       [&](const Ledger& l) { return tagsOf(l.health, [](auto& r) { return *r.via; }); }},
      {"tries", 300, 200, false, [](Ledger& l, auto h, auto& id) { l.tries.push_back(triesAt(id, h)); },
       [&](const Ledger& l) { return tagsOf(l.tries, [](auto& r) { return *r.cc; }); }},
      {"funnel", 300, 300, false, [](Ledger& l, auto h, auto& id) { l.funnel.push_back(funnelAt(id, h)); },
       [&](const Ledger& l) { return tagsOf(l.funnel, [](auto& r) { return r.e; }); }},
  };
  for (const auto& c : cases) {
    Ledger ledger;
    Tagged made;
    for (int i = 0; i < c.made; ++i) {
      // For i = 0 to 4 this gives H-4, H-1, H-3, H, H-2, and then repeats. These hours are well
      // inside the 48-hour window, so whatever disappears was lost to trimming and not to age.
      const std::int64_t h = H - 4 + (i * 3) % 5;  // the lowest hours spread through the list
      made.emplace_back(h, "id" + std::to_string(i));
      // The record goes straight into the list, past the checks and merging of the add operations,
      // so the list can grow beyond its limit before prune runs.
      c.put(ledger, h, made.back().second);
    }
    ledger.prune(now);
    Tagged expected = made;
    // The sort must be stable, since records of one hour keep their insertion order. With 300
    // entries there are 60 per hour, so the 100 cut are the 60 of H-4 and the first 40 of H-3.
    if (c.sorted) std::stable_sort(expected.begin(), expected.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // The cut is at the front in both cases. For an unsorted list that means the records added
    // first go, whatever their hour; where kept equals made, nothing is erased.
    expected.erase(expected.begin(), expected.end() - static_cast<std::ptrdiff_t>(c.kept));
    EXPECT_EQ(c.tags(ledger), expected) << c.name;
  }
}

TEST(RoadReportLedgerTest, TwoHundredAndFiveEntriesLoseTheFiveOfTheLowestHoursEarliestFirst) {
  Ledger ledger;
  // The few old entries are placed at the start, middle and end, so neither cutting the front of
  // the unsorted list nor cutting its end would give the expected result.
  for (int i = 0; i < 205; ++i) ledger.entries.push_back(entry("api_cf", i < 3 || i == 100 || i >= 203 ? H - 2 : H, 1,
                                                               std::to_string(i)));
  // Hour H-2 holds 0, 1, 2, 100, 203, 204: the five earliest of them go, 204 stays first.
  ledger.prune(now);
  ASSERT_EQ(ledger.entries.size(), 200u);
  // This entry was added last but now stands first, which shows that the sorted order is what
  // stays in the ledger.
  EXPECT_EQ(ledger.entries.front().cc, "204");
  EXPECT_EQ(ledger.entries[1].cc, "3");
  EXPECT_EQ(ledger.entries.back().cc, "202");
}

// ---- removal ----------------------------------------------------------------------------------

TEST(RoadReportLedgerTest, RemovingASentBatchSubtractsItsCounts) {
  struct Case {
    const char* name;
    std::vector<Entry> ledger;
    std::vector<Entry> sent;
    std::vector<Entry> left;
  };
  // Each sent record is subtracted from the first held record with its key, which disappears once
  // nothing is left. In "each in order" the sent 2 uses up the first record, so the sent 1 meets
  // the next one: 4 - 1 = 3. In the overflow row 2 minus the smallest int64 cannot be represented,
  // so the held count must stay at 2.
  const Case cases[] = {
      {"grown since the cut", {entry("api_cf", H, 5)}, {entry("api_cf", H, 3)}, {entry("api_cf", H, 2)}},
      {"exactly sent", {entry("api_cf", H, 3), entry("api_edge", H)}, {entry("api_cf", H, 3)}, {entry("api_edge", H)}},
      {"more sent than held", {entry("api_cf", H, 2)}, {entry("api_cf", H, 9)}, {}},
      {"key gone", {entry("api_cf", H, 2)}, {entry("api_cf", H - 1, 2)}, {entry("api_cf", H, 2)}},
      {"first with the key", {entry("api_cf", H, 2), entry("api_cf", H, 4)}, {entry("api_cf", H, 2)},
       {entry("api_cf", H, 4)}},
      {"each in order", {entry("api_cf", H, 2), entry("api_cf", H, 4)}, {entry("api_cf", H, 2), entry("api_cf", H, 1)},
       {entry("api_cf", H, 3)}},
      {"count that would overflow", {entry("api_cf", H, 2)},
       {entry("api_cf", H, std::numeric_limits<std::int64_t>::min())}, {entry("api_cf", H, 2)}},
  };
  for (const auto& c : cases) {
    Ledger ledger;
    ledger.entries = c.ledger;
    // These two values are unrelated to the batch and are set so that a remove which rebuilt the
    // whole ledger would show up.
    ledger.raceGroup = 4;
    ledger.nextSendAt = 7;
    ledger.remove(c.sent);
    EXPECT_EQ(ledger.entries, c.left) << c.name;
    EXPECT_EQ(ledger.raceGroup, 4) << c.name;
    EXPECT_EQ(ledger.nextSendAt, 7) << c.name;
  }
  // The other four lists follow the same rule.
  Ledger ledger;
  ledger.reach = {reachAt("de", H)};
  ledger.reach[0].n = 3;
  ledger.funnel = {funnelAt("sign_in", H)};
  ledger.health = {healthAt("r", H)};
  ledger.tries = {triesAt("de", H)};
  ledger.remove(std::vector{reachAt("de", H)});
  ledger.remove(std::vector{funnelAt("sign_in", H)});
  ledger.remove(std::vector{healthAt("r", H)});
  // The country differs from the held record's, so the key does not match and the record must
  // survive, unlike the funnel and health records above, which were sent in full.
  ledger.remove(std::vector{triesAt("fr", H)});
  EXPECT_EQ(ledger.reach.at(0).n, 2);
  EXPECT_TRUE(ledger.funnel.empty());
  EXPECT_TRUE(ledger.health.empty());
  EXPECT_EQ(ledger.tries.size(), 1u);
}

// ---- what each add records -----------------------------------------------------------------------

TEST(RoadReportLedgerTest, AddRecordsTheWordsOfItsInput) {
  Ledger ledger;
  // A success drops the error word it was given. 0.9999 and 1.0 sit on either side of a bucket
  // edge, and exactly one second belongs to the upper bucket, 1to3s.
  ledger.add(Road::apiCf, true, "timeout", 0.9999, "wifi", "de", now, 0);
  ledger.add(Road::apiCf, true, "", 1.0, "wifi", "de", now, 0);
  // NaN fails ordinary comparisons and could slip into some bucket by default; it has to be
  // recorded as no duration.
  ledger.add(Road::apiCf, true, "", std::nan(""), "wifi", "de", now, 0);
  // An unknown error word becomes "other" instead of being stored as given, and the 5.0 seconds
  // are dropped because the attempt failed.
  ledger.add(Road::vpnUdp, false, "made_up", 5.0, "other", "", now, 0);
  ledger.add(Road::vpnUdp, false, "no_data", std::nullopt, "other", "", now, 0);
  const std::vector<Entry> expected = {
      {"api_cf", true, "", "lt1s", "wifi", "de", H, 1},      {"api_cf", true, "", "1to3s", "wifi", "de", H, 1},
      {"api_cf", true, "", "", "wifi", "de", H, 1},          {"vpn_udp", false, "other", "", "other", "", H, 1},
      {"vpn_udp", false, "no_data", "", "other", "", H, 1}};
  EXPECT_EQ(ledger.entries, expected);
}

TEST(RoadReportLedgerTest, AddReachChecksItsWordsAndKeepsOnlyADirectPort) {
  struct Case {
    std::string loc, direct, final;
    std::optional<std::int64_t> port;
    std::optional<Reach> recorded;
  };
  // A bad port and a bad word are treated differently. Ports 0 and 70000 are left out while the
  // record stays, but an unknown word, a space in the location, an empty one or one of 25
  // characters rejects the whole record. The location is lower-cased first, so "DE-FRA-2" is
  // accepted as "de-fra-2".
  const Case cases[] = {
      {"DE-FRA-2", "ok", "direct", 443, Reach{"de-fra-2", "ok", "direct", 443, "wifi", "de", H, 1}},
      {"de", "fail", "relay", 51820, Reach{"de", "fail", "relay", std::nullopt, "wifi", "de", H, 1}},
      {"de", "ok", "direct", 0, Reach{"de", "ok", "direct", std::nullopt, "wifi", "de", H, 1}},
      {"de", "ok", "direct", 70000, Reach{"de", "ok", "direct", std::nullopt, "wifi", "de", H, 1}},
      {"de", "ok", "direct", 65535, Reach{"de", "ok", "direct", 65535, "wifi", "de", H, 1}},
      {"de fra", "ok", "direct", 443, std::nullopt},
      {"", "ok", "direct", 443, std::nullopt},
      {"abcdefghijklmnopqrstuvwxy", "ok", "direct", 443, std::nullopt},
      {"de", "maybe", "direct", 443, std::nullopt},
      {"de", "ok", "tunnel", 443, std::nullopt},
  };
  for (const auto& c : cases) {
    Ledger ledger;
    ledger.addReach(c.loc, c.direct, c.final, c.port, "wifi", "de", now, 0);
    EXPECT_EQ(ledger.reach, c.recorded ? std::vector{*c.recorded} : std::vector<Reach>{}) << c.loc << c.final;
    // Rejected input must not start the send timer either.
    EXPECT_EQ(ledger.nextSendAt.has_value(), c.recorded.has_value()) << c.loc << c.final;
  }
}

TEST(RoadReportLedgerTest, AddFunnelTakesOnlyLowerCaseNamesOf3To24Characters) {
  // The alphabet strings test the length limits: a to x is 24 letters and counts, a to y is 25 and
  // does not. Digits and hyphens are refused even in a name of valid length.
  const std::pair<std::string_view, bool> cases[] = {
      {"sign_in", true},  {"first_connect", true}, {"abc", true}, {"abcdefghijklmnopqrstuvwx", true},
      {"Sign_in", false}, {"ab", false},           {"a", false},  {"abcdefghijklmnopqrstuvwxy", false},
      {"sign-in", false}, {"sign_in2", false},     {"", false},   {"sign in", false}};
  for (const auto& [name, counted] : cases) {
    Ledger ledger;
    ledger.addFunnel(name, now);
    EXPECT_EQ(ledger.funnel.size(), counted ? 1u : 0u) << name;
  }
}

TEST(RoadReportLedgerTest, AddHealthAndAddTriesCheckTheirWords) {
  // 64 characters is the longest via that is kept. One more and the via is dropped, but the health
  // record itself is still counted.
  const std::string via64(64, 'v'), via65(65, 'v');
  struct Case {
    const char* name;
    Road road;
    std::optional<std::string> via;
    std::string speed, rtt, cc;
    std::optional<Health> recorded;
  };
  // The via is kept for the relay roads and dropped for vpnUdp. An empty rtt or country is
  // recorded as absent, whereas an unknown speed or rtt word, or a road that is not a VPN one,
  // rejects the record.
  const Case cases[] = {
      {"relay keeps via", Road::vpnRelay, "r1:443", "slow", "lt300", "de",
       Health{"vpn_relay", "r1:443", "slow", "lt300", "wifi", "de", H, 1}},
      {"udp drops via", Road::vpnUdp, "r1:443", "fast", "", "",
       Health{"vpn_udp", std::nullopt, "fast", std::nullopt, "wifi", std::nullopt, H, 1}},
      {"door relay, 64", Road::vpnDoorRelay, via64, "mid", "gt300", "",
       Health{"vpn_door_relay", via64, "mid", "gt300", "wifi", std::nullopt, H, 1}},
      {"alt relay, 65", Road::vpnRelayAlt, via65, "mid", "lt100", "",
       Health{"vpn_relay_alt", std::nullopt, "mid", "lt100", "wifi", std::nullopt, H, 1}},
      {"empty via", Road::vpnRelay, "", "mid", "lt100", "", Health{"vpn_relay", std::nullopt, "mid", "lt100", "wifi",
                                                                   std::nullopt, H, 1}},
      {"api road", Road::apiRelay, std::nullopt, "fast", "", "", std::nullopt},
      {"bad speed", Road::vpnUdp, std::nullopt, "quick", "", "", std::nullopt},
      {"bad rtt", Road::vpnUdp, std::nullopt, "fast", "lt50", "", std::nullopt},
  };
  for (const auto& c : cases) {
    Ledger ledger;
    ledger.addHealth(c.road, c.via, c.speed, c.rtt, "wifi", c.cc, now, 0);
    EXPECT_EQ(ledger.health, c.recorded ? std::vector{*c.recorded} : std::vector<Health>{}) << c.name;
  }

  Ledger ledger;
  // The last three strings are not accepted words and must leave no record. Reading b[0] of the
  // empty string is valid, as it yields the terminating null.
  for (const char* b : {"1", "2", "3-5", "6+", "7", "", "3"}) ledger.addTries(b, "other", b[0] == '2' ? "de" : "", now, 0);
  const std::vector<Tries> expected = {{"1", "other", std::nullopt, H, 1},
                                       {"2", "other", "de", H, 1},
                                       {"3-5", "other", std::nullopt, H, 1},
                                       {"6+", "other", std::nullopt, H, 1}};
  EXPECT_EQ(ledger.tries, expected);
}

// ---- stored form ------------------------------------------------------------------------------------

TEST(RoadReportLedgerTest, StoredFormRoundTripsAndReadsMemberByMember) {
  // The constructor takes four of the lists and the send time, so tries and raceGroup are set
  // afterwards. Every member holds something, so a field forgotten in encode or decode breaks the
  // comparison. The quarter second is exact in binary, so the equality is not blurred by rounding.
  Ledger full({entry("api_cf", H, 3, "de")}, {reachAt("de", H)}, {funnelAt("sign_in", H)}, {healthAt("r", H)},
              t0 + 0.25);
  full.tries = {triesAt("de", H)};
  full.raceGroup = 12;
  auto bytes = full.encode();
  ASSERT_TRUE(bytes);
  EXPECT_EQ(Ledger::decode(*bytes), full);

  // This valid entry goes beside damaged members to show that it survives them.
  const std::string good = R"({"road":"api_cf","ok":false,"err":"timeout","t":"","net":"wifi","cc":"","h":5,"n":2})";
  struct Case {
    const char* name;
    std::string text;
    std::function<void(const Ledger&)> check;
  };
  // Damage is contained per member. One bad element empties its own list, and a raceGroup or
  // nextSendAt of the wrong type reads as absent, while the other members load. Null is accepted
  // for optional fields, but a null err or an h of 5.5 makes the entry bad, and with it the list.
  const Case cases[] = {
      {"one bad health element empties health only",
       R"({"entries":[)" + good + R"(],"health":[{"road":"vpn_udp","speed":"fast","net":"wifi","h":1,"n":1},{"road":1}]})",
       [](const Ledger& l) {
         EXPECT_EQ(l.entries.size(), 1u);
         EXPECT_TRUE(l.health.empty());
       }},
      {"race group of the wrong type", R"({"raceGroup":"3","nextSendAt":12.5,"entries":[)" + good + "]}",
       [](const Ledger& l) {
         EXPECT_FALSE(l.raceGroup);
         EXPECT_EQ(l.nextSendAt, 12.5);
         EXPECT_EQ(l.entries.size(), 1u);
       }},
      {"nulls and missing members", R"({"entries":null,"reach":{},"raceGroup":null,"nextSendAt":"soon"})",
       [](const Ledger& l) { EXPECT_EQ(l, Ledger{}); }},
      {"optional fields null", R"({"health":[{"road":"vpn_relay","via":null,"speed":"fast","rtt":null,"net":"wifi","cc":null,"h":1,"n":1}],"tries":[{"b":"1","net":"wifi","h":1,"n":1}]})",
       [](const Ledger& l) {
         ASSERT_EQ(l.health.size(), 1u);
         EXPECT_FALSE(l.health[0].via);
         EXPECT_FALSE(l.tries.at(0).cc);
       }},
      {"a required member null", R"({"entries":[{"road":"api_cf","ok":false,"err":null,"t":"","net":"wifi","cc":"","h":5,"n":2}]})",
       [](const Ledger& l) { EXPECT_TRUE(l.entries.empty()); }},
      {"an integer written with a fraction", R"({"entries":[{"road":"api_cf","ok":false,"err":"","t":"","net":"wifi","cc":"","h":5.5,"n":2}],"raceGroup":2})",
       [](const Ledger& l) {
         EXPECT_TRUE(l.entries.empty());
         EXPECT_EQ(l.raceGroup, 2);
       }},
  };
  for (const auto& c : cases) {
    auto ledger = Ledger::decode(asBytes(c.text));
    ASSERT_TRUE(ledger) << c.name;
    // The check functions do not know which row they belong to, so the trace adds the row name to
    // failures reported inside them.
    SCOPED_TRACE(c.name);
    c.check(*ledger);
  }
  // Tolerance ends at the document itself: text that is not one complete JSON object, including an
  // object with trailing characters, yields no ledger at all instead of an empty one.
  for (std::string_view whole : {"", "not json", "[]", "\"ledger\"", "{\"entries\":[]} x"})
    EXPECT_FALSE(Ledger::decode(asBytes(whole))) << whole;

  // Written members: the five lists always, the two optionals only when present.
  auto written = nlohmann::json::parse(asString(*Ledger{}.encode()));
  // Both sides are parsed JSON, so member order and spacing in the encoded bytes do not affect the
  // result.
  EXPECT_EQ(written, nlohmann::json::parse(R"({"entries":[],"reach":[],"funnel":[],"health":[],"tries":[]})"));
}

}  // namespace
}  // namespace roadReportLedgerTest
}  // namespace wren::RoadReport
