/*
 * Tests how a flag is found in one large image. An index text lists codes in cell order, a code's
 * position gives its 96 by 72 pixel cell in rows of 16, and a cell is returned only if the image
 * holds it whole. Other tests read the shipped atlas and its PNG size, and derive a code from a
 * place's name and flag emoji.
 */
#include "core/geo/CountryFlagArtwork.h"

#include <gtest/gtest.h>

#include "core/CoreResources.h"

namespace wren {
namespace countryFlagArtworkTest {
namespace {

using Art = CountryFlagArtwork;

// Builds an atlas from index text and a claimed size, so cell rules can be tested without an
// image.
Art::Atlas atlas(std::string_view index, int w, int h) {
  Art::Atlas a;
  a.index = Art::parseIndex(index);
  a.width = w;
  a.height = h;
  return a;
}

TEST(CountryFlagArtwork, CellsFollowTheIndexRowByRow) {
  // Spaces, tabs and line breaks separate codes alike. "bb" is at position 17, counted from 0:
  // column 17 % 16 = 1 and row 17 / 16 = 1, hence x 96 and y 72.
  std::string index = "  ad ae\naf\tag ai al am ao aq ar as at au aw ax az ba bb bd\n";
  auto a = atlas(index, 16 * 96, 2 * 72);
  EXPECT_EQ(Art::cell("ad", a), (Art::Cell{0, 0, 96, 72}));
  EXPECT_EQ(Art::cell("bb", a), (Art::Cell{96, 72, 96, 72}));  // position 17
  EXPECT_EQ(Art::cell("AD", a), Art::cell(" ad\n", a));
  EXPECT_FALSE(Art::cell("", a));
  EXPECT_FALSE(Art::cell("zz", a));
  EXPECT_FALSE(Art::cell("ad", atlas(index, 0, 0)));  // no image
}

TEST(CountryFlagArtwork, CellNotWhollyInsideTheAtlasGivesNoImage) {
  // The image is 242 pixels wide, but the third cell runs from 192 to 288.
  auto a = atlas("ad ae af", 2 * 96 + 50, 72);
  EXPECT_TRUE(Art::cell("ae", a));
  EXPECT_FALSE(Art::cell("af", a));  // would be cut to 50 pixels
  auto shortImage = atlas("ad", 96, 71);
  EXPECT_FALSE(Art::cell("ad", shortImage));
}

TEST(CountryFlagArtwork, RepeatedKeyKeepsItsFirstCell) {
  // If the later entry won, "de" would point to position 2.
  auto index = Art::parseIndex("de fr de");
  EXPECT_EQ(index.at("de"), 0);
  EXPECT_EQ(index.at("fr"), 1);
}

TEST(CountryFlagArtwork, ShippedAtlasHasAWholeCellForEveryIndexedCode) {
  test::useSourceResources();
  const auto& a = Art::shared();
  // Without a minimum, an index that failed to load would let the loop below pass with nothing
  // checked.
  ASSERT_GT(a.index.size(), 240u);
  EXPECT_EQ(a.width, 16 * 96);
  for (const auto& [code, n] : a.index) {
    auto c = Art::cell(code);
    ASSERT_TRUE(c) << code;
    EXPECT_LE(c->y + c->height, a.height) << code;
  }
  for (const char* code : {"de", "us", "gb", "ch", "xk", "ru", "ua", "jp", "br", "za"}) EXPECT_TRUE(Art::cell(code)) << code;
}

TEST(CountryFlagArtwork, PngSizeReadsOnlyPngHeaders) {
  auto size = Art::pngSize(test::sourceResources() / "flags" / "CountryFlagAtlas.png");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->first, 1536);
  EXPECT_FALSE(Art::pngSize(test::sourceResources() / "flags" / "CountryFlagIndex.txt"));
  EXPECT_FALSE(Art::pngSize("/nonexistent.png"));
}

TEST(CountryFlagArtwork, CodeOfAPlace) {
  using F = std::optional<std::string_view>;
  // Exactly two regional indicators in the flag win over the text, as "anything" with C and H
  // shows. Otherwise the trimmed text is looked up as an English country name in any letter case,
  // and if that fails it comes back trimmed with its case kept.
  const std::tuple<const char*, F, const char*> cases[] = {
      {"Germany", "\U0001F1E9\U0001F1EA", "DE"},
      {"anything", "\U0001F1E8\U0001F1ED", "CH"},
      {"Germany", "\U0001F1E9", "DE"},                                // one indicator: the text decides
      {"Nowhere", "\U0001F1E9\U0001F1EA\U0001F1EB", "Nowhere"},       // three
      {"x", "\U0001F1E9\uFE0F \U0001F1EA", "DE"},                     // other scalars are skipped
      {" gb ", F{}, "gb"},
      {"United Kingdom", F{}, "GB"},
      {"united kingdom", F{}, "GB"},
      {"  Switzerland\n", F{}, "CH"},
      {"USA", F{}, "USA"},
      {"", F{}, ""},
      {"Åland Islands", F{}, "AX"},
      {"Aland Islands", F{}, "Aland Islands"},  // accents still count
  };
  for (auto [country, flag, code] : cases) EXPECT_EQ(Art::code(country, flag), code) << country;
}

}  // namespace
}  // namespace countryFlagArtworkTest
}  // namespace wren
