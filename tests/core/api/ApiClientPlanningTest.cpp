// Road planning as one table: what the client remembers, the service's road order, the network and
// the tunnel flag go in; the ordered roads of one request come out.

#include "core/api/ApiClient.h"
#include "core/api/ApiEdgeState.h"
#include "core/tunnel/TunnelFlag.h"

#include "support/core/ApiClientRig.h"
#include "support/core/EndpointFixtures.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientPlanningTest {
namespace {

using namespace std::chrono_literals;

// Keys of the roads, a backup road marked "+b".
std::vector<std::string> keysOf(const std::vector<ApiClient::Road>& roads) {
  std::vector<std::string> out;
  for (const auto& r : roads) out.push_back(r.key() + (r.backup ? "+b" : ""));
  return out;
}

std::vector<std::string> join(std::initializer_list<std::vector<std::string>> groups) {
  std::vector<std::string> out;
  for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
  return out;
}

// The roads the table's client knows: its base on four ports, two relay seeds (one an IPv6 address
// written with brackets, as the deployment may) on the two relay ports, one edge, and the stored
// list (valid.json) with its bases and its first two edges.
const std::vector<std::string> bases{"base:api.wren.test:443", "base:api.wren.test:2053", "base:api.wren.test:2087",
                                     "base:api.wren.test:8443"};
const std::vector<std::string> relays{"relay:203.0.113.10:2095", "relay:203.0.113.10:2082",
                                      "relay:2001:db8::5:2095", "relay:2001:db8::5:2082"};
const std::vector<std::string> edges{"edge:wren-edge.apps-a.test"};
const std::vector<std::string> list{"base:api2.wren.test:443+b", "base:api3.wren.test:8443+b",
                                    "edge:one.apps-a.test+b", "edge:two.apps-b.test+b"};
// The same list when its relays are used: the relay already planned (203.0.113.7:2095) is not
// repeated, the one on port 443 comes after the list's bases.
const std::vector<std::string> listWithRelay{"base:api2.wren.test:443+b", "base:api3.wren.test:8443+b",
                                             "relay:198.51.100.20:443+b", "edge:one.apps-a.test+b",
                                             "edge:two.apps-b.test+b"};

struct Memories {
  bool stalled = false;
  std::optional<std::string> warm;        // the warm road's key
  std::string warmNet = "wifi";           // the tunnel-aware key it was won on
  std::optional<std::string> relayWorked;  // host:port
  std::optional<std::string> edgeWorked;   // host
  std::string learnedOn = "wifi";         // the network the relay and edge memories are of
  std::optional<std::string> skipped;      // host:port skipped until an hour from now
  std::optional<std::int64_t> port;        // the remembered API port
};

struct Case {
  const char* name;
  Memories memories;
  std::optional<std::string> order;  // "wren.apiOrder"
  std::string network = "wifi";
  bool tunnelUp = false;
  bool givenSession = false;
  bool listRelays = false;
  std::vector<std::string> want;
};

TEST(ApiClientPlanningTest, MemoriesOrderNetworkAndTunnelGiveThePlan) {
  const Case cases[] = {
      {"nothing learned: bases, relays, edges, then the list", {}, {}, "wifi", false, false, false,
       join({bases, relays, edges, list})},
      {"a client handed its session plans bases only", {}, {}, "wifi", false, true, false, bases},
      {"a stalled base goes after relays and edges", {.stalled = true}, {}, "wifi", false, false, false,
       join({relays, edges, bases, list})},
      {"an edge that worked here, no relay: edges first", {.edgeWorked = "wren-edge.apps-a.test"}, {}, "wifi", false,
       false, false, join({bases, edges, relays, list})},
      {"edge and relay worked here: relays stay first, the worked relay leading",
       {.relayWorked = "2001:db8::5:2082", .edgeWorked = "wren-edge.apps-a.test"}, {}, "wifi", false, false, false,
       join({bases,
             {"relay:2001:db8::5:2082", "relay:203.0.113.10:2095", "relay:203.0.113.10:2082",
              "relay:2001:db8::5:2095"},
             edges, list})},
      {"what was learned on another network does not count",
       {.relayWorked = "2001:db8::5:2082", .edgeWorked = "wren-edge.apps-a.test", .learnedOn = "cell"}, {}, "wifi",
       false, false, false, join({bases, relays, edges, list})},
      {"service order relay,cf with an edge that worked here: edge, relay, cf, list",
       {.edgeWorked = "wren-edge.apps-a.test"}, "relay,cf", "wifi", false, false, false,
       join({edges, relays, bases, list})},
      {"service order list,cf puts the list first and drops nothing twice", {}, "list,cf", "wifi", false, false, false,
       join({list, bases, relays, edges})},
      {"the warm road leads, the rest keep their places", {.warm = "relay:2001:db8::5:2095"}, {}, "wifi", false,
       false, false,
       join({{"relay:2001:db8::5:2095"}, bases,
             {"relay:203.0.113.10:2095", "relay:203.0.113.10:2082", "relay:2001:db8::5:2082"}, edges, list})},
      {"a warm road won outside the tunnel is not used inside it", {.warm = "relay:2001:db8::5:2095"}, {}, "wifi",
       true, false, false, join({bases, relays, edges, list})},
      {"a warm road won inside the tunnel is used inside it",
       {.warm = "edge:one.apps-a.test", .warmNet = "wifi+vpn"}, {}, "wifi", true, false, false,
       join({{"edge:one.apps-a.test+b"}, bases, relays, edges,
             {"base:api2.wren.test:443+b", "base:api3.wren.test:8443+b", "edge:two.apps-b.test+b"}})},
      {"a warm road that is not in the plan changes nothing", {.warm = "relay:198.51.100.1:2095"}, {}, "wifi", false,
       false, false, join({bases, relays, edges, list})},
      {"the remembered port leads the bases", {.port = 2087}, {}, "wifi", false, false, false,
       join({{"base:api.wren.test:2087", "base:api.wren.test:443", "base:api.wren.test:2053",
              "base:api.wren.test:8443"},
             relays, edges, list})},
      {"list relays seed the relays; one skipped here is left out everywhere", {.skipped = "203.0.113.7:2095"}, {},
       "wifi", false, false, true,
       join({bases,
             {"relay:203.0.113.7:2082", "relay:198.51.100.20:2095", "relay:198.51.100.20:2082",
              "relay:203.0.113.10:2095", "relay:203.0.113.10:2082", "relay:2001:db8::5:2095",
              "relay:2001:db8::5:2082"},
             edges, listWithRelay})},
      {"a skip on another network does not count", {.learnedOn = "cell", .skipped = "203.0.113.7:2095"}, {}, "wifi",
       false, false, true,
       join({bases,
             {"relay:203.0.113.7:2095", "relay:203.0.113.7:2082", "relay:198.51.100.20:2095",
              "relay:198.51.100.20:2082", "relay:203.0.113.10:2095", "relay:203.0.113.10:2082",
              "relay:2001:db8::5:2095", "relay:2001:db8::5:2082"},
             edges, listWithRelay})},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = test::ApiClientRig::testConfig();
    config.relaySeeds = {"203.0.113.10", "[2001:db8::5]"};
    config.edgeHosts = {"wren-edge.apps-a.test"};
    config.listRelays = c.listRelays;
    auto network = std::make_shared<std::string>(c.network);
    ApiClient::Seams seams;
    seams.netKey = [network] { return *network; };
    seams.backupKeys = test::endpointFixtureKeys();
    test::ApiClientRig rig(config, c.givenSession, seams);
    TunnelFlag flag;
    rig.environment.env.tunnelFlag = &flag;
    auto& client = *rig.client;
    const auto now = rig.clock.wallNow();

    rig.put(Keychain::Key::backupEndpoints, test::endpointFixture("valid.json"));
    const auto& m = c.memories;
    if (m.stalled) client.markCloudflareStalled(now - 60s);
    if (m.port) rig.put(Keychain::Key::apiPort, std::to_string(*m.port));
    if (m.relayWorked) client.roadMemory().relayWorked[m.learnedOn] = *m.relayWorked;
    if (m.skipped) client.roadMemory().relaySkips[m.learnedOn + "|" + *m.skipped] = now + 1h;
    if (m.edgeWorked) {
      ApiClient::EdgeState state;
      state.worked[m.learnedOn] = *m.edgeWorked;
      rig.put(Keychain::Key::edgeState, json::encode(state));
    }
    if (m.warm) {
      // Won on the network the case names: the memory is keyed by where it was learned.
      *network = m.warmNet == "wifi+vpn" ? "wifi" : m.warmNet;
      flag.set(m.warmNet.ends_with("+vpn"), now - 1h);
      client.setWarmRoad(*m.warm, now - 10s);
      *network = c.network;
    }
    flag.set(c.tunnelUp, now - 1h);
    if (c.order) rig.defaults->set("wren.apiOrder", *c.order);

    auto roads = rig.run(client.roads("/v1/probe/big?down=8000", now));
    EXPECT_EQ(keysOf(roads), c.want);
    for (const auto& r : roads) {
      if (r.kind == ApiClient::Road::Kind::base) {
        EXPECT_TRUE(r.url.ends_with("/v1/probe/big?down=8000")) << r.url;
      }
    }
  }
}

}  // namespace
}  // namespace apiClientPlanningTest
}  // namespace wren
