/*
 * Tests how a device profile is read, written and turned into its alternative form. The reader
 * table starts from the smallest valid profile and states for each fixture either how the result
 * differs or at which key reading fails. The writer tests encode a profile that was read and parse
 * the text again, so a fault in either direction shows. The remaining tests derive the alternative
 * profile, the memory key and the hidden state from profiles already in memory.
 */
#include "core/records/DeviceProfile.h"

#include <gtest/gtest.h>

#include "RecordFixtures.h"

namespace wren {
namespace deviceProfileTest {
namespace {

using test::fixture;

// The base for the reader table. It has to equal what the "minimal" fixture reads as, and a change
// here shifts the expected result of every row that does not fail.
DeviceProfile minimal() {
  DeviceProfile p;
  p.deviceId = 41;
  p.address = "10.66.0.2/32";
  p.server.id = "de-fra-1";
  p.server.publicKey = "c2VydmVyLXB1YmxpYy1rZXk=";
  return p;
}

DeviceProfile readFixture(const std::string& name) {
  return json::decode<DeviceProfile>(fixture("device_profile/" + name + ".json"));
}

// Keys differ in how they take a bad value. A wrong type in mtu, dns or the preshared key fails
// the whole profile, while keepalive, door_race and prefer_relay silently keep their defaults. A
// whole number written as a float is accepted for mtu, but a fraction fails and is not rounded.
TEST(DeviceProfileTest, ReaderTable) {
  using P = DeviceProfile&;
  const auto fails = [](const char* file, const char* key) { return test::failsAt<DeviceProfile>(file, key); };
  test::runReaderTable<DeviceProfile>("device_profile", minimal(), {
      {"minimal", [](P) {}},
      // Defaulted keys: missing or null take the default, a wrong type fails.
      {"null_mtu", [](P) {}},
      fails("string_mtu", "mtu"),
      {"float_whole_mtu", [](P p) { p.mtu = 1400; }},
      fails("fraction_mtu", "mtu"),
      fails("number_dns", "dns"),
      fails("obfuscation_array", "obfuscation"),
      fails("server_number_name", "server.name"),
      fails("server_string_ports", "server.ports"),
      fails("server_bad_relay_element", "server.relays[1]"),
      // Required keys.
      fails("missing_device_id", "device_id"),
      fails("missing_address", "address"),
      fails("missing_server", "server"),
      fails("server_missing_public_key", "server.public_key"),
      // Optional text through the empty-or-"null" rule; a wrong type still fails.
      {"empty_preshared_key", [](P) {}},
      {"null_text_preshared_key", [](P) {}},
      fails("number_preshared_key", "preshared_key"),
      // Lenient keys with ranges.
      {"keepalive_2", [](P) {}},
      {"keepalive_3", [](P p) { p.keepalive = 3; }},
      {"keepalive_25", [](P p) { p.keepalive = 25; }},
      {"keepalive_26", [](P) {}},
      {"string_keepalive", [](P) {}},
      {"door_race_0", [](P p) { p.doorRace = 0; }},
      {"door_race_9", [](P p) { p.doorRace = 9; }},
      {"door_race_10", [](P) {}},
      {"door_race_negative", [](P) {}},
      {"bare_number_door_race", [](P) {}},
      {"number_prefer_relay", [](P) {}},
      {"broken_nested_records", [](P p) { p.server.publicKey = "k"; }},
      {"lease_terms_defaults", [](P p) { p.connectKeys = ConnectKeys::Terms{1800, 300, std::nullopt, std::nullopt}; }},
      // Obfuscation maps.
      {"obfuscation_scalars",
       [](P p) {
         // Values are held as text whatever their JSON type, so a boolean becomes "true" and a
         // very large number takes the exponent form. An empty text is kept here, unlike an empty
         // preshared key.
         p.obfuscation = {{"jc", "4"}, {"s1", "1.5"}, {"i1", ""}, {"b", "true"}, {"neg", "-2"}, {"big", "1e+15"}};
       }},
      {"obfuscation_case_clash", [](P p) { p.obfuscation = {{"jc", "lower"}}; }},
      {"obfuscation_case_clash_reversed", [](P p) { p.obfuscation = {{"jc", "lower"}}; }},
      {"alt_obfuscation_array",
       [](P p) { p.alt = DeviceProfile::AltProfile{"10.67.0.2/32", {}, {"203.0.113.7:2053"}, {}, false, false}; }},
      {"alt_without_address", [](P) {}},
      // Server host rules.
      {"blank_host", [](P) {}},
      {"unicode_blank_host", [](P p) {
         p.server.host = "198.51.100.4";
         p.server.ports = {443};
       }},
      {"port_first_not_in_ports", [](P p) {
         // No portFirst is expected: a first port that is not among the listed ports is dropped,
         // and the rest of the server stays usable.
         p.server.host = "198.51.100.4";
         p.server.ports = {443};
       }},
  });
}

// Values that differ from the defaults, such as an mtu of 1380 against 1280, make a field that the
// reader skipped show up.
TEST(DeviceProfileTest, FullProfileReadsEveryField) {
  DeviceProfile p = readFixture("full");
  EXPECT_EQ(p.deviceId, 1234567);
  EXPECT_EQ(p.dns, "10.64.0.1");
  EXPECT_EQ(p.mtu, 1380);
  EXPECT_EQ(p.pqPsk, (DeviceProfile::PqPsk{"mlkem768-hkdf-sha256", "Y3Q=", "c2FsdA==", "d3JhcHBlZA=="}));
  EXPECT_EQ(p.server.ports, (std::vector<std::int64_t>{443, 51820, 8080}));
  EXPECT_EQ(p.server.portFirst, 51820);
  EXPECT_EQ(p.server.doorHint, (DeviceProfile::Server::DoorHint{"203.0.113.7:2053", "walk", true}));
  ASSERT_TRUE(p.server.doorTcp);
  EXPECT_EQ(p.server.doorTcp->port, 8443);
  ASSERT_TRUE(p.server.doorTcp->xhttp);
  EXPECT_EQ(p.server.doorTcp->xhttp->mode, "packet-up");
  EXPECT_EQ(p.server.doorTcp->frag, (DoorFrag{"tlshello", "100-200", "5-10"}));
  EXPECT_EQ(p.server.doorTcp->x443, (DoorX443{"/x", "stream-one"}));
  EXPECT_EQ(p.server.doorTcp->venc->port, 8444);
  EXPECT_EQ(p.obfuscation.at("jc"), "4");
  // Seven digits stay plain, in contrast to the "1e+15" of the scalar fixture.
  EXPECT_EQ(p.obfuscation.at("h1"), "1234567");
  EXPECT_EQ(p.connectKeys, (ConnectKeys::Terms{3600, 600, "dGlja2V0", "d2FrZS1wdWI="}));
  EXPECT_EQ(p.alt, (DeviceProfile::AltProfile{"10.67.3.17/32", {53}, {"203.0.113.10:53"}, {{"jc", "3"}}, true, true}));
  EXPECT_EQ(p.doorRace, 3);
  EXPECT_EQ(p.keepalive, 15);
  // With a host the memory key is the host itself; HiddenServers covers the form without one.
  EXPECT_EQ(p.server.memoryKey(), "198.51.100.4");
  EXPECT_FALSE(p.server.isHidden());
}

TEST(DeviceProfileTest, EveryFixtureThatReadsRoundTrips) {
  // A lower bound, so new fixtures can be added without touching it, while a folder that mostly
  // stopped reading is still noticed.
  EXPECT_GT(test::roundTripFolder<DeviceProfile>("device_profile"), 25);
}

TEST(DeviceProfileTest, WriterFormsValuesAsTheProviderReadsThem) {
  auto doc = nlohmann::json::parse(json::encode(readFixture("obfuscation_scalars")));
  // Numbers and booleans became text on reading and are not turned back when written.
  for (const auto& [k, v] : doc["obfuscation"].items()) EXPECT_TRUE(v.is_string()) << k;
  // Defaulted fields are written with their values, whereas optionals that are unset get no key.
  EXPECT_EQ(doc["mtu"], 1280);
  EXPECT_EQ(doc["dns"], "");
  EXPECT_FALSE(doc.contains("preshared_key"));
  EXPECT_FALSE(doc.contains("keepalive"));
  EXPECT_EQ(doc["server"]["prefer_relay"], false);

  auto full = nlohmann::json::parse(json::encode(readFixture("full")));
  // The record holds a plain number, but the text wraps it in an object. The wrapper is needed for
  // reading it back, since a bare number is ignored.
  EXPECT_EQ(full["door_race"], nlohmann::json::parse(R"({"parallel": 3})"));
  DeviceProfile noKnock = readFixture("full");
  noKnock.alt->knock = false;
  auto written = nlohmann::json::parse(json::encode(noKnock));
  // A false knock is written as a missing key, which reads as false again, so the profile still
  // compares equal. prefer_relay differs: its false is written out.
  EXPECT_FALSE(written["alt"].contains("knock"));
  EXPECT_EQ(json::decode<DeviceProfile>(written.dump()), noKnock);
  // Defaults the reader filled in are written out as values.
  auto door = nlohmann::json::parse(json::encode(readFixture("minimal")));
  EXPECT_EQ(door["server"]["ports"], nlohmann::json::array());
}

TEST(DeviceProfileTest, AlternativeProfile) {
  DeviceProfile relaysOnly = readFixture("alt_relays_only");
  auto alt = relaysOnly.altProfile();
  ASSERT_TRUE(alt);
  EXPECT_EQ(alt->address, "10.67.0.2/32");
  EXPECT_EQ(alt->obfuscation, (std::map<std::string, std::string>{{"jc", "3"}}));
  EXPECT_EQ(alt->server.relays, (std::vector<std::string>{"203.0.113.7:2053"}));
  // Set here because relays are the only way in. The full fixture also brings port 53, and there
  // it stays false.
  EXPECT_TRUE(alt->server.preferRelay);
  // This also makes the derived server count as hidden, even when it has a host.
  EXPECT_TRUE(alt->server.entryOnly);
  // The result carries no alt of its own, so an alternative cannot be derived from an alternative.
  EXPECT_FALSE(alt->alt);
  EXPECT_FALSE(readFixture("alt_empty_obfuscation").altProfile());
  EXPECT_FALSE(readFixture("minimal").altProfile());

  DeviceProfile full = readFixture("full");
  auto fullAlt = full.altProfile();
  ASSERT_TRUE(fullAlt);
  EXPECT_EQ(fullAlt->server.ports, (std::vector<std::int64_t>{53}));
  EXPECT_FALSE(fullAlt->server.preferRelay);
  // The full profile has a door hint, a first port and a TCP door. They belong to its ordinary
  // server and must not leak into the alternative.
  EXPECT_FALSE(fullAlt->server.doorHint);
  EXPECT_FALSE(fullAlt->server.portFirst);
  EXPECT_FALSE(fullAlt->server.doorTcp);
  // Everything else is this profile's.
  EXPECT_EQ(fullAlt->server.host, full.server.host);
  EXPECT_EQ(fullAlt->connectKeys, full.connectKeys);
  EXPECT_EQ(fullAlt->keepalive, full.keepalive);
  EXPECT_EQ(fullAlt->presharedKey, full.presharedKey);
}

// A server is hidden when it has no host or when entryOnly is set, so a host alone does not make
// it visible. Without a host the memory key falls back to "loc:" and the server id.
TEST(DeviceProfileTest, HiddenServers) {
  DeviceProfile p = minimal();
  EXPECT_EQ(p.server.memoryKey(), "loc:de-fra-1");
  EXPECT_TRUE(p.server.isHidden());
  p.server.host = "198.51.100.4";
  EXPECT_FALSE(p.server.isHidden());
  p.server.entryOnly = true;
  EXPECT_TRUE(p.server.isHidden());
}

}  // namespace
}  // namespace deviceProfileTest
}  // namespace wren
