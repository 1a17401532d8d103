// The account pages' text rules as tables: the account number's grouping over digits of every
// script, the avatar letter, the sign-in method's row, the version line, device names and icons.
#include "ui/account/AccountText.h"

#include <gtest/gtest.h>

#include <string>

namespace wren::ui {
namespace accountTextTest {
namespace {

TEST(AccountText, GroupsTheNumberCharactersInFours) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"1234567", "1234567"},
      {"123-4567", "123-4567"},                         // seven digits: as stored, dashes and all
      {"12345678", "1234 5678"},
      {"123456789", "1234 5678 9"},
      {"1234567890", "1234 5678 90"},
      {"1234-5678-9012", "1234 5678 9012"},             // the dashes go
      {"ACC 4729-1055 3821 6604", "4729 1055 3821 6604"},  // letters and spaces go
      {"abc1234567", "abc1234567"},                     // seven digits among letters: as stored
      // Arabic-Indic and Devanagari digits count as digits; so do full-width ones.
      {"\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668", "\u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668"},
      {"\u0967\u0968\u0969\u096a-\u096b\u096c\u096d\u096e", "\u0967\u0968\u0969\u096a \u096b\u096c\u096d\u096e"},
      {"\uff11\uff12\uff13\uff14\uff15\uff16\uff17\uff18", "\uff11\uff12\uff13\uff14 \uff15\uff16\uff17\uff18"},
      // Other numerals count too: a vulgar fraction and a superscript two.
      {"123456\u00bd\u00b2", "1234 56\u00bd\u00b2"},
      // Marks, letters of other scripts, the Arabic decimal separator and the RTL isolates do not.
      {"\u2066\u0661\u0662\u0663\u0664\u066b\u0665\u0666\u0667\u0668\u2069",
       "\u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668"},
      {"\u0041\u0301\u05d0\u05d1 1234", "\u0041\u0301\u05d0\u05d1 1234"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AccountText::spaced(in), out) << in;
}

TEST(AccountText, NumberCharactersAreWhatACopyTakes) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"1234 5678 9", "123456789"},
      {"123-4567", "1234567"},
      {"\u2066\u0661\u0662\u0663\u0664 \u0665\u0666\u0667\u0668\u2069", "\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AccountText::numberCharacters(in), out) << in;
}

TEST(AccountText, AvatarLetter) {
  const std::pair<std::string, std::string> cases[] = {
      {"", "W"},
      {"user@example.org", "U"},
      {"...__+jane@example.org", "J"},
      {"+7@example.org", "7"},
      {"--@--.-", "W"},
      {"élodie@example.fr", "É"},
      {"e\u0301lodie@example.fr", "E\u0301"},  // a letter with its combining mark stays one character
      {"ßtraße@example.de", "SS"},           // the full mapping, not a single-letter one
      {"ǆemal@example.ba", "Ǆ"},
      {"юлия@example.ru", "Ю"},
      {"\U0001F600smile@example.org", "S"},    // an emoji is neither letter nor number
      {"\u0663ali@example.eg", "\u0663"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AccountText::avatarLetter(in), out) << in;
}

TEST(AccountText, SignInMethodIsMatchedExactly) {
  const std::pair<std::string, std::string> cases[] = {
      {"google", "Google sign-in"},   {"apple", "Apple sign-in"},   {"browser", "Website sign-in"},
      {"email", "Verified email"},    {"Google", "Verified email"}, {"", "Verified email"},
      {" google", "Verified email"},  {"APPLE", "Verified email"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(AccountText::method(in).label, out) << in;
}

TEST(AccountText, VersionTextKeepsItsPlacesWhenAValueIsMissing) {
  EXPECT_EQ(AccountText::versionText("1.4.2", "812"), "1.4.2 (812)");
  EXPECT_EQ(AccountText::versionText(std::nullopt, "812"), " (812)");
  EXPECT_EQ(AccountText::versionText("1.4.2", std::nullopt), "1.4.2 ()");
  EXPECT_EQ(AccountText::versionText(std::nullopt, std::nullopt), " ()");
}

TEST(AccountText, DevicePlatformsNamesAndDates) {
  struct Case {
    const char* platform;
    const char* name;
    const char* icon;
  };
  const Case cases[] = {
      {"android", "Android", "phone"},   {"iOS", "Ios", "phone"},        {"iPhone", "Iphone", "phone"},
      {"ipad", "Ipad", "tablet"},        {"TABLET", "Tablet", "tablet"}, {"tv", "Tv", "tv"},
      {"AndroidTV", "Androidtv", "tv"},  {"Android_TV", "Android_tv", "tv"},
      {"browser", "Browser", "globe"},   {"extension", "Extension", "globe"},
      {"macos", "Macos", "laptop"},      {"linux", "Linux", "laptop"},   {"", "", "laptop"},
      {"chrome os", "Chrome Os", "laptop"}, {"ÉCRAN mural", "Écran Mural", "laptop"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AccountText::platformName(c.platform), c.name) << c.platform;
    EXPECT_EQ(AccountText::platformIcon(c.platform), c.icon) << c.platform;
  }
  EXPECT_EQ(AccountText::addedDate("2025-11-20T08:30:00Z"), "2025-11-20");
  EXPECT_EQ(AccountText::addedDate("2025-11"), "2025-11");
  EXPECT_EQ(AccountText::addedDate(""), "");
  EXPECT_EQ(AccountText::addedDate("٢٠٢٥-١١-٢٠T08"), "٢٠٢٥-١١-٢٠") << "ten characters, not ten bytes";
}

TEST(AccountText, OthersLineAndFill) {
  EXPECT_EQ(AccountText::othersLine(1, "computer"), "1 other device loses access. This computer stays signed in.");
  EXPECT_EQ(AccountText::othersLine(2, "computer"), "2 other devices lose access. This computer stays signed in.");
  const std::tuple<std::int64_t, std::int64_t, std::optional<double>> fills[] = {
      {0, 5, 0.0}, {2, 5, 0.4}, {5, 5, 1.0}, {7, 5, 1.0}, {3, 0, std::nullopt}, {0, -1, std::nullopt},
  };
  for (const auto& [used, limit, fill] : fills) EXPECT_EQ(AccountText::fill(used, limit), fill) << used << "/" << limit;
}

TEST(AccountLinks, HelpAddresses) {
  EXPECT_EQ(AccountLinks::supportAddress("www.wren.test"), "support@wren.test");
  EXPECT_EQ(AccountLinks::supportAddress("wren.test"), "support@wren.test");
  EXPECT_EQ(AccountLinks::supportAddress(""), "");
  EXPECT_EQ(AccountLinks::supportMail("support@wren.test"), "mailto:support@wren.test?subject=Wren%20VPN%20support");
  EXPECT_EQ(AccountLinks::supportMail(""), "");
  EXPECT_EQ(AccountLinks::privacy("wren.test"), "https://wren.test/privacy");
  EXPECT_EQ(AccountLinks::terms("wren.test"), "https://wren.test/terms");
  EXPECT_EQ(AccountLinks::terms(""), "");
}

}  // namespace
}  // namespace accountTextTest
}  // namespace wren::ui
