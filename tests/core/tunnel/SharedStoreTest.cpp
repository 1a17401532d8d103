#include "core/tunnel/SharedStore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "support/TempDir.h"

namespace wren {
namespace {

class SharedStoreTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  Keychain keychain{"wren-test", std::make_shared<FileSecretStore>(dir.path(), "keychain.json", [](std::string_view) {})};
  void put(Keychain::Key key, const char* text) { keychain.set(std::optional<std::string>(text), key); }
};

TEST_F(SharedStoreTest, SkipListRoundTripsUnderItsItem) {
  SkipUpdate skip{{"example.com", "10.0.0.0/8"}, {"192.0.2.1/32", "2001:db8::1/128"}};
  SharedStore::save(skip, keychain);
  EXPECT_EQ(keychain.string(Keychain::Key::skipVPN),
            R"({"entries":["example.com","10.0.0.0/8"],"addresses":["192.0.2.1/32","2001:db8::1/128"]})");
  EXPECT_EQ(SharedStore::loadSkip(keychain), skip);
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
  put(Keychain::Key::localSites, R"({"on":true,"country":"RU","routes":[]})");
  EXPECT_EQ(SharedStore::loadLocalSites(keychain), std::nullopt);

  LocalSites::List list{"IR", 7, {"5.0.0.0/8"}, 120, 1'765'000'000.25};
  SharedStore::save(list, keychain);
  EXPECT_EQ(SharedStore::loadLocalList(keychain), list);
  // A record that cannot be encoded removes the item rather than leaving an older one behind.
  list.fetchedAt = std::numeric_limits<double>::quiet_NaN();
  SharedStore::save(list, keychain);
  EXPECT_FALSE(keychain.data(Keychain::Key::localRoutes));
  EXPECT_EQ(SharedStore::loadLocalList(keychain), std::nullopt);
}

TEST_F(SharedStoreTest, LocalRoutesAnswerOptionalMembers) {
  auto full = json::decode<LocalRoutesAnswer>(R"({"country":"RU","version":12,"routes":["10.0.0.0/8"],"priority":40})");
  EXPECT_EQ(full, (LocalRoutesAnswer{"RU", 12, {"10.0.0.0/8"}, 40}));
  auto bare = json::decode<LocalRoutesAnswer>(R"({"country":"RU","routes":[]})");
  EXPECT_EQ(bare, (LocalRoutesAnswer{"RU", std::nullopt, {}, std::nullopt}));
  EXPECT_EQ(json::encode(bare), R"({"country":"RU","routes":[]})");
  EXPECT_THROW(json::decode<LocalRoutesAnswer>(R"({"routes":[]})"), json::Error);
}

}  // namespace
}  // namespace wren
