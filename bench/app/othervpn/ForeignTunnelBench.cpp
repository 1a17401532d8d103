// One other-VPN detection pass over a routing table of 10,000 routes: the dump as the kernel sends
// it is parsed, the consulted tables found and every route classified.
#include <benchmark/benchmark.h>

#include <net/if.h>
#include <linux/fib_rules.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>

#include "app/othervpn/ForeignTunnel.h"

namespace {

using namespace wren;

// The routes are held only as encoded bytes in `dump`; `rest` carries the links, addresses and
// rules and leaves its own routes empty, so a pass can copy it and fill the routes by parsing.
struct Fixture {
  std::vector<std::uint8_t> dump;
  net::RoutingSnapshot rest;
};

Fixture makeFixture(int routes) {
  Fixture f;
  f.rest.links = {{1, "lo", ARPHRD_LOOPBACK, IFF_UP | IFF_LOOPBACK, false, ""},
                  {2, "eth0", ARPHRD_ETHER, IFF_UP, true, ""},
                  {3, "tun0", ARPHRD_NONE, IFF_UP | IFF_POINTOPOINT, false, "tun"},
                  {4, "wg0", ARPHRD_NONE, IFF_UP | IFF_POINTOPOINT, false, "wireguard"}};
  f.rest.addresses = {{2, 0xC0A80105}, {3, 0x0A080002}, {4, 0x0A420009}};
  f.rest.rules = {{RT_TABLE_LOCAL, FR_ACT_TO_TBL, false}, {51820, FR_ACT_TO_TBL, true},
                  {RT_TABLE_MAIN, FR_ACT_TO_TBL, false}, {RT_TABLE_DEFAULT, FR_ACT_TO_TBL, false}};
  for (int i = 0; i < routes; ++i) {
    net::Ipv4Route r{RT_TABLE_MAIN, RTN_UNICAST, 0x0A000000u + (static_cast<std::uint32_t>(i) << 8), 24, 2 + i % 3};
    // One route in a hundred goes to the table that the second rule names, 100 of 10,000.
    if (i % 100 == 0) r.table = 51820;
    auto m = net::RouteTable::encodeRoute(r);
    f.dump.insert(f.dump.end(), m.begin(), m.end());
  }
  for (const auto& r : {net::Ipv4Route{RT_TABLE_MAIN, RTN_UNICAST, 0, 0, 2}, net::Ipv4Route{51820, RTN_UNICAST, 0, 0, 4},
                        net::Ipv4Route{RT_TABLE_MAIN, RTN_UNICAST, 0, 1, 3},
                        net::Ipv4Route{RT_TABLE_MAIN, RTN_UNICAST, 0x80000000u, 1, 3}}) {
    auto m = net::RouteTable::encodeRoute(r);
    f.dump.insert(f.dump.end(), m.begin(), m.end());
  }
  return f;
}

void BM_DetectionPass10kRoutes(benchmark::State& state) {
  Fixture f = makeFixture(10000);
  for (auto _ : state) {
    // A fresh copy keeps routes from piling up across iterations; its cost is timed too.
    net::RoutingSnapshot s = f.rest;
    s.routes.reserve(10004);
    net::RouteTable::parseRoutes(f.dump, s.routes);
    auto others = ForeignTunnel::others(s, std::string("10.8.0.2/32"), true);
    benchmark::DoNotOptimize(others);
  }
  // 10,000 generated routes plus the four added after them; this count and the reserve must follow
  // any change to the fixture.
  state.SetItemsProcessed(state.iterations() * 10004);
}
BENCHMARK(BM_DetectionPass10kRoutes);

}  // namespace
