/*
 * Checks how relay text becomes a hop, how a hop is printed, and how it is stored as JSON.
 * Expected hops are compared as whole values, so a wrong host, port or relay flag each fails the
 * case.
 */
#include <gtest/gtest.h>

#include "core/tunnel/TunnelPlan.h"

namespace wren {
namespace tunnelPlanHopTest {
namespace {

TEST(TunnelPlanHopTest, ParseRelayTable) {
  struct Case {
    const char* text;
    std::optional<TunnelPlan::Hop> hop;
  };
  using H = TunnelPlan::Hop;
  // A port must lie in 1 to 65535 and a host must not be empty. Brackets come off only as a
  // complete pair: "[]:443" leaves an empty host and is refused, while "[:443" keeps its bracket.
  const Case cases[] = {
      {" 203.0.113.7:2053\t", H{"203.0.113.7", 2053, true}},
      {"[2001:db8::5]:443", H{"2001:db8::5", 443, true}},
      {"relay.example.net:+443", H{"relay.example.net", 443, true}},
      {"a:b:65535", H{"a:b", 65535, true}},  // the port follows the last colon
      {"203.0.113.7:0", std::nullopt},
      {"203.0.113.7:70000", std::nullopt},
      {"203.0.113.7", std::nullopt},
      {"203.0.113.7:", std::nullopt},
      {":443", std::nullopt},
      {"[]:443", std::nullopt},
      {"[:443", H{"[", 443, true}},
      {"203.0.113.7:44 3", std::nullopt},
      {"\n203.0.113.7:443", H{"\n203.0.113.7", 443, true}},  // only spaces and tabs are trimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TunnelPlan::parseRelay(c.text), c.hop);
  }
}

TEST(TunnelPlanHopTest, EndpointBracketsIpv6Once) {
  // A host with colons gets brackets so its port stays separable; one already bracketed is left
  // alone.
  EXPECT_EQ((TunnelPlan::Hop{"2001:db8::5", 443, true}.endpoint()), "[2001:db8::5]:443");
  EXPECT_EQ((TunnelPlan::Hop{"[2001:db8::5]", 443, true}.endpoint()), "[2001:db8::5]:443");
  EXPECT_EQ((TunnelPlan::Hop{"198.51.100.4", 51820, false}.description()), "direct 198.51.100.4:51820");
  EXPECT_EQ((TunnelPlan::Hop{"r.example", 2053, true}.description()), "relay r.example:2053");
}

TEST(TunnelPlanHopTest, JsonFormUsesFieldNames) {
  TunnelPlan::Hop hop{"2001:db8::5", 443, true};
  EXPECT_EQ(json::encode(hop), R"({"host":"2001:db8::5","port":443,"isRelay":true})");
  EXPECT_EQ(json::decode<TunnelPlan::Hop>(json::encode(hop)), hop);
  EXPECT_THROW(json::decode<TunnelPlan::Hop>(R"({"host":"h","port":1})"), json::Error);
  // A port given as text is refused, not converted.
  EXPECT_THROW(json::decode<TunnelPlan::Hop>(R"({"host":"h","port":"1","isRelay":false})"), json::Error);
}

}  // namespace
}  // namespace tunnelPlanHopTest
}  // namespace wren
