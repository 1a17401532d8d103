/*
 * Covers two lookups by country code: the region a country is listed under, and its name in a
 * given language. Neither fails on an unknown code: Region::of answers other, and countryName
 * hands its input back.
 */
#include "core/geo/Region.h"

#include <gtest/gtest.h>

#include "core/geo/CountryName.h"

namespace wren {
namespace regionTest {
namespace {

TEST(Region, Membership) {
  using R = Region;
  // Letter case does not matter, but the code must be exactly two letters without spaces, and "UK"
  // is not taken for GB. Some placements are choices to keep: TR counts as Middle East and Africa,
  // CY and the Caucasus as Europe, and AQ, BV and TF belong to no region.
  const std::pair<std::optional<std::string_view>, R::Value> cases[] = {
      {std::nullopt, R::other}, {"", R::other},          {"UK", R::other},      {"gb", R::europe},
      {"Gb", R::europe},        {"GB", R::europe},        {" GB", R::other},     {"GB ", R::other},
      {"AM", R::europe},        {"AZ", R::europe},        {"GE", R::europe},     {"CY", R::europe},
      {"RU", R::europe},        {"XK", R::europe},        {"TR", R::middleEastAfrica}, {"EG", R::middleEastAfrica},
      {"IL", R::middleEastAfrica}, {"PS", R::middleEastAfrica}, {"KZ", R::asiaPacific}, {"AF", R::asiaPacific},
      {"IO", R::asiaPacific},   {"GL", R::americas},      {"FK", R::americas},   {"PM", R::americas},
      {"AQ", R::other},         {"BV", R::other},         {"TF", R::other},      {"E", R::other},
      {"GBR", R::other},        {"B ", R::other},         {"ZW", R::middleEastAfrica}, {"US", R::americas},
  };
  for (auto [code, region] : cases) EXPECT_EQ(Region::of(code), region) << (code ? *code : "(none)");
}

TEST(Region, LabelsAndRawValues) {
  EXPECT_EQ(Region::label(Region::asiaPacific), "Asia and Pacific");
  EXPECT_EQ(Region::label(Region::middleEastAfrica), "Middle East and Africa");
  // The value for unknown codes carries the label "All", not a word for the rest.
  EXPECT_EQ(Region::label(Region::other), "All");
  EXPECT_EQ(Region::fromRaw(3), Region::middleEastAfrica);
  // Numbers outside the enumeration give no value, so a raw number can be passed in unchecked.
  EXPECT_FALSE(Region::fromRaw(5));
  EXPECT_FALSE(Region::fromRaw(-1));
  EXPECT_EQ(Region::allCases.front(), Region::europe);
  EXPECT_EQ(Region::allCases.back(), Region::other);
}

TEST(CountryName, EnglishAndRussianFromTheLocaleData) {
  // Both "en" and "en_US" style identifiers work. The names come from locale data, so a different
  // data set may change the expected text. ZZ is known to that data and gets a name of its own,
  // unlike "qq".
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"DE", "en", "Germany"},      {"DE", "ru", "Германия"},    {"GB", "en_US", "United Kingdom"},
      {"US", "ru_RU", "Соединенные Штаты"}, {"CH", "ru", "Швейцария"}, {"MK", "en", "North Macedonia"},
      {"ZZ", "en", "Unknown Region"},
      // No name: the code comes back unchanged, letter case included.
      {"qq", "en", "qq"}, {"United Kingdom", "en", "United Kingdom"}, {"", "en", ""}, {"u-s", "en", "u-s"},
  };
  for (auto [code, lang, name] : cases) EXPECT_EQ(countryName(code, lang), name) << code << "/" << lang;
}

}  // namespace
}  // namespace regionTest
}  // namespace wren
