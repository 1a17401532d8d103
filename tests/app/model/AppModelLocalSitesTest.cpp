// Local sites: the network's country, the choice, and the instruction written before a connect.

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "ModelRig.h"
#include "core/split/LocalSites.h"
#include "core/store/NetworkCountry.h"
#include "core/tunnel/SharedStore.h"

namespace wren::test {
namespace appModelLocalSitesTest {
namespace {

using namespace std::chrono_literals;

// Checks what the model writes for the tunnel about local sites, and how it learns the network's
// country. A remembered country, the user's choice and a stored route list go in through the
// keychain and the defaults; prepareLocalSites then decides whether to ask the service and stores
// a LocalSitesUpdate, which the tests read back. The later tests cover a choice changed during the
// request, how long a country reading serves, and how the choice is saved. Time comes from the
// rig's clock, so ages and delays are exact; this helper gives that clock's time as seconds since
// the epoch.
double unixNow(ModelRig& rig) { return std::chrono::duration<double>(rig.clock.wallNow().time_since_epoch()).count(); }

// The default route and priority 7 differ from those of the scripted answer, so the written update
// shows which list it was made from.
LocalSites::List listOf(std::string country, double fetchedAt, std::vector<std::string> routes = {"10.1.0.0/16"},
                        std::int64_t priority = 7) {
  return LocalSites::List{std::move(country), 3, std::move(routes), priority, fetchedAt};
}

// The choice, or the country's default when there is none, decides on or off. Only when on, and
// without a fresh list for that country, is the service asked. When off, a stored list of the same
// country is still carried, even at 30 hours old. When on with no usable list at all, the update
// is written as off.
TEST(AppModelLocalSites, TheInstructionFollowsTheCountryTheChoiceAndTheStoredList) {
  struct Case {
    const char* name;
    std::optional<std::string> country;
    // Empty leaves the setting on automatic, where the country decides: IR is on by default, DE is
    // not.
    std::optional<bool> choice;
    std::optional<std::string> storedCountry;
    double storedAge;  // hours
    std::optional<LocalSites::List> answer;
    bool answerFails;
    // The countries requested, in order; empty means that no request may go out.
    std::vector<std::string> asked;
    // Enabled flag, country, routes and priority, as they must stand in the store afterwards.
    LocalSitesUpdate written;
  };
  auto answer = [](std::string cc) { return LocalSites::List{std::move(cc), 9, {"10.9.0.0/16"}, 4, 0}; };
  const std::vector<std::string> stored = {"10.1.0.0/16"};
  const std::vector<std::string> fetched = {"10.9.0.0/16"};
  const Case cases[] = {
      {"no country: off and empty", std::nullopt, true, "IR", 1, std::nullopt, false, {}, {false, "", {}, 0}},
      {"default-on country, nothing stored: asked", "IR", std::nullopt, std::nullopt, 0, answer("IR"), false, {"IR"},
       {true, "IR", fetched, 4}},
      {"stored list 23 hours old: used as it is", "IR", std::nullopt, "IR", 23, answer("IR"), false, {},
       {true, "IR", stored, 7}},
      {"stored list 25 hours old: asked again", "IR", std::nullopt, "IR", 25, answer("IR"), false, {"IR"},
       {true, "IR", fetched, 4}},
      {"off by choice: routes carried, nothing asked", "IR", false, "IR", 1, answer("IR"), false, {},
       {false, "IR", stored, 7}},
      {"country not on by default: routes carried", "DE", std::nullopt, "DE", 30, answer("DE"), false, {},
       {false, "DE", stored, 7}},
      {"on by choice elsewhere: asked", "DE", true, std::nullopt, 0, answer("DE"), false, {"DE"},
       {true, "DE", fetched, 4}},
      {"stored list of another country: never used", "IR", std::nullopt, "RU", 1, answer("IR"), false, {"IR"},
       {true, "IR", fetched, 4}},
      {"another country's list, off: none", "IR", false, "RU", 1, std::nullopt, false, {}, {false, "IR", {}, 0}},
      {"request fails: an old list of the country serves", "IR", std::nullopt, "IR", 50, std::nullopt, true, {"IR"},
       {true, "IR", stored, 7}},
      {"request fails, nothing stored: off", "IR", std::nullopt, std::nullopt, 0, std::nullopt, true, {"IR"},
       {false, "IR", {}, 0}},
      {"answer for another country: not used", "IR", std::nullopt, std::nullopt, 0, answer("RU"), false, {"IR"},
       {false, "IR", {}, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    if (c.country) NetworkCountry::remember(c.country, rig.keychain, rig.clock.wallNow());
    // Hours become seconds, so 23 gives 82800 and 25 gives 90000. The first list is used as it is
    // and the second is asked for again, which puts the limit between them.
    if (c.storedCountry) SharedStore::save(listOf(*c.storedCountry, unixNow(rig) - c.storedAge * 3600), rig.keychain);
    if (c.choice) rig.defaults.set("local_sites", *c.choice);
    rig.api.localRoutesValue = c.answer;
    // A failed request does not discard an old list: the 50-hour one still serves with its own
    // routes and priority.
    if (c.answerFails) rig.api.behaviour["localRoutes"].error = ApiError::network("The service could not be reached.");
    auto model = rig.make();
    rig.run(AppModelTestAccess::prepareLocalSites(*model));
    EXPECT_EQ(rig.api.localRoutesAsked, c.asked);
    EXPECT_EQ(SharedStore::loadLocalSites(rig.keychain), c.written);
  }
}

TEST(AppModelLocalSites, TheSwitchIsReadAgainAfterTheRequest) {
  ModelRig rig;
  NetworkCountry::remember(std::string("RU"), rig.keychain, rig.clock.wallNow());
  rig.api.localRoutesValue = LocalSites::List{"RU", 1, {"10.2.0.0/16"}, 2, 0};
  // Keeps the request open for a second, so the change of the switch at 500ms falls inside it.
  rig.api.behaviour["localRoutes"].delay = 1s;
  auto model = rig.make();
  rig.run(model->readLocalCountry());
  EXPECT_TRUE(model->localSitesOn());
  // The coroutine takes the rig as a parameter and captures nothing, because the lambda object is
  // gone once this statement ends while the coroutine is still waiting. The rig outlives it: the
  // request below takes longer than its sleep.
  boost::asio::co_spawn(rig.io, [](ModelRig& r) -> boost::asio::awaitable<void> {
    co_await r.clock.sleep(500ms);
    r.model->setLocalSitesChoice(false);
  }(rig), boost::asio::detached);
  rig.run(AppModelTestAccess::prepareLocalSites(*model));
  // The switch was on when the request left and off when the answer came. The later value is
  // written, but the fetched routes are carried along with it.
  EXPECT_EQ(SharedStore::loadLocalSites(rig.keychain), (LocalSitesUpdate{false, "RU", {"10.2.0.0/16"}, 2}));
}

TEST(AppModelLocalSites, OneCountryReadServesTenSecondsAndRunsOffTheMainExecutor) {
  ModelRig rig;
  NetworkCountry::remember(std::string("IR"), rig.keychain, rig.clock.wallNow());
  auto model = rig.make();
  // The first ask publishes nothing yet: the read is away on the pool, and lands as `localCountry`.
  EXPECT_EQ(model->localSitesCountry(), std::nullopt);
  rig.settle();
  EXPECT_EQ(model->localCountry(), "IR");
  EXPECT_EQ(model->localSitesCountry(), "IR");
  // With the country gone from the keychain, a fresh read would give nothing, so each later "IR"
  // can only come from the earlier reading.
  NetworkCountry::forget(rig.keychain);
  rig.clock.advance(9s);
  EXPECT_EQ(model->localSitesCountry(), "IR");
  // Gives a read that should not have been started the chance to land before the value is checked
  // again.
  rig.settle();
  EXPECT_EQ(model->localSitesCountry(), "IR") << "the keychain is not read again";
  EXPECT_TRUE(model->localSitesOn());
  // 9s and 1s make the full ten, so the next ask starts a new read. It still returns "IR" itself;
  // the empty result shows only after settle.
  rig.clock.advance(1s);
  EXPECT_EQ(model->localSitesCountry(), "IR") << "the published reading stands while the next is read";
  rig.settle();
  EXPECT_EQ(model->localSitesCountry(), std::nullopt);
  EXPECT_FALSE(model->localSitesOn());
}

TEST(AppModelLocalSites, TheChoiceSavesItselfAndAutomaticRemovesTheKey) {
  ModelRig rig;
  // A string under the key must not be taken as a choice, even one that looks like consent.
  rig.defaults.set("local_sites", std::string("yes"));
  auto model = rig.make();
  EXPECT_EQ(model->localSitesChoice(), std::nullopt) << "a value that is not a Boolean reads as automatic";
  model->setLocalSitesChoice(true);
  EXPECT_EQ(rig.defaults.getBool("local_sites"), true);
  // Automatic is stored as the absence of the key, which keeps it apart from a stored false.
  model->setLocalSitesChoice(std::nullopt);
  EXPECT_FALSE(rig.defaults.contains("local_sites"));
}

}  // namespace
}  // namespace appModelLocalSitesTest
}  // namespace wren::test
