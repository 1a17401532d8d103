/*
 * Checks the text a tunnel plan is turned into and the helpers that read its extra settings. Plans
 * are built from shared profile fixtures with a key made for the run, and their text is compared
 * with stored golden files once the key is masked. Further tests edit one field at a time to show
 * which values make the plan refuse to give any text, and try the limits of the knobs that depend
 * on each other.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/tunnel/BehaviourKnobs.h"
#include "core/tunnel/PlanFixtures.h"
#include "core/tunnel/TunnelPlan.h"
#include "support/TempDir.h"

namespace wren {
namespace configTextTest {
namespace {

// A file that does not open fails the test but still returns, with empty text, so the comparison
// in the caller runs as well.
std::string golden(const std::string& name) {
  std::ifstream in(test::dataPath("tunnel/" + name));
  EXPECT_TRUE(in) << name;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TunnelPlan fullPlan(const std::string& key) {
  auto p = test::profileFor("198.51.100.4", {443}, {"[2001:db8::5]:8443"});
  p.address = "10.66.0.2/32";
  p.dns = "10.64.0.1, fd00::1";
  p.presharedKey = "cHJlc2hhcmVkLWtleS0zMi1ieXRlcy1sb25nISE=";
  p.keepalive = 15;
  // Mixes filled, empty and unknown entries on purpose: behaviour() must drop the empty
  // random_trailers and the unknown not_a_knob, and leave jc, s4 and the like to the tunnel's own
  // keys.
  p.obfuscation = {{"jc", "4"},
                   {"jmin", ""},
                   {"jmax", "70"},
                   {"s4", "20-40"},
                   {"h1", "1234567"},
                   {"i2", "<r 16>"},
                   {"stun_keep", "20"},
                   {"rtp_front", "true"},
                   {"header_protection_key", "aGVhZGVy"},
                   {"random_trailers", ""},
                   {"not_a_knob", "7"}};
  return TunnelPlan(p, key, "wifi", ReferenceDate{1});
}

// The texts are compared with the key replaced, so neither the golden files nor a failure message
// carry it.
TEST(ConfigTextTest, GoldenTexts) {
  const std::string key = test::freshTunnelKey();
  TunnelPlan full = fullPlan(key);
  auto text = full.configText(full.hops.at(1));
  ASSERT_TRUE(text);
  // Looks for the real key before it is masked. The check compares positions, so a failure prints
  // numbers and not the text with the key in it.
  EXPECT_NE(text->find("PrivateKey = " + key + "\n"), std::string::npos);
  EXPECT_EQ(test::redacted(*text, key), golden("config_full.txt"));

  // No DNS, no preshared key, and the built-in junk-packet templates.
  TunnelPlan bare(test::profileFor("198.51.100.4", {51820}), key, "net", ReferenceDate{1});
  auto bareText = bare.configText(bare.hops.at(0));
  ASSERT_TRUE(bareText);
  EXPECT_EQ(test::redacted(*bareText, key), golden("config_bare.txt"));
}

TEST(ConfigTextTest, RefusesValuesThatWouldAddLines) {
  const std::string key = test::freshTunnelKey();
  struct Case {
    const char* name;
    std::function<void(TunnelPlan&)> edit;
  };
  // Line feed, carriage return and NUL are each refused, also at the very end of a value. The knob
  // value needs the explicit length 5, as a string built from the bare literal would stop at the
  // NUL and hold a harmless "ab".
  const Case cases[] = {
      {"address", [](TunnelPlan& p) { p.profile.address = "10.0.0.2/32\n[Peer]"; }},
      {"dns", [](TunnelPlan& p) { p.profile.dns = "10.64.0.1\rPostUp = x"; }},
      {"tunnel key value", [](TunnelPlan& p) { p.profile.obfuscation["jc"] = "4\nEndpoint = 192.0.2.66:1"; }},
      {"knob value", [](TunnelPlan& p) { p.profile.obfuscation["stun_key"] = std::string("ab\0cd", 5); }},
      {"server key", [](TunnelPlan& p) { p.profile.server.publicKey = "AAAA\n"; }},
      {"preshared key", [](TunnelPlan& p) { p.profile.presharedKey = "AAAA\r\n"; }},
      {"private key", [](TunnelPlan& p) { p.privateKey += "\n"; }},
      {"allowed addresses", [](TunnelPlan& p) { p.allowedIPs.push_back("10.0.0.0/8\nX = 1"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new plan for each case keeps an earlier edit from causing a later refusal.
    TunnelPlan plan = fullPlan(key);
    c.edit(plan);
    EXPECT_FALSE(plan.configText(plan.hops.at(0)));
  }
  TunnelPlan plan = fullPlan(key);
  // The hop is an argument and need not come from the plan's own list, so its host is checked too.
  EXPECT_FALSE(plan.configText(TunnelPlan::Hop{"198.51.100.4\nDNS = 1.1.1.1", 443, false}));
  // The unedited plan still gives text, which ties the refusals above to the edits.
  EXPECT_TRUE(plan.configText(plan.hops.at(0)));
}

TEST(ConfigTextTest, SentObfuscationAndKnobs) {
  TunnelPlan plan = fullPlan("k");
  auto sent = plan.sentObfuscation();
  EXPECT_EQ(sent.at("i2"), "<r 16>");
  EXPECT_FALSE(sent.contains("i1"));  // the profile brings its own set
  EXPECT_EQ(plan.behaviour(),
            (BehaviourKnobs::Map{
                {"header_protection_key", "aGVhZGVy"}, {"rtp_front", "true"}, {"stun_keep", "20"}}));
}

TEST(ConfigTextTest, FrontRoomAndCallCheckTable) {
  using Map = BehaviourKnobs::Map;
  // The smallest s4 that passes here is 12, since 11 fails below. In a range the upper end counts,
  // so "4-12" passes although 4 alone is too small.
  const Map room = {{"s4", "12"}, {"header_protection_key", "k"}, {"rtp_front", "true"}};
  auto with = [&](Map extra) {
    Map m = room;
    for (auto& [k, v] : extra) m[k] = v;
    return m;
  };
  EXPECT_TRUE(BehaviourKnobs::hasFrontRoom(room));
  EXPECT_FALSE(BehaviourKnobs::hasFrontRoom(with({{"s4", "11"}})));
  EXPECT_TRUE(BehaviourKnobs::hasFrontRoom(with({{"s4", "4-12"}})));
  EXPECT_FALSE(BehaviourKnobs::hasFrontRoom(with({{"header_protection_key", ""}})));
  EXPECT_FALSE(BehaviourKnobs::hasFrontRoom(with({{"s4", "x"}})));
  EXPECT_FALSE(BehaviourKnobs::hasFrontRoom(BehaviourKnobs::pick(room)));  // the knobs alone lack "s4"

  struct Case {
    const char* stunKeep;
    const char* rtpFront;
    std::optional<std::int64_t> seconds;
  };
  // 60 is the highest value taken, while 0 and 61 give nothing instead of being clamped. Blanks
  // and a plus sign are accepted around the number, but rtp_front must be exactly "true" in lower
  // case.
  const Case keeps[] = {
      {"60", "true", 60}, {"61", "true", std::nullopt}, {"0", "true", std::nullopt}, {" 5 ", "true", 5},
      {"+7", "true", 7},  {"5", "True", std::nullopt},  {"x", "true", std::nullopt}};
  for (const auto& c : keeps) {
    SCOPED_TRACE(std::string(c.stunKeep) + "/" + c.rtpFront);
    EXPECT_EQ(BehaviourKnobs::callCheckSeconds(with({{"stun_keep", c.stunKeep}, {"rtp_front", c.rtpFront}})),
              c.seconds);
  }
  // The call check also needs the front room: with s4 at 11 a valid stun_keep of 5 has no effect.
  EXPECT_FALSE(BehaviourKnobs::callCheckSeconds(with({{"stun_keep", "5"}, {"s4", "11"}})));

  const std::string hex32(32, 'a');
  struct KeyCase {
    std::string key;
    bool taken;
  };
  // Keys of 16, 32 and 128 hex digits are taken and come back as written, upper case included.
  // Lengths 15, 17 and 129 are refused, the odd ones being no whole number of bytes. The last key
  // has the right length but a letter outside hexadecimal.
  const KeyCase keysCases[] = {{hex32, true},
                               {std::string(16, 'F'), true},
                               {std::string(128, '0'), true},
                               {std::string(15, 'a'), false},
                               {std::string(17, 'a'), false},
                               {std::string(129, 'a'), false},
                               {std::string(15, 'a') + "g", false}};
  for (const auto& c : keysCases) {
    SCOPED_TRACE(c.key);
    auto got = BehaviourKnobs::callCheckKey(with({{"stun_keep", "5"}, {"stun_key", c.key}}));
    EXPECT_EQ(got, c.taken ? std::optional<std::string>(c.key) : std::nullopt);
  }
  EXPECT_FALSE(BehaviourKnobs::callCheckKey(with({{"stun_key", hex32}})));  // no call check set
}

}  // namespace
}  // namespace configTextTest
}  // namespace wren
