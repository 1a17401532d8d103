/*
 * Checks that the appearance choice survives the trip between enum, text and settings file, and
 * that a stored value which is not an exact known text reads as system.
 */
#include "core/design/Appearance.h"

#include <gtest/gtest.h>

#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"

namespace wren {
namespace appearanceTest {
namespace {

// Matching is exact: another case, an empty text or a leading space gives no choice.
TEST(Appearance, RawTextsAreExact) {
  const std::pair<const char*, std::optional<Appearance>> cases[] = {
      {"system", Appearance::system}, {"dark", Appearance::dark}, {"light", Appearance::light},
      {"Dark", std::nullopt},         {"", std::nullopt},         {" light", std::nullopt},
  };
  for (auto [text, choice] : cases) EXPECT_EQ(appearance::fromRaw(text), choice) << text;
  for (Appearance a : appearance::all) EXPECT_EQ(appearance::fromRaw(appearance::rawValue(a)), a);
}

TEST(Appearance, StoredChoiceFallsBackToSystem) {
  test::TempDir dir;
  SettingsStore store(dir.path() / "settings.json");
  EXPECT_EQ(appearance::stored(store), Appearance::system);  // nothing stored
  // The one store is overwritten in turn, so "light" after the Boolean also shows that a bad value
  // leaves nothing behind.
  const std::pair<SettingsStore::Value, Appearance> cases[] = {
      {std::string("dark"), Appearance::dark}, {std::string("LIGHT"), Appearance::system},
      {true, Appearance::system},              {std::string("light"), Appearance::light},
  };
  for (const auto& [value, expected] : cases) {
    store.set(appearance::settingsKey, value);
    EXPECT_EQ(appearance::stored(store), expected);
  }
  ASSERT_TRUE(appearance::store(store, Appearance::dark));
  // A second store on the same path sees only what reached the disk, and the literal key pins the
  // name used in the file.
  EXPECT_EQ(SettingsStore(dir.path() / "settings.json").getString("appearance"), "dark");
}

}  // namespace
}  // namespace appearanceTest
}  // namespace wren
