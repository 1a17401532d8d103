// The classification helpers that turn raw observations into the words road reports carry.

#include "core/telemetry/RoadReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace wren::RoadReport {
namespace roadReportTest {
namespace {

using namespace std::chrono_literals;

// Fractions of a second are kept down to the tick of Time, which lets the tests step just below a
// boundary.
Time at(double unixSeconds) {
  return Time(std::chrono::duration_cast<Time::duration>(std::chrono::duration<double>(unixSeconds)));
}

// names repeats the order of allRoads, and the tests walk both by index.
TEST(RoadReportTest, RoadNamesRoundTripAndOnlyTunnelRoadsAreTunnel) {
  const char* names[] = {"api_cf",       "api_relay",     "api_edge",  "api_list",       "vpn_udp",
                         "vpn_udp_port", "vpn_relay",     "vpn_udp_alt", "vpn_relay_alt", "vpn_door",
                         "vpn_door_relay", "vpn_xhttp",   "vpn_x443",  "vpn_venc"};
  // Stops the test before names[i] could run past its end when a road is added.
  ASSERT_EQ(std::size(names), allRoads.size());
  for (std::size_t i = 0; i < allRoads.size(); ++i) {
    EXPECT_EQ(rawValue(allRoads[i]), names[i]);
    EXPECT_EQ(road(names[i]), allRoads[i]);
    // The first four roads are the api ones. A new api road placed later in allRoads would break
    // this index rule.
    EXPECT_EQ(isTunnel(allRoads[i]), i >= 4) << names[i];
  }
  // The match is exact: no other letter case, no trimming and no prefixes.
  for (const char* other : {"", "API_CF", "vpn_", "api_cf ", "vpn"}) EXPECT_FALSE(road(other)) << other;
}

TEST(RoadReportTest, HourIsWholeHoursSince1970RoundedDown) {
  EXPECT_EQ(hour(at(0)), 0);
  EXPECT_EQ(hour(at(3599.999)), 0);
  EXPECT_EQ(hour(at(3600)), 1);
  // 1767225600 / 3600 is exactly 490896.
  EXPECT_EQ(hour(at(1767225600)), 490896);
  EXPECT_EQ(hour(at(-1)), -1);  // before 1970: down, not towards zero
}

// Each time bucket includes its lower bound and excludes its upper one: 2.9999 is "1to3s" and 3 is
// "3to10s".
TEST(RoadReportTest, TimeAndTriesBuckets) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::optional<double> seconds;
    std::string_view word;
  };
  // Missing, negative and non-finite times give the empty word. -0.0 is not below zero, so it
  // counts as a time under one second.
  const Case times[] = {{std::nullopt, ""}, {std::nan(""), ""}, {inf, ""}, {-inf, ""}, {-0.001, ""},
                        {-0.0, "lt1s"},     {0, "lt1s"},         {0.9999, "lt1s"}, {1, "1to3s"}, {2.9999, "1to3s"},
                        {3, "3to10s"},      {9.9999, "3to10s"},  {10, "10to30s"}, {29.9999, "10to30s"},
                        {30, "gt30s"},      {1e9, "gt30s"}};
  // -999 only marks a missing time in the failure message.
  for (const auto& c : times) EXPECT_EQ(bucket(c.seconds), c.word) << (c.seconds ? *c.seconds : -999);

  // Zero and negative counts read as one try, and anything from 6 up shares the last word.
  const std::pair<std::int64_t, std::string_view> tries[] = {
      {std::numeric_limits<std::int64_t>::min(), "1"}, {-3, "1"}, {0, "1"}, {1, "1"}, {2, "2"}, {3, "3-5"},
      {5, "3-5"}, {6, "6+"}, {std::numeric_limits<std::int64_t>::max(), "6+"}};
  for (const auto& [n, word] : tries) EXPECT_EQ(triesBucket(n), word) << n;
}

// A code has 1 to 24 ASCII letters, digits or hyphens and comes back in lower case. Lower-casing
// happens before the character check, which is why the Kelvin sign passes while "ü" is refused.
TEST(RoadReportTest, LocationCodes) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"DE-FRA-1", "de-fra-1"},
      {"us", "us"},
      {"a", "a"},
      {"abcdefghijklmnopqrstuvwx", "abcdefghijklmnopqrstuvwx"},  // 24
      {"abcdefghijklmnopqrstuvwxy", std::nullopt},               // 25
      {"", std::nullopt},
      {"de fra", std::nullopt},
      {"de_fra", std::nullopt},
      {"zürich", std::nullopt},
      {"\xE2\x84\xAA" "r", "kr"},  // the Kelvin sign lower-cases to an ASCII "k"
      {"de\n", std::nullopt},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(locCode(text), code) << text;
}

