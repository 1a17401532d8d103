// Who-am-I: the attempts and their waits, the generation that drops a stale answer, the per-exit
// cache and the network's country.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ModelRig.h"
#include "core/store/NetworkCountry.h"

namespace wren::test {
namespace appModelWhoAmITest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;

// The known address equals the one the API keeps answering, so a forced refresh asks again in case
// the old route was still in use. The third answer is accepted even though the address is
// unchanged.
TEST(AppModelWhoAmI, AFreshRefreshRetriesTheOldAddressTwiceThenTakesIt) {
  ModelRig rig;
  auto model = rig.make();
  // Stored without a country, so finding "LT" at the end proves that the last answer was taken and
  // not thrown away.
  model->setWhoami(WhoAmI{"198.51.100.7", "", ""});
  rig.api.whoamiValue = WhoAmI{"198.51.100.7", "LT", "Lithuania"};
  auto start = rig.clock.monoNow();
  rig.run(model->refreshWhoAmI(true));
  EXPECT_EQ(rig.clock.monoNow() - start, 1300ms) << "0 + 0.4 + 0.9 s of waits";
  EXPECT_EQ(rig.api.count("whoami(fresh)"), 3u);
  EXPECT_EQ(model->whoami()->country, "LT");
}

// The same unchanged address as in the forced case, but here one request is enough and it goes out
// without the fresh flag.
TEST(AppModelWhoAmI, AnUnforcedRefreshTakesTheFirstAnswer) {
  ModelRig rig;
  auto model = rig.make();
  model->setWhoami(WhoAmI{"198.51.100.7", "", ""});
  rig.run(model->refreshWhoAmI(false));
  EXPECT_EQ(rig.api.calls, (std::vector<std::string>{"whoami"}));
  EXPECT_EQ(model->shownIP(), "198.51.100.7");
}

TEST(AppModelWhoAmI, ThreeFailuresLeaveTheCachedAddressWithoutACountry) {
  ModelRig rig;
  // Written before the model is made. "direct" is the cache key for an address seen outside the
  // tunnel.
  rig.defaults.set("whoamiCache", SettingsStore::Dictionary{{"direct", "203.0.113.9"}});
  // Each empty entry makes the fake throw a network error. Three of them cover all the attempts,
  // so whoamiValue is never answered.
  rig.api.whoamiQueue = {std::nullopt, std::nullopt, std::nullopt};
  auto model = rig.make();
  model->setHomeCountry(std::string("DE"));
  rig.run(model->refreshWhoAmI(false));
  EXPECT_EQ(rig.api.calls.size(), 3u);
  EXPECT_EQ(model->whoami(), (WhoAmI{"203.0.113.9", "", ""}));
  EXPECT_EQ(model->homeCountry(), "DE");
}

TEST(AppModelWhoAmI, AStaleRefreshIsDropped) {
  ModelRig rig;
  rig.api.behaviour["whoami"].delay = 500ms;
  auto model = rig.make();
  rig.api.whoamiValue = WhoAmI{"192.0.2.1", "LT", "Lithuania"};
  bool firstDone = false;
  boost::asio::co_spawn(rig.io, model->refreshWhoAmI(false), [&](std::exception_ptr) { firstDone = true; });
  rig.clock.advance(100ms);
  rig.api.whoamiValue = WhoAmI{"192.0.2.2", "DE", "Germany"};
  rig.api.behaviour["whoami"].delay = 1s;
  rig.run(model->refreshWhoAmI(false));
  EXPECT_TRUE(firstDone);
  EXPECT_EQ(model->shownIP(), "192.0.2.2");
  EXPECT_EQ(model->homeCountry(), "DE") << "the earlier answer came first and was dropped";
  EXPECT_EQ(rig.defaults.getDictionary("whoamiCache")->at("direct"), "192.0.2.2");
}

// One way out to the network and what a refresh must leave behind. The first four fields after the
// name are the setup, the last three the expected cache key, home country and stored network
// country.
struct CacheCase {
  const char* name;
  K tunnel;
  bool exitHidden;
  bool otherVpn;
  std::string country;
  std::optional<std::string> cachedUnder;  // none: not cached
  std::optional<std::string> homeCountry;
  bool countryRemembered;
};

TEST(AppModelWhoAmI, CacheAndCountryByExit) {
  // With the tunnel off, "lt" is cached under "direct" and becomes "LT" as home and network
  // country. Connected to "srv", the address goes under "loc:srv" and no country is learned, since
  // it belongs to the exit. A hidden exit is not cached at all, and "ltu" is cached but not
  // accepted as a country code.
  const std::vector<CacheCase> cases = {
      {"off", K::disconnected, false, false, "lt", "direct", "LT", true},
      {"another VPN carries the traffic", K::disconnected, false, true, "lt", "direct", std::nullopt, false},
      {"connected", K::connected, false, false, "de", "loc:srv", std::nullopt, false},
      {"connected to a hidden exit", K::connected, true, false, "de", std::nullopt, std::nullopt, false},
      {"connecting, exit not hidden", K::connecting, false, false, "lt", "direct", std::nullopt, false},
      {"connecting, hidden exit", K::connecting, true, false, "lt", std::nullopt, std::nullopt, false},
      {"three-letter country", K::disconnected, false, false, "ltu", "direct", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    // Set before the model exists, so the state causes no refresh of its own beside the one under
    // test.
    rig.tunnel.setState(TunnelState::of(c.tunnel));
    // An earlier country is stored first, so the end of each case can tell replaced ("LT"),
    // forgotten (none) and untouched ("FR") apart.
    NetworkCountry::remember(std::string("FR"), rig.keychain, rig.clock.wallNow());
    auto model = rig.make();
    if (c.otherVpn) {
      net::NetworkPath p;
      // An interface of type other while the model's own tunnel is off is what counts as another
      // VPN.
      p.interfaces.push_back({"wg0", 3, net::NetworkPath::InterfaceType::other});
      model->networkPathChanged(p);
      rig.settle();
    }
    model->setExitHidden(c.exitHidden);
    model->setSelectedServerId(std::string("srv"));
    rig.api.whoamiValue = WhoAmI{"192.0.2.77", c.country, "Somewhere"};
    rig.run(model->refreshWhoAmI(false));
    EXPECT_EQ(model->shownIP(), "192.0.2.77");
    auto cache = rig.defaults.getDictionary("whoamiCache").value_or(SettingsStore::Dictionary{});
    if (c.cachedUnder) {
      // A missing key would read as an empty string here and fail the comparison.
      EXPECT_EQ(cache[*c.cachedUnder], "192.0.2.77");
    } else {
      EXPECT_TRUE(cache.empty());
    }
    EXPECT_EQ(model->homeCountry(), c.homeCountry);
    auto remembered = NetworkCountry::load(rig.keychain, rig.clock.wallNow());
    if (c.countryRemembered) {
      EXPECT_EQ(remembered, "LT");
    } else if (c.otherVpn) {
      EXPECT_FALSE(remembered) << "forgotten while another VPN carries the traffic";
    } else {
      EXPECT_EQ(remembered, "FR");
    }
  }
}

TEST(AppModelWhoAmI, TheSettingsFileHoldingTheAddressIsOwnerOnly) {
  ModelRig rig;
  auto model = rig.make();
  // The refresh stores the address in the cache, which makes sure the settings file has been
  // written before its mode is read.
  rig.run(model->refreshWhoAmI(false));
  struct stat st {};
  ASSERT_EQ(::stat(rig.defaults.file().c_str(), &st), 0);
  // The mask drops the file type and keeps the permission bits. The folder is checked below as
  // well, with the search bit its owner needs.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(rig.defaults.file().parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

}  // namespace
}  // namespace appModelWhoAmITest
}  // namespace wren::test
