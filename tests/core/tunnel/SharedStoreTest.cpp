/*
 * Runs tunnel records through a file-backed keychain and checks both the exact text that is stored
 * and what the readers make of it. A typical test saves a value, looks at the raw item, loads the
 * value back, then plants damaged text and expects the reader to answer nothing. The plan cache
 * also carries a build stamp in an item of its own, so its tests depend on the order of the calls
 * and on the build string given to each. The concurrency test opens a second store over the
 * fixture's directory, and the last test works on plain files with no keychain.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "core/tunnel/PlanFixtures.h"
#include "core/tunnel/SharedStore.h"
#include "core/tunnel/TestLogCleanup.h"
#include "support/TempDir.h"

namespace wren {
namespace sharedStoreTest {
namespace {

// The directory is declared before the keychain because members are built in that order and the
// store takes its path from dir.
class SharedStoreTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Keychain keychain{"wren-test",
                    std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
  // Writes raw text past the encoders of SharedStore, so a test can plant an item that no save
  // would produce.
  void put(Keychain::Key key, const char* text) { keychain.set(std::optional<std::string>(text), key); }
};

TEST_F(SharedStoreTest, SkipListRoundTripsUnderItsItem) {
  SkipUpdate skip{{"example.com", "10.0.0.0/8"}, {"192.0.2.1/32", "2001:db8::1/128"}};
  SharedStore::save(skip, keychain);
  // The whole text is compared, so the member names and their order count as part of the stored
  // form, not only the values.
  EXPECT_EQ(keychain.string(Keychain::Key::skipVPN),
            R"({"entries":["example.com","10.0.0.0/8"],"addresses":["192.0.2.1/32","2001:db8::1/128"]})");
  EXPECT_EQ(SharedStore::loadSkip(keychain), skip);
  // With "addresses" missing the reader gives no list at all, rather than one with an empty half.
  put(Keychain::Key::skipVPN, R"({"entries":["example.com"]})");
  EXPECT_EQ(SharedStore::loadSkip(keychain), std::nullopt);
  put(Keychain::Key::skipVPN, "not json");
  EXPECT_EQ(SharedStore::loadSkip(keychain), std::nullopt);
}

TEST_F(SharedStoreTest, LocalSitesKeepTheirOrderAndEpoch) {
  LocalSitesUpdate update{true, "RU", {"10.0.0.0/8", "192.168.0.0/16"}, 300};
  SharedStore::save(update, keychain);
  EXPECT_EQ(keychain.string(Keychain::Key::localSites),
            R"({"on":true,"country":"RU","routes":["10.0.0.0/8","192.168.0.0/16"],"priority":300})");
  EXPECT_EQ(SharedStore::loadLocalSites(keychain), update);
  // Here priority is required: the record is refused without it, even though the other three
  // members are valid.
  put(Keychain::Key::localSites, R"({"on":true,"country":"RU","routes":[]})");
  EXPECT_EQ(SharedStore::loadLocalSites(keychain), std::nullopt);

  LocalSites::List list{"IR", 7, {"5.0.0.0/8"}, 120, 1'765'000'000.25};
  SharedStore::save(list, keychain);
  EXPECT_EQ(SharedStore::loadLocalList(keychain), list);
  // A record that cannot be encoded removes the item rather than leaving an older one behind.
  list.fetchedAt = std::numeric_limits<double>::quiet_NaN();
  // JSON has no form for NaN, so encoding fails here. The check on the raw item tells a removed
  // item from one that is present but unreadable, since loadLocalList answers nullopt for both.
  SharedStore::save(list, keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::localRoutes));
  EXPECT_EQ(SharedStore::loadLocalList(keychain), std::nullopt);
}

TEST_F(SharedStoreTest, LocalRoutesAnswerOptionalMembers) {
  auto full = json::decode<LocalRoutesAnswer>(
      R"({"country":"RU","version":12,"routes":["10.0.0.0/8"],"priority":40})");
  EXPECT_EQ(full, (LocalRoutesAnswer{"RU", 12, {"10.0.0.0/8"}, 40}));
  // Absent optional members decode to nullopt and are left out again on encoding, not written as
  // null. Only version and priority are treated this way; the last check shows that a missing
  // country throws.
  auto bare = json::decode<LocalRoutesAnswer>(R"({"country":"RU","routes":[]})");
  EXPECT_EQ(bare, (LocalRoutesAnswer{"RU", std::nullopt, {}, std::nullopt}));
  EXPECT_EQ(json::encode(bare), R"({"country":"RU","routes":[]})");
  EXPECT_THROW(json::decode<LocalRoutesAnswer>(R"({"routes":[]})"), json::Error);
}

TunnelPlan planFor(const char* host, double fetchedAt) {
  return TunnelPlan(test::profileFor(host, {443}), "k", "wifi", ReferenceDate{fetchedAt});
}

// Reads the raw item instead of calling cachedPlan, because a read under the wrong build would
// itself drop the cache. A missing item and a stored "{}" both give an empty map, so tests that
// care about the difference look at the item directly.
std::map<std::string, nlohmann::json> cacheEntries(const Keychain& keychain) {
  auto text = keychain.string(Keychain::Key::planCache);
  if (!text) return {};
  return nlohmann::json::parse(*text).get<std::map<std::string, nlohmann::json>>();
}

TEST_F(SharedStoreTest, ActivePlanRoundTripsAndClears) {
  TunnelPlan plan = planFor("198.51.100.4", 787'000'000.25);
  SharedStore::save(plan, keychain);
  EXPECT_EQ(SharedStore::loadPlan(keychain), plan);
  // saveJson stores the bytes as they come, without checking that they form a plan. The mismatch
  // shows only when loadPlan decodes them.
  SharedStore::saveJson(toBytes("{\"not\":\"a plan\"}"), keychain);
  EXPECT_EQ(keychain.string(Keychain::Key::profile), "{\"not\":\"a plan\"}");
  EXPECT_EQ(SharedStore::loadPlan(keychain), std::nullopt);
  SharedStore::save(plan, keychain);
  SharedStore::clearPlan(keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::profile));
  // A plan that cannot be encoded deletes the item instead of leaving the older plan.
  SharedStore::save(plan, keychain);
  plan.fetchedAt.seconds = std::numeric_limits<double>::infinity();
  SharedStore::save(plan, keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::profile));
}

TEST_F(SharedStoreTest, PlanCacheBelongsToTheBuildThatWroteIt) {
  TunnelPlan a = planFor("198.51.100.4", 1), b = planFor("198.51.100.5", 2);
  put(Keychain::Key::planCache, "{}");
  // No stamp yet: the read drops the cache.
  EXPECT_EQ(SharedStore::cachedPlan("a", keychain, "57"), std::nullopt);
  EXPECT_FALSE(keychain.data(Keychain::Key::planCache));
  // The write creates the stamp together with the entry, which is why the read under "57" now
  // succeeds where the one above dropped everything.
  SharedStore::cache(a, "a", keychain, "57");
  EXPECT_EQ(keychain.string(Keychain::Key::planCacheBuild), "57");
  EXPECT_EQ(SharedStore::cachedPlan("a", keychain, "57"), a);
  SharedStore::cache(b, "b", keychain, "57");
  EXPECT_EQ(cacheEntries(keychain).size(), 2u);
  // An id without an entry leaves the cache intact.
  EXPECT_EQ(SharedStore::cachedPlan("zz", keychain, "57"), std::nullopt);
  EXPECT_EQ(cacheEntries(keychain).size(), 2u);

  // After an update the first write keeps only its own entry.
  SharedStore::cache(b, "b", keychain, "58");
  // The stamp said "57" when build "58" wrote, so the two older entries were discarded before b
  // was stored: two entries become one, not two with b replaced.
  EXPECT_EQ(cacheEntries(keychain).size(), 1u);
  EXPECT_EQ(SharedStore::cachedPlan("b", keychain, "58"), b);
  // A read under another build drops the cache but keeps the stamp.
  EXPECT_EQ(SharedStore::cachedPlan("b", keychain, "57"), std::nullopt);
  EXPECT_FALSE(keychain.data(Keychain::Key::planCache));
  // Because the stamp stays at "58", it still names the last build that wrote, not the build that
  // read.
  EXPECT_EQ(keychain.string(Keychain::Key::planCacheBuild), "58");
}

TEST_F(SharedStoreTest, ForgettingCachedPlans) {
  TunnelPlan a = planFor("198.51.100.4", 1), b = planFor("198.51.100.5", 2);
  // Forgetting takes no build and does no stamp check. With nothing stored it still leaves an
  // empty object behind, so the item exists afterwards.
  SharedStore::forgetCachedPlan("a", keychain);
  EXPECT_EQ(keychain.string(Keychain::Key::planCache), "{}");
  SharedStore::cache(a, "a", keychain, "57");
  SharedStore::cache(b, "b", keychain, "57");
  SharedStore::forgetOtherCachedPlans("b", keychain);
  EXPECT_EQ(SharedStore::cachedPlan("b", keychain, "57"), b);
  EXPECT_EQ(SharedStore::cachedPlan("a", keychain, "57"), std::nullopt);
  // Keeping an id that is not in the cache removes every entry, and the item remains as "{}"
  // instead of being deleted.
  SharedStore::forgetOtherCachedPlans("none", keychain);
  EXPECT_EQ(keychain.string(Keychain::Key::planCache), "{}");
  // One entry that does not decode empties the whole cache for the reader.
  put(Keychain::Key::planCache, R"({"a":{"network":"wifi"}})");
  // The stamp is still "57" from the writes above, so this nullopt comes from the entry that lacks
  // most plan members and not from a build mismatch.
  EXPECT_EQ(SharedStore::cachedPlan("a", keychain, "57"), std::nullopt);
}

TEST_F(SharedStoreTest, ClearAllPlansKeepsStampHopAndOutcome) {
  SharedStore::save(planFor("198.51.100.4", 1), keychain);
  SharedStore::cache(planFor("198.51.100.4", 1), "a", keychain, "57");
  SharedStore::save(SharedStore::LastHop{{"198.51.100.4", 443, false}, "wifi", ReferenceDate{3}, "a"},
                    keychain);
  SharedStore::save(SharedStore::Outcome{SharedStore::Outcome::Kind::cutPlan, "m", "a", ReferenceDate{4}},
                    keychain);
  // All four kinds of record are stored first, so the checks below show which ones this call
  // reaches: the active plan and the cache go, the other items stay.
  SharedStore::clearAllPlans(keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::profile));
  EXPECT_FALSE(keychain.data(Keychain::Key::planCache));
  EXPECT_TRUE(keychain.data(Keychain::Key::planCacheBuild));
  EXPECT_TRUE(SharedStore::loadLastHop(keychain));
  EXPECT_TRUE(SharedStore::loadOutcome(keychain));
}

TEST_F(SharedStoreTest, LastHopAndOutcomeRecords) {
  SharedStore::LastHop hop{{"2001:db8::5", 443, true}, "cell", ReferenceDate{787'000'000.5}, std::nullopt};
  SharedStore::save(hop, keychain);
  // The hop was saved without a server id, and the member is left out of the text. The time
  // 787000000.5 is exact in a double, so it prints without rounding digits.
  EXPECT_EQ(keychain.string(Keychain::Key::lastHop),
            R"({"hop":{"host":"2001:db8::5","port":443,"isRelay":true},"network":"cell","at":787000000.5})");
  EXPECT_EQ(SharedStore::loadLastHop(keychain), hop);
  SharedStore::clearLastHop(keychain);
  EXPECT_EQ(SharedStore::loadLastHop(keychain), std::nullopt);

  using Kind = SharedStore::Outcome::Kind;
  // The first element names std::pair so the element type of the list can be deduced; the bare
  // braces after it convert to that type.
  for (auto [kind, raw] : {std::pair{Kind::cutSpent, "cut_spent"},
                           {Kind::cutPlan, "cut_plan"},
                           {Kind::cutRemoved, "cut_removed"},
                           {Kind::failedUnreachable, "failed_unreachable"},
                           {Kind::failedOther, "failed_other"}}) {
    SCOPED_TRACE(raw);
    SharedStore::Outcome outcome{kind, "Server unreachable", "de-fra-1", ReferenceDate{12.75}};
    SharedStore::save(outcome, keychain);
    EXPECT_EQ(keychain.string(Keychain::Key::lastOutcome),
              std::string(R"({"kind":")") + raw +
                  R"(","message":"Server unreachable","serverId":"de-fra-1","at":12.75})");
    EXPECT_EQ(SharedStore::loadOutcome(keychain), outcome);
    // isCut has to agree with the stored name: the three kinds starting with "cut" answer true and
    // the two "failed" ones false.
    EXPECT_EQ(outcome.isCut(), std::string_view(raw).starts_with("cut"));
  }
  // An unknown kind makes the whole record unreadable; it is not mapped to some default kind.
  put(Keychain::Key::lastOutcome, R"({"kind":"cut_later","message":"m","serverId":"a","at":1})");
  EXPECT_EQ(SharedStore::loadOutcome(keychain), std::nullopt);
  // Unlike the last hop, an outcome must carry its serverId, and a record without one is refused.
  put(Keychain::Key::lastOutcome, R"({"kind":"cut_plan","message":"m","at":1})");
  EXPECT_EQ(SharedStore::loadOutcome(keychain), std::nullopt);
  SharedStore::clearOutcome(keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::lastOutcome));
}

// The app and the provider write the plan cache at the same time (two stores over one directory, as
// two processes would have): every entry survives, since each write holds the store's lock across
// its read and its write.
TEST_F(SharedStoreTest, ConcurrentCacheWritersLoseNothing) {
  // A separate store object over the same file, so the two writers share no in-memory state
  // through their keychains and can only meet at the file.
  Keychain provider{"wren-test",
                    std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
  const TunnelPlan plan = planFor("198.51.100.4", 1);
  constexpr int each = 8;
  std::thread other([&] {
    for (int i = 0; i < each; ++i) SharedStore::cache(plan, "provider-" + std::to_string(i), provider, "57");
  });
  for (int i = 0; i < each; ++i) SharedStore::cache(plan, "app-" + std::to_string(i), keychain, "57");
  // The join must come before the count, or entries still being written would look lost.
  other.join();
  // The ids differ by prefix and index, so 8 + 8 writes must leave 16 entries. A write based on a
  // stale read would drop one and lower the count.
  EXPECT_EQ(cacheEntries(keychain).size(), 2u * each);
}

TEST(TestLogCleanupTest, RemovesOnlyTheTwoLogFiles) {
  test::TempDir dir;
  // An ofstream does not create directories, so Library must exist before the log inside it can be
  // written.
  std::filesystem::create_directories(dir.path() / "Library");
  for (const char* name : {"Library/tunnel.log", "tunnel.log", "other.log"})
    std::ofstream(dir.path() / name) << "x";
  TestLogCleanup::run(dir.path());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "Library/tunnel.log"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tunnel.log"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "other.log"));
  TestLogCleanup::run(dir.path());  // nothing left to remove: nothing happens
  // A root that does not exist is accepted without an exception, and the check below shows that it
  // is not created either.
  TestLogCleanup::run(dir.path() / "missing");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

}  // namespace
}  // namespace sharedStoreTest
}  // namespace wren
