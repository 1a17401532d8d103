/*
 * Checks how full-route tunnels are picked out of a routing snapshot, using snapshots built by
 * hand so that no kernel state is involved. Small builders make links, routes and rules, `base()`
 * joins them into a machine whose default route leaves through eth0, and the cases add routes
 * before asking `ForeignTunnel` which tunnels count. Two more cases cover the step before, reading
 * routes from netlink bytes, and the step after, turning interface names into a name and a program
 * to show.
 */
#include "app/othervpn/ForeignTunnel.h"

#include <gtest/gtest.h>

#include <net/if.h>
#include <linux/fib_rules.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

namespace wren {
namespace foreignTunnelTest {
namespace {

using net::Ipv4Route;
using net::Ipv4Rule;
using net::RouteAddress;
using net::RouteLink;
using net::RoutingSnapshot;

// The first octet ends up highest, so ip(128, 0, 0, 0) is 0x80000000. Each part is widened to
// unsigned before the shift, which keeps that top bit out of a signed int.
constexpr std::uint32_t ip(int a, int b, int c, int d) {
  return (std::uint32_t(a) << 24) | (std::uint32_t(b) << 16) | (std::uint32_t(c) << 8) | std::uint32_t(d);
}

RouteLink tun(int index, std::string name) {
  return {index, std::move(name), ARPHRD_NONE, IFF_UP | IFF_POINTOPOINT | IFF_NOARP, false, "tun"};
}
RouteLink ether(int index, std::string name) { return {index, std::move(name), ARPHRD_ETHER, IFF_UP, true, ""}; }

Ipv4Route route(int oif, std::uint32_t dst, int len, std::uint32_t table = RT_TABLE_MAIN, int type = RTN_UNICAST) {
  return {table, static_cast<std::uint8_t>(type), dst, static_cast<std::uint8_t>(len), oif};
}

// The rules every namespace starts with: local, main, default.
std::vector<Ipv4Rule> defaultRules() {
  return {{RT_TABLE_LOCAL, FR_ACT_TO_TBL, false}, {RT_TABLE_MAIN, FR_ACT_TO_TBL, false},
          {RT_TABLE_DEFAULT, FR_ACT_TO_TBL, false}};
}

RoutingSnapshot base() {
  RoutingSnapshot s;
  s.links = {{1, "lo", ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK, false, ""}, ether(2, "eth0"), tun(3, "tun0"),
             tun(4, "wg0")};
  // Vector position 3 is link index 4, wg0; reordering the links above would relabel another one.
  s.links[3].kind = "wireguard";
  s.addresses = {{2, ip(192, 168, 1, 5)}, {3, ip(10, 8, 0, 2)}, {4, ip(10, 66, 0, 9)}};
  s.routes = {route(2, 0, 0), route(2, ip(192, 168, 1, 0), 24), route(1, ip(127, 0, 0, 0), 8, RT_TABLE_LOCAL, RTN_LOCAL)};
  s.rules = defaultRules();
  return s;
}

TEST(ForeignTunnelTest, FullRoutes) {
  struct Row {
    const char* name;
    std::vector<Ipv4Route> extra;
    std::vector<Ipv4Rule> rules;
    std::set<std::string> want;
  } rows[] = {
      {"no tunnel route", {}, {}, {}},
      {"default through tun0", {route(3, 0, 0)}, {}, {"tun0"}},
      {"both halves", {route(3, 0, 1), route(3, ip(128, 0, 0, 0), 1)}, {}, {"tun0"}},
      {"upper half only", {route(3, ip(128, 0, 0, 0), 1)}, {}, {"tun0"}},
      {"a /2 is not full", {route(3, 0, 2)}, {}, {}},
      {"a host route to 0.0.0.0 is not full", {route(3, 0, 32)}, {}, {}},
      {"another /1 is not a half", {route(3, ip(64, 0, 0, 0), 1)}, {}, {}},
      {"table with a fwmark rule", {route(4, 0, 0, 51820)}, {{51820, FR_ACT_TO_TBL, true}}, {"wg0"}},
      {"table no rule consults", {route(4, 0, 0, 51820)}, {}, {}},
      {"a blackhole default is no tunnel", {route(3, 0, 0, RT_TABLE_MAIN, RTN_BLACKHOLE)}, {}, {}},
      {"two tunnels", {route(3, 0, 0), route(4, 0, 1)}, {}, {"tun0", "wg0"}},
  };
  for (const auto& r : rows) {
    auto s = base();
    s.routes.insert(s.routes.end(), r.extra.begin(), r.extra.end());
    s.rules.insert(s.rules.end(), r.rules.begin(), r.rules.end());
    EXPECT_EQ(ForeignTunnel::fullTunnelInterfaces(s), r.want) << r.name;
  }
}

TEST(ForeignTunnelTest, TunnelLinks) {
  EXPECT_TRUE(tun(3, "tun0").isTunnel());
  EXPECT_FALSE(ether(2, "eth0").isTunnel());
  RouteLink ppp{5, "ppp0", ARPHRD_PPP, IFF_UP | IFF_POINTOPOINT, false, ""};
  EXPECT_TRUE(ppp.isTunnel());
  // Ethernet type and no kind, so the missing hardware address is all that marks it as a tunnel.
  // Loopback below lacks one too and must still be turned down.
  RouteLink bare{6, "x0", ARPHRD_ETHER, IFF_UP, false, ""};
  EXPECT_TRUE(bare.isTunnel()) << "no hardware address";
  RouteLink lo{1, "lo", ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK, false, ""};
  EXPECT_FALSE(lo.isTunnel());
}

TEST(ForeignTunnelTest, OthersLeaveOurOwnOut) {
  // Both tunnels hold a full route, so whichever name is absent from a result was left out because
  // of `own`. The address is matched with or without its prefix length, even with a stray leading
  // slash, while one that no link holds, or a bare "/", excludes nothing.
  auto s = base();
  s.routes.push_back(route(3, 0, 0));
  s.routes.push_back(route(4, 0, 1));
  struct Row {
    std::optional<std::string> own;
    bool on;
    std::vector<std::string> want;
  } rows[] = {
      {std::nullopt, false, {"tun0", "wg0"}},
      {"10.8.0.2/32", false, {"wg0"}},
      {"/10.8.0.2", false, {"wg0"}},
      {"10.8.0.2", true, {"wg0"}},  // ours on and one other: reported
      {std::nullopt, true, {"tun0", "wg0"}},
      {"10.8.0.3/32", false, {"tun0", "wg0"}},
      {"/", false, {"tun0", "wg0"}},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(ForeignTunnel::others(s, r.own, r.on), r.want) << r.own.value_or("-") << " on=" << r.on;
  }
  auto none = base();
  EXPECT_TRUE(ForeignTunnel::others(none, std::nullopt, false).empty());
}

TEST(ForeignTunnelTest, RoutesSurviveTheWireForm) {
  std::vector<std::uint8_t> dump;
  std::vector<Ipv4Route> want{route(3, 0, 0), route(4, ip(128, 0, 0, 0), 1, 51820), route(2, ip(10, 1, 2, 0), 24)};
  for (const auto& r : want) {
    auto m = net::RouteTable::encodeRoute(r);
    dump.insert(dump.end(), m.begin(), m.end());
  }
  std::vector<Ipv4Route> got;
  net::RouteTable::parseRoutes(dump, got);
  EXPECT_EQ(got, want);
  // A truncated message ends the walk; what came before stays.
  got.clear();
  // Netlink pads messages to 4 bytes, so at most 3 trailing bytes could be padding; cutting 5 is
  // sure to reach into the last route and leave its stated length longer than the data.
  dump.resize(dump.size() - 5);
  net::RouteTable::parseRoutes(dump, got);
  EXPECT_EQ(got.size(), 2u);
}

TEST(ForeignTunnelTest, Identify) {
  std::vector<RunningProcess> procs{{10, "bash", "bash"}, {20, "wren", "wren"}, {30, "mullvad-daemon", "mullvad-daemon"},
                                    {40, "nordvpnd", "nordvpnd"}};
  // Gives the three possible answers: a name, an empty name, and no entry at all.
  auto named = [](const std::string& i) -> std::optional<std::string> {
    if (i == "wg0") return "Office";
    if (i == "tun0") return "";
    return std::nullopt;
  };
  // tun0 comes first but has only an empty name, so the search goes on to wg0. A service name also
  // beats the running daemons, and then no app is attached.
  auto o = ForeignTunnel::identify({"tun0", "wg0"}, named, procs, "wren");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->name, "Office");
  EXPECT_FALSE(o->app);
  // An empty service name falls through to the table; the first running program found wins.
  o = ForeignTunnel::identify({"tun0"}, named, procs, "wren");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->name, "Mullvad VPN");
  ASSERT_TRUE(o->app);
  EXPECT_EQ(o->app->pid, 30);
  EXPECT_EQ(o->app->open, std::vector<std::string>{"mullvad-vpn"});
  // Our own program never matches, even when the table holds it.
  EXPECT_FALSE(ForeignTunnel::identify({"tun0"}, {}, {{50, "openvpn", "openvpn"}}, "openvpn"));
  // A program the table names without a way to open it: named, no app.
  o = ForeignTunnel::identify({"tun0"}, {}, {{60, "openvpn", "openvpn"}}, "wren");
  ASSERT_TRUE(o);
  EXPECT_EQ(o->name, "OpenVPN");
  EXPECT_FALSE(o->app);
  EXPECT_FALSE(ForeignTunnel::identify({"tun0"}, {}, {{10, "bash", "bash"}}, "wren"));
}

}  // namespace
}  // namespace foreignTunnelTest
}  // namespace wren
