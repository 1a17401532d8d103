/*
 * Checks how a door's settings turn into an ordered list of ways to dial, and how one chosen way
 * turns into JSON text. The tests of ways and of JSON start from the same base door and change a
 * few fields; within a test those changes pile up, so later steps rely on earlier ones. JSON
 * results are parsed again before comparison, so key order and spacing don't matter there.
 */
#include "core/tools/DoorConfig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace wren {
namespace doorConfigTest {
namespace {

using DoorConfig::Way;
using nlohmann::json;

// The values are matched to fields by position, so reordering DoorTcp's fields means reordering
// these. Each caller gets its own copy to alter.
DoorTcp door() {
  return DoorTcp{443, "PBK", "ab12", "www.example.org", "chrome", "xtls-rprx-vision", "uuid-1", {}, std::nullopt};
}

// 43 characters carry 258 bits: 256 for the 32 bytes and 2 left over, so no padding is needed.
const std::string key32 = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";  // 43 base64url chars, 32 bytes

// The direct way comes first with the door's own port, then the relays in list order with theirs.
TEST(DoorConfigTest, PlainWays) {
  struct Case {
    const char* name;
    std::vector<std::string> relays;
    const char* host;
    std::vector<Way> ways;
  };
  const Case cases[] = {
      {"server then two relays", {"203.0.113.7:2053", "198.51.100.9:2082", "192.0.2.1:80"}, " 198.51.100.4 ",
       {{"198.51.100.4", 443, false}, {"203.0.113.7", 2053, true}, {"198.51.100.9", 2082, true}}},
      {"bad relay uses no place", {"nonsense", "203.0.113.7:2053", "bad:0", "[2001:db8::5]:443"}, "h.example",
       {{"h.example", 443, false}, {"203.0.113.7", 2053, true}, {"2001:db8::5", 443, true}}},
      {"blank host gives only relays", {"203.0.113.7:2053"}, " \t\xC2\xA0", {{"203.0.113.7", 2053, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DoorTcp d = door();
    d.relays = c.relays;
    EXPECT_EQ(DoorConfig::ways(d, c.host), c.ways);
  }
  // The host is stored bare, so endpoint() has to put the brackets back to keep the port apart
  // from the address's own colons.
  Way v6{"2001:db8::5", 443, true};
  EXPECT_EQ(v6.endpoint(), "[2001:db8::5]:443");
  EXPECT_EQ(v6.probeMs(), 4000);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ((Way{"h", 1, false}.probeMs()), 5000);
  EXPECT_EQ((Way{"h", 1, false}.endpoint()), "h:1");
}

TEST(DoorConfigTest, VariantWays) {
  DoorTcp d = door();
  d.xhttp = DoorXhttp{0, "XP", "s", "x.example", "firefox", "/p", "auto", {"203.0.113.8:8443"}};
  // Port 0 loses the direct way but keeps the relays.
  EXPECT_EQ(DoorConfig::xhttpWay(d, "h"), std::nullopt);
  EXPECT_EQ(DoorConfig::xhttpWays(d, "h"), (std::vector<Way>{{"203.0.113.8", 8443, true}}));
  d.xhttp->port = 8443;
  EXPECT_EQ(DoorConfig::xhttpWays(d, "h"), (std::vector<Way>{{"h", 8443, false}, {"203.0.113.8", 8443, true}}));
  // A path without a leading slash rules out the whole variant, relays too, unlike port 0 above.
  d.xhttp->path = "p";
  EXPECT_TRUE(DoorConfig::xhttpWays(d, "h").empty());

  // This variant has no port or relays of its own: it reuses the plain ways, provided the door has
  // an sni and the path starts with a slash.
  d.x443 = DoorX443{"/x", ""};
  EXPECT_EQ(DoorConfig::x443Ways(d, "h"), DoorConfig::ways(d, "h"));
  d.sni.clear();
  EXPECT_TRUE(DoorConfig::x443Ways(d, "h").empty());
  // With sni restored, the next empty result can only come from the path.
  d.sni = "s";
  d.x443->path = "x";
  EXPECT_TRUE(DoorConfig::x443Ways(d, "h").empty());

  d.venc = DoorVenc{8444, "mlkem768x25519plus.random.0rtt." + key32, "xtls-rprx-vision"};
  EXPECT_EQ(DoorConfig::vencWay(d, " h "), (Way{"h", 8444, false}));
  // The port is range-checked, not wrapped: cut to 16 bits, 70000 would become 4464 and pass as
  // valid.
  d.venc->port = 70000;
  EXPECT_EQ(DoorConfig::vencWay(d, "h"), std::nullopt);
}

TEST(DoorConfigTest, VencStringForms) {
  const std::string prefix = "mlkem768x25519plus.random.0rtt.";
  struct Case {
    std::string text;
    bool ok;
  };
  // The last piece must decode to exactly 32 or 1184 bytes. 42 characters give 252 bits, so 31
  // whole bytes; 44 give 264 bits, so 33; 1579 give 9474 bits, so 1184 bytes and 2 spare bits. The
  // pieces before it are compared exactly, case included.
  const Case cases[] = {
      {prefix + key32, true},
      {prefix + key32 + "=", true},                                 // padding given is fine
      {prefix + "_-" + key32.substr(2), true},                      // url-safe letters
      {prefix + std::string(1579, 'A'), true},                      // 1184 bytes, unpadded
      {prefix + key32 + ".x", false},                               // a fifth piece
      {prefix + std::string(42, 'A'), false},                       // 31 bytes
      {prefix + std::string(44, 'A'), false},                       // 33 bytes
      {prefix + std::string(42, 'A') + "*", false},                 // not base64
      {"mlkem768x25519plus.random.1rtt." + key32, false},
      {"MLKEM768X25519PLUS.random.0rtt." + key32, false},
  };
  for (const auto& c : cases) {
    // Shortened so that the row with 1579 key characters doesn't flood a failure message.
    SCOPED_TRACE(c.text.substr(0, 80));
    EXPECT_EQ(DoorConfig::vencStringOK(c.text), c.ok);
  }
}

TEST(DoorConfigTest, PlainConfigWithFragmentParsesBack) {
  DoorTcp d = door();
  d.frag = DoorFrag{"tlshello", "100-200", "10-20"};
  // The three flags ask for xhttp, x443 and venc in that order; all false gives the plain config.
  // Address and port come from the way, hence 2053 and not the door's 443.
  auto text = DoorConfig::json(d, Way{"203.0.113.7", 2053, true}, 1280, false, false, false);
  ASSERT_TRUE(text);
  // Parsing would hide layout, so the raw text is checked first: compact, on one line, with
  // inbounds as the first key.
  EXPECT_TRUE(text->starts_with("{\"inbounds\":"));
  EXPECT_EQ(text->find('\n'), std::string::npos);
  EXPECT_EQ(text->find(": "), std::string::npos);
  // The door outbound reaches the fragment settings only through dialerProxy, whose value must
  // equal the second outbound's tag.
  const json expected = json::parse(R"({
    "log": {"loglevel": "none"},
    "inbounds": [{"tag": "tun", "protocol": "tun", "port": 0, "settings": {"name": "wren", "mtu": 1280}}],
    "outbounds": [
      {"tag": "door", "protocol": "vless",
       "settings": {"vnext": [{"address": "203.0.113.7", "port": 2053,
                               "users": [{"id": "uuid-1", "encryption": "none", "flow": "xtls-rprx-vision"}]}]},
       "streamSettings": {"network": "tcp", "security": "reality",
                          "realitySettings": {"serverName": "www.example.org", "fingerprint": "chrome",
                                              "publicKey": "PBK", "shortId": "ab12"},
                          "sockopt": {"dialerProxy": "frag"}}},
      {"tag": "frag", "protocol": "freedom",
       "settings": {"fragment": {"packets": "tlshello", "length": "100-200", "interval": "10-20"}}}
    ]})");
  EXPECT_EQ(json::parse(*text), expected);
}

TEST(DoorConfigTest, VariantConfigsParseBack) {
  DoorTcp d = door();
  d.frag = DoorFrag{"tlshello", "", "10-20"};  // an empty length adds no fragment
  d.xhttp = DoorXhttp{8443, "XP", "xs", "x.example", "firefox", "/up", "", {}};
  d.x443 = DoorX443{"/x4", ""};
  Way way{"h.example", 443, false};

  auto xhttp = DoorConfig::json(d, way, 1380, true, false, false);
  ASSERT_TRUE(xhttp);
  auto xj = json::parse(*xhttp);
  EXPECT_EQ(xj["outbounds"].size(), 1u);
  // The reality values come from the xhttp part, not the door, and its empty mode turns into
  // "auto". With no fragment there is no sockopt either.
  EXPECT_EQ(xj["outbounds"][0]["streamSettings"], json::parse(R"({"network": "xhttp", "security": "reality",
      "xhttpSettings": {"path": "/up", "mode": "auto"},
      "realitySettings": {"serverName": "x.example", "fingerprint": "firefox", "publicKey": "XP", "shortId": "xs"}})"));
  // The door's flow is left out for xhttp, though its id is kept.
  EXPECT_EQ(xj["outbounds"][0]["settings"]["vnext"][0]["users"][0],
            json::parse(R"({"id": "uuid-1", "encryption": "none", "flow": ""})"));
  EXPECT_EQ(xj["inbounds"][0]["settings"]["mtu"], 1380);

  // With both flags set x443 wins over xhttp: the path is its own, while the key is the door's.
  auto x443 = json::parse(*DoorConfig::json(d, way, 1280, true, true, false));
  EXPECT_EQ(x443["outbounds"][0]["streamSettings"]["xhttpSettings"], json::parse(R"({"path": "/x4", "mode": "auto"})"));
  EXPECT_EQ(x443["outbounds"][0]["streamSettings"]["realitySettings"]["publicKey"], "PBK");

  // venc wins over x443 and is never swapped for it.
  EXPECT_EQ(DoorConfig::json(d, way, 1280, false, true, true), std::nullopt);
  d.venc = DoorVenc{8444, "mlkem768x25519plus.random.0rtt." + key32, "xtls-rprx-vision"};
  // Now the fragment is complete, so a single outbound shows that venc itself leaves it out.
  d.frag->length = "1-3";
  auto venc = json::parse(*DoorConfig::json(d, way, 1280, true, true, true));
  EXPECT_EQ(venc["outbounds"].size(), 1u);  // never a fragment
  EXPECT_EQ(venc["outbounds"][0]["streamSettings"], json::parse(R"({"network": "raw", "security": "none"})"));
  EXPECT_EQ(venc["outbounds"][0]["settings"]["vnext"][0]["users"][0]["encryption"], d.venc->enc);

  // Asking for a variant the door lacks gives nothing, not the plain config.
  DoorTcp bare = door();
  EXPECT_EQ(DoorConfig::json(bare, way, 1280, true, false, false), std::nullopt);
  EXPECT_EQ(DoorConfig::json(bare, way, 1280, false, true, false), std::nullopt);
}

}  // namespace
}  // namespace doorConfigTest
}  // namespace wren