// reachDirect() answers "ok" when the final word is "direct". Otherwise it says "fail" only if
// there are direct endpoints and all of them failed, and "skipped" in the remaining cases.
TEST(RoadReportTest, ReachWords) {
  const std::set<std::string, std::less<>> failed = {"a:1", "b:2"};
  struct Case {
    std::string_view final;
    std::vector<std::string> direct;
    std::string_view word;
  };
  // With {"a:1", "c:3"} the second endpoint is not among the failed ones, so the answer is
  // "skipped". The empty list needs its own rule, as "all failed" would hold for it trivially.
  const Case cases[] = {
      {"direct", {"a:1"}, "ok"},          // the final word wins even when the endpoint failed
      {"relay", {"a:1", "b:2"}, "fail"},  // every direct endpoint failed
      {"relay", {"a:1", "c:3"}, "skipped"},
      {"relay", {}, "skipped"},
  };
  for (const auto& c : cases) EXPECT_EQ(reachDirect(c.final, c.direct, failed), c.word) << c.final;

  // The two alt roads give "none", just like the api roads and no road at all.
  const std::pair<std::optional<Road>, std::string_view> finals[] = {
      {Road::vpnUdp, "direct"},        {Road::vpnUdpPort, "direct"}, {Road::vpnRelay, "relay"},
      {Road::vpnDoor, "door"},         {Road::vpnVenc, "door"},      {Road::vpnDoorRelay, "door_relay"},
      {Road::vpnXhttp, "xhttp"},       {Road::vpnX443, "xhttp"},     {Road::vpnUdpAlt, "none"},
      {Road::vpnRelayAlt, "none"},     {Road::apiCf, "none"},        {Road::apiList, "none"},
      {std::nullopt, "none"}};
  for (const auto& [r, word] : finals) EXPECT_EQ(reachFinal(r), word) << (r ? rawValue(*r) : "nothing");
}

TEST(RoadReportTest, TunnelAndDoorRoadsOfAHop) {
  // The relay flag outranks the port: 51820 is the main port here, yet the road is vpnRelay.
  EXPECT_EQ(tunnelRoad(true, 51820, {51820}), Road::vpnRelay);
  EXPECT_EQ(tunnelRoad(false, 51820, {51820, 443}), Road::vpnUdp);
  EXPECT_EQ(tunnelRoad(false, 443, {51820, 443}), Road::vpnUdpPort);  // only the first port is the main one
  // With no port list 443 counts as the main port, so 443 is vpnUdp and 51820 becomes vpnUdpPort,
  // the reverse of the lines above.
  EXPECT_EQ(tunnelRoad(false, 443, {}), Road::vpnUdp);
  EXPECT_EQ(tunnelRoad(false, 51820, {}), Road::vpnUdpPort);
  EXPECT_EQ(doorRoad(true), Road::vpnDoorRelay);
  EXPECT_EQ(doorRoad(false), Road::vpnDoor);
}

// The stall window is half open: it includes its start and ends just before 120 seconds.
TEST(RoadReportTest, StallWindowAndNetworkWords) {
  const Time t0 = at(1767225600);
  EXPECT_FALSE(isStall(t0, t0 - 1ms));
  EXPECT_TRUE(isStall(t0, t0));
  EXPECT_TRUE(isStall(t0, t0 + 119999ms));
  EXPECT_FALSE(isStall(t0, t0 + 120s));

  struct Case {
    std::optional<std::string> mccMnc;
    std::string_view kind;
    std::string word;
  };
  // "wifi" wins over a network code. On "cell" a code of five or six digits is passed through, and
  // any other length, a letter or no code gives "other". The kind is matched by exact case, so
  // "WIFI" is "other" too.
  const Case cases[] = {{std::nullopt, "wifi", "wifi"}, {"26201", "wifi", "wifi"}, {"26201", "cell", "26201"},
                        {"310260", "cell", "310260"},   {"2620", "cell", "other"}, {"3102601", "cell", "other"},
                        {"2620a", "cell", "other"},     {std::nullopt, "cell", "other"},
                        {std::nullopt, "wired", "other"}, {std::nullopt, "", "other"}, {"", "WIFI", "other"}};
  for (const auto& c : cases) EXPECT_EQ(net(c.mccMnc, c.kind), c.word) << c.kind << " " << c.mccMnc.value_or("-");
}

}  // namespace
}  // namespace roadReportTest
}  // namespace wren::RoadReport
