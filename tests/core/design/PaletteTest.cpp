/*
 * Checks the colour tokens: lookup by exact name, a light and a dark value for each, aliases that
 * must follow the colour they stand for, and a list without repeated names.
 */
#include "core/design/Palette.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace wren {
namespace paletteTest {
namespace {

TEST(Palette, TokensResolveByAppearance) {
  const struct {
    const char* name;
    std::uint32_t light, dark;
  } cases[] = {
      {"base", 0xECEEE8, 0x0B0C0D},   {"text", 0x192A24, 0xF3F5F4},  {"hairlineHi", 0xC4D0C3, 0x363B3D},
      {"sidebar", 0xE5E8E1, 0x101213}, {"rose", 0xBE2443, 0xF43F5E},
  };
  for (const auto& c : cases) {
    auto t = Palette::find(c.name);
    ASSERT_TRUE(t) << c.name;
    // The argument asks for dark: false gives the light value, true the dark one.
    EXPECT_EQ(t->resolve(false), c.light) << c.name;
    EXPECT_EQ(t->resolve(true), c.dark) << c.name;
  }
  // Lookup is case-sensitive; "text" exists, "Text" does not.
  EXPECT_FALSE(Palette::find("Text"));
}

TEST(Palette, AliasesShareTheirAssetColourAndNamesAreUnique) {
  const std::pair<const char*, const char*> aliases[] = {
      {"accentFill", "controlFill"}, {"orbFill", "controlFill"}, {"onAccent", "controlInk"}, {"orbInk", "controlInk"}};
  for (auto [alias, asset] : aliases) {
    EXPECT_EQ(Palette::find(alias)->light, Palette::find(asset)->light) << alias;
    EXPECT_EQ(Palette::find(alias)->dark, Palette::find(asset)->dark) << alias;
  }
  std::set<std::string> names;
  // insert() reports false for a name already in the set, so a repeated token fails here under its
  // own name.
  for (const auto& t : Palette::tokens()) EXPECT_TRUE(names.insert(std::string(t.name)).second) << t.name;
  EXPECT_EQ(names.size(), 20u);
}

}  // namespace
}  // namespace paletteTest
}  // namespace wren
