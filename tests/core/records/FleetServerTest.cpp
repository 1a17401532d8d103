/*
 * Tests the server record of the fleet, the answers derived from it, and the lists that carry it.
 * The reader table shows which keys fail a server and which are dropped when unusable. Further
 * tests work on servers in memory and check availability and relay candidates. The last ones write
 * and read servers again, singly, in a fleet answer and in the cache, where order has to survive.
 */
#include "core/records/FleetServer.h"

#include <gtest/gtest.h>

#include "RecordFixtures.h"

namespace wren {
namespace fleetServerTest {
namespace {

using test::failsAt;
using Case = test::ReaderCase<FleetServer>;
using PV = FleetServer::PingVia;

// The base for the reader table and the availability cases; its default status is online.
FleetServer minimal() {
  FleetServer s;
  s.id = "de-fra-1";
  s.name = "Frankfurt 1";
  return s;
}

// Unusable hints are dropped and not clamped: est_ms counts from 1 to 5000 and a relay's
// milliseconds up to 2000, so 5001 means no estimate. A reach other than the lower-case "relay"
// reads as "ok". In a mixed relay list the good entries survive. Wrong types in port, note or
// latitude fail the server instead.
TEST(FleetServerTest, ReaderTable) {
  using S = FleetServer&;
  test::runReaderTable<FleetServer>(
      "fleet_server", minimal(),
      {
          {"minimal", [](S) {}},
          {"null_defaults", [](S) {}},
          {"ports_without_port", [](S s) {
             s.ports = {443, 8443};
             // Without a port of its own the server takes the first of its list.
             s.port = 443;
           }},
          {"empty_note", [](S s) { s.status = "offline"; }},
          {"null_text_note", [](S) {}},
          {"reach_upper_relay", [](S) {}},
          {"reach_number", [](S) {}},
          {"reach_relay", [](S s) { s.reach = "relay"; }},
          {"ping_via_2000", [](S s) { s.pingVia = PV{"203.0.113.7", 2000}; }},
          {"ping_via_2001", [](S) {}},
          {"ping_via_negative", [](S) {}},
          {"ping_via_text", [](S) {}},
          {"ping_via_empty_host", [](S) {}},
          {"ping_vias_mixed", [](S s) { s.pingVias = {{"203.0.113.7", 10}, {"203.0.113.9", 0}}; }},
          {"ping_vias_not_list", [](S) {}},
          {"est_ms_0", [](S) {}},
          {"est_ms_1", [](S s) { s.estMs = 1; }},
          {"est_ms_5000", [](S s) { s.estMs = 5000; }},
          {"est_ms_5001", [](S) {}},
          {"est_ms_text", [](S) {}},
          failsAt<FleetServer>("missing_id", "id"),
          failsAt<FleetServer>("text_port", "port"),
          failsAt<FleetServer>("null_name", "name"),
          failsAt<FleetServer>("number_note", "note"),
          failsAt<FleetServer>("text_latitude", "latitude"),
      });
}

TEST(FleetServerTest, MinimalServerIsOnlineWithNothingElse) {
  FleetServer s = test::readFixture<FleetServer>("fleet_server", "minimal");
  EXPECT_EQ(s.port, 0);
  EXPECT_EQ(s.status, "online");
  EXPECT_EQ(s.reach, "ok");
  EXPECT_TRUE(s.isOnline());
  EXPECT_FALSE(s.unavailableReason());
  EXPECT_TRUE(s.relayCandidates().empty());
  EXPECT_FALSE(s.mayFail());
}

// The status is compared without regard to case. Online, busy and up count as available, and a
// note is then ignored. Otherwise the note is the reason, with a stock text if there is none. An
// empty status counts as offline.
TEST(FleetServerTest, AvailabilityTable) {
  struct Case {
    const char* status;
    std::optional<std::string> note;
    std::optional<std::string> reason;
  };
  const Case cases[] = {
      {"ONLINE", std::nullopt, std::nullopt},
      {"Busy", std::nullopt, std::nullopt},
      {"up", "ignored", std::nullopt},
      {"Maintenance", std::nullopt, "Under maintenance"},
      {"Maintenance", "Moving racks", "Moving racks"},
      {"offline", std::nullopt, "Temporarily offline"},
      {"", std::nullopt, "Temporarily offline"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    FleetServer s = minimal();
    s.status = c.status;
    s.note = c.note;
    EXPECT_EQ(s.unavailableReason(), c.reason);
    // The two answers have to agree: there is a reason exactly when the server is not online.
    EXPECT_EQ(s.isOnline(), !c.reason.has_value());
  }
}

TEST(FleetServerTest, RelayCandidatesPreferTheList) {
  FleetServer full = test::readFixture<FleetServer>("fleet_server", "full");
  EXPECT_EQ(full.relayCandidates(), (std::vector<PV>{{"203.0.113.8", 5}, {"203.0.113.9", 0}}));
  full.pingVias.clear();
  EXPECT_EQ(full.relayCandidates(), (std::vector<PV>{{"203.0.113.7", 12}}));
  EXPECT_TRUE(full.mayFail());
}

TEST(FleetServerTest, RoundTripsKeepEveryKeyAndOrder) {
  EXPECT_GT(test::roundTripFolder<FleetServer>("fleet_server"), 15);
  // ordered_json keeps the keys as written. Plain nlohmann::json would sort them and hide a change
  // in the writer's order.
  auto doc = nlohmann::ordered_json::parse(json::encode(test::readFixture<FleetServer>("fleet_server", "minimal")));
  std::vector<std::string> keys;
  for (const auto& [k, v] : doc.items()) keys.push_back(k);
  // Empty lists are written, while the optionals that are unset, such as note and ping_via, have
  // no key.
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "country", "flag", "host", "port", "ports", "status", "reach",
                                            "ping_vias"}));
}

TEST(FleetServerTest, FleetAnswerAndCache) {
  auto withOrder = test::readFixture<FleetResponse>("fleet_response", "with_order");
  ASSERT_EQ(withOrder.servers.size(), 2u);
  EXPECT_EQ(withOrder.servers[0].id, "de-fra-1");
  EXPECT_EQ(withOrder.apiOrder, (std::vector<std::string>{"direct", "relay", "edge"}));
  auto again = json::decode<FleetResponse>(json::encode(withOrder));
  EXPECT_EQ(again.servers, withOrder.servers);
  EXPECT_EQ(again.apiOrder, withOrder.apiOrder);

  auto without = test::readFixture<FleetResponse>("fleet_response", "without_order");
  EXPECT_FALSE(without.apiOrder);
  // A missing order is left out of the text, so it reads back as missing.
  EXPECT_EQ(json::encode(without).find("api_order"), std::string::npos);

  // One bad server fails the whole answer and is not skipped.
  EXPECT_THROW(test::readFixture<FleetResponse>("fleet_response", "one_bad_server"), json::Error);
  EXPECT_THROW(test::readFixture<FleetResponse>("fleet_response", "missing_servers"), json::Error);

  // The fleet cache is a bare array of servers, in the fleet's order.
  auto cache = json::decodeList<FleetServer>(test::fixture("fleet_cache/two_servers.json"));
  ASSERT_EQ(cache.size(), 2u);
  EXPECT_EQ(cache[1].id, "de-fra-1");
  // encodeList has to produce the same bare array that decodeList takes, or a written cache could
  // not be read again.
  EXPECT_EQ(json::decodeList<FleetServer>(json::encodeList(cache)), cache);

  auto big = test::readFixture<FleetResponse>("fleet_response", "fleet_500");
  ASSERT_EQ(big.servers.size(), 500u);
  // The last of 500 entries, counted from zero, shows that a long list is neither cut nor
  // reordered at its end.
  EXPECT_EQ(big.servers[499].id, "srv-499");
}

}  // namespace
}  // namespace fleetServerTest
}  // namespace wren
