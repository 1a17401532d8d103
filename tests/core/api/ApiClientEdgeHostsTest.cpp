// Which edge hosts a plan may use: the usable hosts from the three sources (the service's list, the
// signed list's, the built-in ones) under the edge host rule and the cap, and the at most two a plan
// picks on this network (the skipped left out, the one that worked here first).

#include "core/api/ApiEdgeState.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace wren {
namespace apiClientEdgeHostsTest {
namespace {

using Key = Keychain::Key;
using EdgeState = ApiClient::EdgeState;
using test::ApiClientRig;
using namespace std::chrono_literals;

void storeState(ApiClientRig& rig, const EdgeState& state) { rig.put(Key::edgeState, asString(state.item())); }

std::vector<ApiClient::EdgeEntry> entries(const std::vector<std::string>& hosts) {
  std::vector<ApiClient::EdgeEntry> out;
  for (const auto& h : hosts) out.push_back({std::nullopt, h});
  return out;
}

TEST(ApiClientEdgeHosts, UsableHostsFromTheThreeSourcesAsATable) {
  struct Case {
    const char* name;
    std::vector<std::string> service;
    std::vector<std::string> signedList;
    std::vector<std::string> builtIn;
    std::vector<std::string> usable;
  };
  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("e" + std::to_string(i) + ".apps-a.test");
  const Case cases[] = {
      {"the service's first, then the signed list's, then the built-in ones", {"s.apps-a.test"},
       {"l.apps-b.test"}, {"b.workers-d.test"}, {"s.apps-a.test", "l.apps-b.test", "b.workers-d.test"}},
      {"the service's hosts are lower-cased", {"One.APPS-A.test"}, {}, {}, {"one.apps-a.test"}},
      {"an upper-case signed or built-in host is refused", {}, {"Two.apps-a.test"}, {"Three.apps-b.test"}, {}},
      {"a host equal to a suffix, or outside every suffix, is refused",
       {"apps-a.test", "x.example.test"}, {".apps-b.test"}, {"containers-c.test"}, {}},
      {"one host named twice counts once", {"d.apps-a.test"}, {"d.apps-a.test"}, {"d.apps-a.test"},
       {"d.apps-a.test"}},
      {"at most eight", ten, {"late.apps-b.test"}, {}, {ten.begin(), ten.begin() + 8}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto config = ApiClientRig::testConfig();
    config.edgeHosts = c.builtIn;
    ApiClientRig rig(config);
    EdgeState state;
    state.fetched.edges = entries(c.service);
    state.signedHosts = c.signedList;
    storeState(rig, state);
    EXPECT_EQ(rig.run(rig.client->edgeHosts()), c.usable);
  }
}

// The picks of one plan on a network the test switches.
struct EdgeRig {
  explicit EdgeRig(std::vector<std::string> builtIn, bool givenSession = false, bool edgesEnabled = true)
      : net(std::make_shared<std::string>("wifi")), rig(config(std::move(builtIn), edgesEnabled), givenSession, seams(net)) {}

  static ApiClient::Config config(std::vector<std::string> builtIn, bool edgesEnabled) {
    auto c = ApiClientRig::testConfig();
    c.edgeHosts = std::move(builtIn);
    c.edgesEnabled = edgesEnabled;
    return c;
  }
  static ApiClient::Seams seams(std::shared_ptr<std::string> net) {
    ApiClient::Seams s;
    s.netKey = [net] { return *net; };
    return s;
  }
  std::vector<std::string> picks() { return rig.run(rig.client->pickEdges(rig.clock.wallNow())); }
  void result(const std::string& host, const std::string& kind) {
    rig.run(rig.client->edgeResult(host, kind, rig.clock.wallNow()));
  }

  std::shared_ptr<std::string> net;
  ApiClientRig rig;
};

TEST(ApiClientEdgeHosts, PicksLeaveOutSkippedHostsOnThisNetworkOnly) {
  EdgeRig e({"a.apps-a.test", "b.apps-b.test"});
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(e.picks()), (std::vector<std::string>{"a.apps-a.test", "b.apps-b.test"}));

  // A failure on Wi-Fi skips the host there, not on the cellular network.
  e.result("a.apps-a.test", "timeout");
  EXPECT_EQ(e.picks(), std::vector<std::string>{"b.apps-b.test"});
  *e.net = "cell";
  EXPECT_EQ(sorted(e.picks()), (std::vector<std::string>{"a.apps-a.test", "b.apps-b.test"}));

  // "ok" lifts the skip and makes the host the one that worked here: it goes first.
  *e.net = "wifi";
  e.result("a.apps-a.test", "ok");
  for (int round = 0; round < 5; ++round) {
    EXPECT_EQ(e.picks(), (std::vector<std::string>{"a.apps-a.test", "b.apps-b.test"}));
  }

  // A skip lasts 30 minutes.
  e.result("b.apps-b.test", "refused");
  EXPECT_EQ(e.picks(), std::vector<std::string>{"a.apps-a.test"});
  e.rig.advance(29min);
  EXPECT_EQ(e.picks(), std::vector<std::string>{"a.apps-a.test"});
  e.rig.advance(2min);
  EXPECT_EQ(e.picks(), (std::vector<std::string>{"a.apps-a.test", "b.apps-b.test"}));

  // A busy edge (429) is not skipped.
  e.result("b.apps-b.test", "http_429");
  EXPECT_EQ(e.picks().size(), 2u);
}

TEST(ApiClientEdgeHosts, NoPicksWithoutAnOwnSessionOrWithEdgesOff) {
  EXPECT_TRUE(EdgeRig({"a.apps-a.test"}, true).picks().empty());
  EXPECT_TRUE(EdgeRig({"a.apps-a.test"}, false, false).picks().empty());
  EXPECT_EQ(EdgeRig({"a.apps-a.test"}).picks(), std::vector<std::string>{"a.apps-a.test"});
}

}  // namespace
}  // namespace apiClientEdgeHostsTest
}  // namespace wren
