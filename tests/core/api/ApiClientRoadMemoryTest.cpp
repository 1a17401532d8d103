// The small memories of the API client's roads: the warm road per tunnel-aware network, the base
// stall per network (in memory and across runs), and the service's road-kind order.

#include "core/api/ApiClient.h"
#include "core/tunnel/TunnelFlag.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientRoadMemoryTest {
namespace {

using namespace std::chrono_literals;

// Seconds since the epoch as a double. The stall is stored as this very number, while the warm
// road's time is stored as its decimal text after the last bar.
double unix(Clock::WallTime t) { return std::chrono::duration<double>(t.time_since_epoch()).count(); }

TEST(ApiClientRoadMemoryTest, WarmRoadIsFreshForUnder300SecondsAndSplitsAtTheLastBar) {
  test::ApiClientRig rig;
  auto& client = *rig.client;
  const auto now = rig.clock.wallNow();
  struct Case {
    const char* name;
    std::optional<std::string> stored;
    std::optional<std::string> want;
  };
  // A negative `ago` lands after `now`: at(-1s) is one second ahead. Such a time must read as
  // nothing, although its age, -1 s, is below 300 s.
  const auto at = [&](Clock::Duration ago) { return std::to_string(unix(now - ago)); };
  const Case cases[] = {
      {"nothing stored", std::nullopt, std::nullopt},
      {"299 s ago", "relay:203.0.113.3:2095|" + at(299s), "relay:203.0.113.3:2095"},
      {"300 s ago", "relay:203.0.113.3:2095|" + at(300s), std::nullopt},
      {"in the future", "relay:203.0.113.3:2095|" + at(-1s), std::nullopt},
      {"a bar inside the key", "base:a|b:443|" + at(10s), "base:a|b:443"},
      {"no bar", "relay:203.0.113.3:2095", std::nullopt},
      {"a time that is no number", "relay:203.0.113.3:2095|soon", std::nullopt},
      {"a number with trailing text", "relay:203.0.113.3:2095|" + at(10s) + "x", std::nullopt},
  };
  for (const auto& c : cases) {
    if (c.stored) {
      rig.defaults->set("wren.warmRoad.wifi", *c.stored);
    } else {
      // The cases share one rig, so a case with nothing stored has to clear the key; otherwise it
      // would read whatever an earlier case left there.
      rig.defaults->remove("wren.warmRoad.wifi");
    }
    EXPECT_EQ(client.warmRoadKey(now), c.want) << c.name;
  }
  // A stale value reads as nothing and stays in place.
  rig.defaults->set("wren.warmRoad.wifi", "edge:e.apps-a.test|" + at(400s));
  EXPECT_EQ(client.warmRoadKey(now), std::nullopt);
  EXPECT_TRUE(rig.defaults->contains("wren.warmRoad.wifi"));
}

TEST(ApiClientRoadMemoryTest, WarmRoadInsideTheTunnelIsKeptApartFromOutside) {
  test::ApiClientRig rig;
  TunnelFlag flag;
  rig.environment.env.tunnelFlag = &flag;
  auto& client = *rig.client;
  const auto now = rig.clock.wallNow();

  client.setWarmRoad("relay:203.0.113.3:2095", now);
  EXPECT_TRUE(rig.defaults->contains("wren.warmRoad.wifi"));
  // The network stays the same and just the flag changes, which moves the client to a second
  // defaults key. The relay learned above is then out of sight but not erased, and the last check
  // of this test relies on that.
  flag.set(true, now);
  EXPECT_EQ(client.tunnelNetKey(), "wifi+vpn");
  EXPECT_EQ(client.warmRoadKey(now), std::nullopt) << "learned before the tunnel came up";
  client.setWarmRoad("edge:e.apps-a.test", now);
  EXPECT_TRUE(rig.defaults->contains("wren.warmRoad.wifi+vpn"));
  EXPECT_EQ(client.warmRoadKey(now + 1s), "edge:e.apps-a.test");

  // dropWarm forgets only the road it names.
  client.dropWarm(ApiClient::Road::edge("other.apps-a.test"));
  EXPECT_EQ(client.warmRoadKey(now + 1s), "edge:e.apps-a.test");
  // The extra `true` does not stop this road from matching the stored one, so the comparison rests
  // on the key text, edge:e.apps-a.test.
  client.dropWarm(ApiClient::Road::edge("e.apps-a.test", true));
  EXPECT_EQ(client.warmRoadKey(now + 1s), std::nullopt);
  EXPECT_FALSE(rig.defaults->contains("wren.warmRoad.wifi+vpn"));

  flag.set(false, now);
  EXPECT_EQ(client.warmRoadKey(now + 1s), "relay:203.0.113.3:2095") << "outside again, the old memory holds";
}

TEST(ApiClientRoadMemoryTest, StallCountsFor30MinutesInMemoryAnd6HoursAcrossRuns) {
  test::ApiClientRig rig;
  const auto now = rig.clock.wallNow();
  // 1799 s is one second inside the 30 minutes. The mark goes to memory and to the defaults under
  // the network's name, and the stored time is the stall's own, not the moment of the call.
  rig.client->markCloudflareStalled(now - 1799s);
  EXPECT_TRUE(rig.client->cloudflareStalledRecently(now));
  EXPECT_EQ(rig.defaults->getDouble("wren.cloudflareStalledAt.wifi"), unix(now - 1799s));

  // A new client over the same defaults: only the stored stall counts now.
  struct Case {
    Clock::Duration ago;
    bool stalled;
  };
  // Both sides of the six-hour bound: 21599 s still counts, 21600 s does not. A stall one second
  // in the future is ignored as well.
  for (auto c : {Case{5h, true}, Case{6h - 1s, true}, Case{6h, false}, Case{-1s, false}}) {
    rig.defaults->set("wren.cloudflareStalledAt.wifi", unix(now - c.ago));
    // A fresh client has no stall in memory, so its answer comes from the value set just above.
    // Its `netKey` must return "wifi", or it would look under another key.
    ApiClient fresh(rig.environment.env, rig.ctx.get_executor(), *rig.defaults, test::ApiClientRig::testConfig(),
                    rig.keychain, nullptr, ApiClient::Seams{.pipeline = rig.pipeline, .netKey = [] { return "wifi"; }});
    EXPECT_EQ(fresh.cloudflareStalledRecently(now), c.stalled) << std::chrono::duration<double>(c.ago).count();
    // `fresh` is destroyed when this iteration ends, so its stop runs to completion while it still
    // exists.
    rig.run(fresh.stop());
  }
}

// One condition is changed at a time, so either alone must be enough to drop the mark. The missing
// key matters as much as the false answer: a stored stall would count for later clients over the
// same defaults.
TEST(ApiClientRoadMemoryTest, NoStallWithoutRelaysOrForAGivenSession) {
  struct Case {
    const char* name;
    bool relayEnabled;
    bool givenSession;
  };
  for (auto c : {Case{"relays off", false, false}, Case{"given session", true, true}}) {
    auto config = test::ApiClientRig::testConfig();
    config.relayEnabled = c.relayEnabled;
    test::ApiClientRig rig(config, c.givenSession);
    const auto now = rig.clock.wallNow();
    rig.client->markCloudflareStalled(now);
    EXPECT_FALSE(rig.client->cloudflareStalledRecently(now)) << c.name;
    EXPECT_FALSE(rig.defaults->contains("wren.cloudflareStalledAt.wifi")) << c.name;
  }
}

TEST(ApiClientRoadMemoryTest, RoadOrderKeepsKnownKindsOnce) {
  test::ApiClientRig rig;
  auto& client = *rig.client;
  using Kinds = std::vector<std::string>;
  // The unknown "warp" and the second "relay" are left out and the rest keep their order, which
  // gives "relay,cf".
  client.rememberApiOrder(Kinds{"relay", "warp", "relay", "cf"});
  EXPECT_EQ(rig.defaults->getString("wren.apiOrder"), "relay,cf");
  // No list, an empty list and a list of unknown kinds alone all leave the remembered order as it
  // was, so an answer without usable kinds cannot wipe it.
  for (const auto& unchanged : {std::optional<Kinds>{}, std::optional<Kinds>{Kinds{}}, std::optional<Kinds>{Kinds{"warp"}}}) {
    client.rememberApiOrder(unchanged);
    EXPECT_EQ(rig.defaults->getString("wren.apiOrder"), "relay,cf");
  }

  struct Case {
    const char* stored;
    std::optional<Kinds> want;
  };
  // Reading skips empty pieces and unknown kinds but does not remove repeats: "cf,cf,list" comes
  // back with cf twice. Repeats are dropped on writing. When no kind is left the result is
  // nullopt, not an empty list.
  const Case cases[] = {
      {",edge,,cf,", Kinds{"edge", "cf"}},
      {"cf,cf,list", Kinds{"cf", "cf", "list"}},
      {"warp,,", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    rig.defaults->set("wren.apiOrder", std::string(c.stored));
    EXPECT_EQ(client.serverApiOrder(), c.want) << c.stored;
  }
  rig.defaults->remove("wren.apiOrder");
  EXPECT_EQ(client.serverApiOrder(), std::nullopt);
}

}  // namespace
}  // namespace apiClientRoadMemoryTest
}  // namespace wren
