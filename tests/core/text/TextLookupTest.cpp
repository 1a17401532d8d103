#include "core/text/TextLookup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "core/CoreResources.h"

namespace wren {
namespace textLookupTest {
namespace {

std::shared_ptr<const StringTable> table(std::unordered_map<std::string, std::string> entries) {
  return std::make_shared<const StringTable>(std::move(entries));
}

struct Case {
  std::string text, expected;
};

TEST(TextLookup, WholeTextsTemplatesAndMisses) {
  TextLookup L(table({
      {"Connected", "Подключено"},
      {"{0} other devices lose access.", "{0} других устройств потеряют доступ."},
      {"Resume at {0}", "Возобновить в {0}"},
      {"Version {0} of {1}", "{1}: версия {0}"},
      {"Top 10", "Лучшие 10"},
      {"x{0}", "икс{0}"},
      {"{0}rd", "{0}-й"},
      {"Between -{0} and {1}", "От {1} до -{0} и {2}"},
      {"Drop {0} {1}", "Только {1}"},
  }));
  const Case cases[] = {
      {"Connected", "Подключено"},
      {"  Connected\n", "  Подключено\n"},  // outer white space survives
      {"3 other devices lose access.", "3 других устройств потеряют доступ."},
      {"Resume at 12:30.", "Возобновить в 12:30."},  // the colon and final stop belong to the run
      {"Version 2.4.1 of 1,024.5", "1,024.5: версия 2.4.1"},
      {"Top 10", "Лучшие 10"},  // whole text wins over its template
      {"x2", "икс2"},
      {"3rd", "3-й"},
      {"Between -5 and 7", "От 7 до -5 и {2}"},  // the minus stays outside the run; {2} has no number
      {"Drop 1 2", "Только 2"},
      {"Disconnected", "Disconnected"},            // no entry: English key comes back
      {"7 unknown things", "7 unknown things"},    // template missing too
      {"", ""},
      {" \n\t ", " \n\t "},
      {"Resume at ١٢:٣٠", "Возобновить в ١٢:٣٠"},  // Arabic-Indic digits are digits, put back unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(L(c.text), c.expected) << c.text;
}

TEST(TextLookup, TemplateTakesRunsFromLeftToRight) {
  struct T {
    std::string key, templ;
    std::vector<std::string> numbers;
  };
  const T cases[] = {
      {"Resume at 12:30.", "Resume at {0}", {"12:30."}},
      {"2.4.1", "{0}", {"2.4.1"}},
      {"a.5 b,6, c", "a.{0} b,{1} c", {"5", "6,"}},
      {"x2y", "x{0}y", {"2"}},
      {"-3", "-{0}", {"3"}},
      {"no digits", "no digits", {}},
  };
  for (const auto& c : cases) {
    auto t = TextLookup::numberTemplate(c.key);
    EXPECT_EQ(t.text, c.templ) << c.key;
    EXPECT_EQ(std::vector<std::string>(t.numbers.begin(), t.numbers.end()), c.numbers) << c.key;
  }
}

TEST(TextLookup, ElevenRunsUseTenPlaceholdersWithoutCollision) {
  std::string text, templ, translated;
  for (int i = 0; i <= 10; ++i) {
    text += std::to_string(100 + i) + " ";
    templ += "{" + std::to_string(i) + "} ";
  }
  text.pop_back();
  templ.pop_back();
  // The translation puts the runs in reverse order; {1} must not eat the front of {10}.
  for (int i = 10; i >= 0; --i) translated += "<{" + std::to_string(i) + "}>";
  TextLookup L(table({{templ, translated}}));
  std::string expected;
  for (int i = 10; i >= 0; --i) expected += "<" + std::to_string(100 + i) + ">";
  EXPECT_EQ(L(text), expected);
}

TEST(TextLookup, KeysLongerThanFourHundredCharactersAreNotLookedUp) {
  std::string k400(400, 'a'), k401(401, 'a');
  // User-perceived characters count, not bytes: 400 "é" take 800 bytes and are still looked up.
  std::string e400;
  for (int i = 0; i < 400; ++i) e400 += "\xC3\xA9";
  TextLookup L(table({{k400, "four hundred"}, {k401, "too long"}, {e400, "accented"}}));
  EXPECT_EQ(L(k400), "four hundred");
  EXPECT_EQ(L(" " + k401), " " + k401);
  EXPECT_EQ(L(e400), "accented");
}

TEST(TextLookup, NullMarkerEntryCountsAsMissing) {
  TextLookup L(table({{"Ghost", std::string(1, '\0')}}));
  EXPECT_EQ(L("Ghost"), "Ghost");
}

TEST(TextLookup, InstalledTableServesL) {
  TextLookup::install(table({{"All", "Все"}}));
  EXPECT_EQ(L("All"), "Все");
  TextLookup::install(nullptr);
  EXPECT_EQ(L("All"), "All");
}

std::set<std::string> placeholders(const std::string& s) {
  std::set<std::string> out;
  static const std::regex re(R"(\{\d+\})");
  for (std::sregex_iterator it(s.begin(), s.end(), re), end; it != end; ++it) out.insert(it->str());
  return out;
}

TEST(StringTables, ShippedTablesParseAndKeepEveryPlaceholder) {
  for (const char* lang : {"en", "ru"}) {
    auto t = StringTable::load(test::sourceResources() / "i18n" / (std::string(lang) + ".json"));
    ASSERT_TRUE(t) << lang;
    EXPECT_GT(t->size(), 0u) << lang;
  }
  auto path = test::sourceResources() / "i18n" / "ru.json";
  auto ru = StringTable::load(path);
  ASSERT_TRUE(ru);
  TextLookup L(std::make_shared<const StringTable>(*ru));
  EXPECT_EQ(L("Europe"), "Европа");
  EXPECT_EQ(L("Version 3.1"), "Версия 3.1");
  // Every key's placeholders appear in its translation, so no filled value is silently dropped.
  std::ifstream in(path);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  static const std::regex pair(R"re("((?:[^"\\]|\\.)*)"\s*:\s*"((?:[^"\\]|\\.)*)")re");
  int pairs = 0;
  for (std::sregex_iterator it(all.begin(), all.end(), pair), end; it != end; ++it, ++pairs)
    EXPECT_EQ(placeholders((*it)[1]), placeholders((*it)[2])) << (*it)[1];
  EXPECT_EQ(pairs, static_cast<int>(ru->size()));
}

TEST(StringTables, MalformedFilesAreRefused) {
  EXPECT_FALSE(StringTable::parse("[1,2]"));
  EXPECT_FALSE(StringTable::parse("{\"a\":"));
  auto t = StringTable::parse(R"({"a":"b","n":3,"o":{}})");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 1u);
  EXPECT_FALSE(StringTable::load("/nonexistent/table.json"));
}

}  // namespace
}  // namespace textLookupTest
}  // namespace wren
