/*
 * Builds plans from small fixture profiles and checks what the constructor derives from them: the
 * hop order, the MTU, the keepalive and the alternate plan, then the JSON form. Profile edits and
 * the remembered values in Memories come first, since the hops are worked out when the plan is
 * constructed. The expected values are written out by hand, so each table row can be traced on
 * paper. The JSON test then proves that a plan survives storage bit for bit and that no member may
 * be missing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "core/tunnel/PlanFixtures.h"
#include "core/tunnel/TunnelPlan.h"

namespace wren {
namespace tunnelPlanTest {
namespace {

using Hop = TunnelPlan::Hop;
using Memories = TunnelPlan::Memories;

// The host is fixed, so these hops match only plans whose profile was made for 198.51.100.4.
Hop direct(std::int64_t port) {
  return Hop{"198.51.100.4", port, false};
}
Hop relay(const char* host, std::int64_t port) {
  return Hop{host, port, true};
}

TEST(TunnelPlanTest, HopOrderTable) {
  // The relay that the hints and memories below name is second here, so a case where it comes out
  // ahead proves that it was moved.
  const std::vector<std::string> twoRelays = {"198.51.100.9:2053", "203.0.113.7:2053"};
  struct Case {
    const char* name;
    std::function<void(DeviceProfile&)> edit;
    Memories memories;
    std::vector<Hop> hops;
  };
  // The base profile offers ports 443, 51820 and 8080 in that order. In the first case 51820 is
  // remembered and 443 chosen, so they come first and only 8080 is left to add from the server's
  // list, giving 51820, 443, 8080.
  const Case cases[] = {
      {"remembered port first, chosen next, then the server's, no repeats",
       {},
       Memories{.rememberedPort = 51820, .chosenPort = 443},
       {direct(51820), direct(443), direct(8080)}},
      {"entry-only server: relays alone",
       [](DeviceProfile& p) {
         // Both port memories are set in this case, yet neither yields a direct hop: entryOnly
         // overrides them.
         p.server.entryOnly = true;
         p.server.relays = {"203.0.113.7:2053"};
       },
       Memories{.rememberedPort = 51820, .chosenPort = 443},
       {relay("203.0.113.7", 2053)}},
      {"remembered relay goes right after the remembered port",
       [&](DeviceProfile& p) { p.server.relays = twoRelays; },
       Memories{.rememberedPort = 51820, .chosenPort = 443, .rememberedRelay = "203.0.113.7:2053"},
       {direct(51820), relay("203.0.113.7", 2053), direct(443), direct(8080), relay("198.51.100.9", 2053)}},
      {"remembered relay without a remembered port goes first",
       [&](DeviceProfile& p) { p.server.relays = twoRelays; },
       Memories{.rememberedRelay = "203.0.113.7:2053"},
       {relay("203.0.113.7", 2053), direct(443), direct(51820), direct(8080), relay("198.51.100.9", 2053)}},
      {"door hint puts its relay first of all",
       [&](DeviceProfile& p) {
         p.server.relays = twoRelays;
         // The hint outranks even the remembered port, which moves to second place.
         p.server.doorHint = DeviceProfile::Server::DoorHint{.relayFirst = "203.0.113.7:2053"};
       },
       Memories{.rememberedPort = 51820},
       {relay("203.0.113.7", 2053), direct(51820), direct(443), direct(8080), relay("198.51.100.9", 2053)}},
      {"a remembered relay that matches nothing falls through to the hint",
       [&](DeviceProfile& p) {
         p.server.relays = twoRelays;
         p.server.doorHint = DeviceProfile::Server::DoorHint{.relayFirst = "203.0.113.7:2053"};
       },
       Memories{.rememberedRelay = "192.0.2.1:9"},
       {relay("203.0.113.7", 2053), direct(443), direct(51820), direct(8080), relay("198.51.100.9", 2053)}},
      {"preferring relays: remembered relay first, the hinted one keeps its place, direct last",
       [](DeviceProfile& p) {
         p.server.preferRelay = true;
         p.server.relays = {"192.0.2.5:1", "203.0.113.7:2053", "198.51.100.9:2053"};
         p.server.doorHint = DeviceProfile::Server::DoorHint{.relayFirst = "203.0.113.7:2053"};
       },
       Memories{.rememberedRelay = "198.51.100.9:2053"},
       {relay("198.51.100.9", 2053), relay("192.0.2.5", 1), relay("203.0.113.7", 2053), direct(443),
        direct(51820), direct(8080)}},
      {"duplicate and malformed relay texts leave one hop",
       [](DeviceProfile& p) {
         // With no ports only the relays count. The second text differs from the first by a
         // leading space, which parsing trims, so both give the same hop and one is kept; the
         // third has no port and is skipped.
         p.server.ports = {};
         p.server.relays = {"203.0.113.7:2053", " 203.0.113.7:2053", "no-colon"};
       },
       Memories{},
       {relay("203.0.113.7", 2053)}},
      {"stalled hop moves to the end, the others keep their order",
       {},
       Memories{.stalled = {"198.51.100.4:443"}},
       {direct(51820), direct(8080), direct(443)}},
      {"no host and no relays: no hops",
       [](DeviceProfile& p) { p.server.host = ""; },
       Memories{.rememberedPort = 51820},
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new profile for each case, so one case's edits cannot leak into the next.
    auto profile = test::profileFor("198.51.100.4", {443, 51820, 8080});
    // An empty std::function throws when called, and cases that need no edit leave it empty.
    if (c.edit) c.edit(profile);
    TunnelPlan plan(profile, "k", "wifi", {}, c.memories);
    EXPECT_EQ(plan.hops, c.hops);
  }
}

TEST(TunnelPlanTest, ScalarsFromTheProfile) {
  auto profile = test::profileFor("198.51.100.4", {443});
  TunnelPlan plain(profile, "k", "cell", ReferenceDate{1.5});
  EXPECT_EQ(plain.keepalive, 25);
  EXPECT_EQ(plain.mtu, 1420);
  EXPECT_EQ(plain.allowedIPs, (std::vector<std::string>{"0.0.0.0/0", "::/0"}));
  EXPECT_EQ(plain.network, "cell");
  profile.keepalive = 15;
  profile.obfuscation = {{"s4", "20-40"}};
  // The 40 comes off 1420, not off the remembered 1400, which would give 1360. The smaller of 1400
  // and 1380 wins.
  TunnelPlan tuned(profile, "k", "cell", ReferenceDate{1.5}, Memories{.mtu = 1400});
  EXPECT_EQ(tuned.keepalive, 15);
  EXPECT_EQ(tuned.mtu, 1380);  // the user's 1400 cut to 1420 - 40
}

TEST(TunnelPlanTest, FitMtuTable) {
  struct Case {
    std::optional<const char*> s4;
    std::int64_t mtu;
    std::int64_t fitted;
  };
  // The amount taken off is the last non-empty piece between dashes, so "20-40" gives 1420 - 40 =
  // 1380 and "20--" gives 1400. The result does not drop below 1280: 141 would leave 1279 and is
  // raised to 1280. An MTU already under that floor, such as 1200, is returned unchanged, and text
  // without a number takes nothing off.
  const Case cases[] = {
      {"20-40", 1420, 1380}, {"150", 1420, 1280}, {"140", 1420, 1280},        {"141", 1420, 1280},
      {"abc", 1420, 1420},   {"0", 1420, 1420},   {std::nullopt, 1420, 1420}, {" 30\t", 1420, 1390},
      {"+25", 1420, 1395},   {"-20", 1420, 1400},  // the last piece of "-20" is "20"
      {"20--", 1420, 1400},  {"--", 1420, 1420},  {"20-40", 1200, 1200},      {"150", 1200, 1200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.s4.value_or("(none)"));
    std::map<std::string, std::string> obfuscation;
    // A nullopt case leaves the key out of the map altogether, which is different from storing an
    // empty value.
    if (c.s4) obfuscation["s4"] = *c.s4;
    EXPECT_EQ(TunnelPlan::fitMTU(c.mtu, obfuscation), c.fitted);
  }
}

TEST(TunnelPlanTest, AttemptTimeoutsWaitLongestOnTheLastHop) {
  TunnelPlan four(test::profileFor("198.51.100.4", {1, 2, 3, 4}), "k", "wifi", {});
  ASSERT_EQ(four.hops.size(), 4u);
  EXPECT_EQ((std::vector<double>{four.attemptTimeout(0), four.attemptTimeout(1), four.attemptTimeout(2),
                                 four.attemptTimeout(3)}),
            (std::vector<double>{3, 3, 3, 6}));
  // A single hop is also the last one, so it gets the long wait at once.
  TunnelPlan one(test::profileFor("198.51.100.4", {443}), "k", "wifi", {});
  EXPECT_EQ(one.attemptTimeout(0), 6);
}

TEST(TunnelPlanTest, AlternatePlan) {
  auto profile = test::profileFor("198.51.100.4", {443});
  profile.obfuscation = {{"jc", "4"}};
  TunnelPlan noAlt(profile, "k", "wifi", {});
  EXPECT_FALSE(noAlt.altPlan());
  EXPECT_FALSE(noAlt.altFirst());

  profile.alt = DeviceProfile::AltProfile{.address = "10.67.0.2/32",
                                          .ports = {53},
                                          .relays = {"203.0.113.10:53"},
                                          .obfuscation = {{"s4", "30"}},
                                          .first = true,
                                          .knock = false};
  TunnelPlan plan(profile, "k", "wifi", ReferenceDate{7}, Memories{.rememberedPort = 443, .mtu = 1400});
  EXPECT_TRUE(plan.altFirst());
  EXPECT_FALSE(plan.altKnock());
  auto alt = plan.altPlan();
  ASSERT_TRUE(alt);
  EXPECT_EQ(alt->profile.address, "10.67.0.2/32");
  // The alternate walks its own port and relay on the main server's host. The remembered 443
  // belongs to the main ports and does not appear.
  EXPECT_EQ(alt->hops, (std::vector<Hop>{Hop{"198.51.100.4", 53, false}, relay("203.0.113.10", 53)}));
  // The alternate's own "s4" of 30 applies: 1420 - 30 = 1390. The 1400 in Memories is higher and
  // does not lift it.
  EXPECT_EQ(alt->mtu, 1390);
  EXPECT_EQ(alt->fetchedAt, plan.fetchedAt);
  EXPECT_EQ(alt->privateKey, plan.privateKey);

  // Relays that all fail to parse and no ports: nothing to walk, so no alternate plan.
  profile.alt->ports = {};
  // The first text has no colon and the second has port 0, so neither becomes a hop.
  profile.alt->relays = {"nonsense", "203.0.113.10:0"};
  EXPECT_FALSE(TunnelPlan(profile, "k", "wifi", {}).altPlan());
}

TEST(TunnelPlanTest, JsonRoundTripsExactlyAndEveryKeyIsRequired) {
  auto profile = test::profileFor("2001:db8::5", {443, 51820}, {"203.0.113.7:2053"});
  profile.presharedKey = "cHJlc2hhcmVk";
  profile.obfuscation = {{"jc", "4"}, {"s4", "20-40"}};
  const std::string key = test::freshTunnelKey();
  // A fetch time with a fraction that a decimal round trip through a float would lose.
  TunnelPlan plan(profile, key, "wifi", ReferenceDate{787'654'321.123456789},
                  Memories{.rememberedPort = 51820});

  const std::string written = json::encode(plan);
  EXPECT_EQ(json::decode<TunnelPlan>(written), plan);
  // Compared without printing: the text holds the key.
  EXPECT_TRUE(json::encode(json::decode<TunnelPlan>(written)) == written) << "a second write differs";
  EXPECT_NE(written.find(key), std::string::npos);
  auto doc = nlohmann::json::parse(written);
  EXPECT_EQ(doc["fetchedAt"].get<double>(), 787'654'321.123456789);
  EXPECT_EQ(doc["profile"]["server"]["public_key"], "c2VydmVyLXB1YmxpYy1rZXk=");
  // The remembered port puts 51820 ahead of 443, and the host is stored bare, without the brackets
  // that an endpoint text adds.
  EXPECT_EQ(doc["hops"][0], (nlohmann::json{{"host", "2001:db8::5"}, {"port", 51820}, {"isRelay", false}}));

  for (const char* k :
       {"profile", "privateKey", "hops", "allowedIPs", "keepalive", "mtu", "network", "fetchedAt"}) {
    SCOPED_TRACE(k);
    // A fresh copy on each pass, so exactly one member is missing and the throw can be tied to it.
    auto without = doc;
    without.erase(k);
    EXPECT_THROW(json::decode<TunnelPlan>(without.dump()), json::Error);
  }
  auto extra = doc;
  // An unknown member is ignored, while a missing one throws: readers accept additions but not
  // removals.
  extra["future"] = 1;
  EXPECT_EQ(json::decode<TunnelPlan>(extra.dump()), plan);
}

}  // namespace
}  // namespace tunnelPlanTest
}  // namespace wren
