/*
 * Checks how an English text turns into its translation. The lookup sets outer white space aside
 * and tries the whole text; failing that, it swaps each run of digits for a numbered placeholder,
 * looks up that template and puts the runs back. A miss returns the English text, and counted
 * texts pick a form by the plural rule of the table's language. Small tables built in memory come
 * first, then the shipped JSON tables and malformed input. In most tests L is a local lookup that
 * hides the global function of that name.
 */
#include "core/text/TextLookup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>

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
  // "Version 2.4.1 of 1,024.5" becomes the key "Version {0} of {1}" with the runs "2.4.1" and
  // "1,024.5". The translation names {1} first, so the runs change places. A run its translation
  // does not name is dropped, as the 1 of "Drop 1 2" is.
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

// A run starts at a digit and also takes the stops, commas and colons that follow. In "a.5 b,6, c"
// the marks before 5 and 6 therefore stay in the template, while the comma after 6 belongs to the
// run "6,".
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
  // The lookup trims the text before it builds the key, so a table key that ended in a blank would
  // never match.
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
  // The table holds the 401-character key as well, so only the length limit can explain its miss.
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
  // The length is given because a "\0" literal would make an empty string, not one with a null
  // character.
  TextLookup L(table({{"Ghost", std::string(1, '\0')}}));
  EXPECT_EQ(L("Ghost"), "Ghost");
}

// install() replaces the table behind the global L; passing null at the end keeps this entry out
// of later tests.
TEST(TextLookup, InstalledTableServesL) {
  TextLookup::install(table({{"All", "Все"}}));
  EXPECT_EQ(L("All"), "Все");
  TextLookup::install(nullptr);
  EXPECT_EQ(L("All"), "All");
}

// Returns a set, so a translation may reorder or repeat placeholders but not lose or invent one.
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
  // The extra parentheses keep this from being parsed as a function declaration.
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // One entry a line: a key and its text, or a counted text's forms ({"one": "...", ...}).
  static const std::regex entry(R"re(^\s*"((?:[^"\\]|\\.)*)"\s*:\s*(.*)$)re");
  // Matches only strings that follow a colon, which leaves out form names such as "one".
  static const std::regex text(R"re(:\s*"((?:[^"\\]|\\.)*)")re");
  int pairs = 0;
  std::istringstream lines(all);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // Lines that hold no entry, such as the outer braces, are passed over.
    if (!std::regex_match(line, m, entry)) continue;
    ++pairs;
    const std::string key = m[1];
    // The added colon lets one pattern serve both shapes: a plain text now follows a colon as
    // well, and a counted entry still yields one match for each form.
    const std::string value = ":" + m[2].str();
    int texts = 0;
    for (std::sregex_iterator it(value.begin(), value.end(), text), end; it != end; ++it, ++texts)
      EXPECT_EQ(placeholders(key), placeholders((*it)[1])) << key;
    EXPECT_GE(texts, 1) << key;
  }
  // Ties the line count to the parsed table; an entry laid out in another way would otherwise go
  // unchecked.
  EXPECT_EQ(pairs, static_cast<int>(ru->size()));
}

// The texts that carry a count, through the shipped tables: English has two forms, Russian three (and
// its "other" for fractions).
TEST(StringTables, CountedTextsTakeTheFormOfTheirCount) {
  struct Case {
    const char* lang;
    double count;
    const char* devices;  // "Your plan supports {0} devices." with the count filled in by hand
    const char* skip;     // "{0} skip the VPN"
    const char* others;   // "{0} other devices lose access. ..."
  };
  // Russian goes by the last digits: 1 and 21 share a form, 2 has its own, and 0 and 5 share a
  // third. English treats 21 like any other plural.
  const Case cases[] = {
      {"en", 0, "supports 0 devices.", "0 skip the VPN", "0 other devices lose"},
      {"en", 1, "supports 1 device.", "1 skips the VPN", "1 other device loses"},
      {"en", 2, "supports 2 devices.", "2 skip the VPN", "2 other devices lose"},
      {"en", 5, "supports 5 devices.", "5 skip the VPN", "5 other devices lose"},
      {"en", 21, "supports 21 devices.", "21 skip the VPN", "21 other devices lose"},
      {"ru", 0, "поддерживает 0 устройств.", "0 идут в обход VPN", "0 других устройств потеряют"},
      {"ru", 1, "поддерживает 1 устройство.", "1 идёт в обход VPN", "1 другое устройство потеряет"},
      {"ru", 2, "поддерживает 2 устройства.", "2 идут в обход VPN", "2 других устройства потеряют"},
      {"ru", 5, "поддерживает 5 устройств.", "5 идут в обход VPN", "5 других устройств потеряют"},
      {"ru", 21, "поддерживает 21 устройство.", "21 идёт в обход VPN", "21 другое устройство потеряет"},
  };
  std::map<std::string, std::shared_ptr<const StringTable>> tables;
  for (const char* lang : {"en", "ru"}) {
    auto t = StringTable::load(test::sourceResources() / "i18n" / (std::string(lang) + ".json"));
    ASSERT_TRUE(t) << lang;
    // The language selects the plural rule, so a table with the wrong one would choose wrong
    // forms.
    EXPECT_EQ(t->language(), lang);
    tables[lang] = std::make_shared<const StringTable>(std::move(*t));
  }
  // The counted lookup leaves {0} in its result, so the count is put in here. Each search starts
  // again at the front, which ends because digits never form a new "{0}"; {1} is left alone.
  auto filled = [](std::string text, double n) {
    const std::string digits = std::to_string(static_cast<long long>(n));
    for (auto at = text.find("{0}"); at != std::string::npos; at = text.find("{0}")) text.replace(at, 3, digits);
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.count));
    TextLookup look(tables[c.lang]);
    const std::string devices =
        filled(look("Your plan supports {0} device. This {1} is signed in, but it needs a slot before it can connect.",
                    "Your plan supports {0} devices. This {1} is signed in, but it needs a slot before it can connect.",
                    c.count),
               c.count);
    // The count sits in the middle of this sentence, so a search is used; the last text below
    // begins with it.
    EXPECT_NE(devices.find(c.devices), std::string::npos) << devices;
    EXPECT_EQ(filled(look("{0} skips the VPN", "{0} skip the VPN", c.count), c.count), c.skip);
    const std::string others = filled(look("{0} other device loses access. This {1} stays signed in.",
                                           "{0} other devices lose access. This {1} stays signed in.", c.count),
                                      c.count);
    EXPECT_TRUE(others.starts_with(c.others)) << others;
  }
  // Without a table, or without the text in it, the English rule picks between the code's two forms.
  for (auto table : {std::shared_ptr<const StringTable>(), std::make_shared<const StringTable>()}) {
    // 21 takes the plural here, unlike in Russian, which shows that the English rule applies.
    TextLookup look(table);
    EXPECT_EQ(look("{0} skips the VPN", "{0} skip the VPN", 1), "{0} skips the VPN");
    EXPECT_EQ(look("{0} skips the VPN", "{0} skip the VPN", 21), "{0} skip the VPN");
    EXPECT_EQ(look("{0} skips the VPN", "{0} skip the VPN", 0), "{0} skip the VPN");
  }
  // A fraction takes Russian's fourth form; a text with one number counts it on its second chance.
  TextLookup ru(tables["ru"]);
  EXPECT_EQ(ru("%1 percent", "%1 percent", 1.5), "%1 процента");
  // The text comes without a count, so its single number, 1380, serves as one.
  EXPECT_EQ(ru("1380 bytes · recommended"), "1380 байт · рекомендуется");
  EXPECT_EQ(ru("1382 bytes · recommended"), "1382 байта · рекомендуется");
  // 1381 takes the form for one, which in Russian is spelled like the form for 1380.
  EXPECT_EQ(ru("1381 bytes · recommended"), "1381 байт · рекомендуется");
  EXPECT_EQ(ru("{0} skip the VPN"), "{0} идут в обход VPN") << "looked up without a count: the other form";
  TextLookup en(tables["en"]);
  // The singular comes from the English table, even though the text passed in says "bytes".
  EXPECT_EQ(en("1 bytes · recommended"), "1 byte · recommended");
}

TEST(StringTables, CountedEntriesNeedTheirOtherForm) {
  auto t = StringTable::parse(R"({"{0} cats": {"one": "{0} кошка", "few": "{0} кошки", "other": "{0} кошек"},)"
                              R"( "{0} dogs": {"one": "{0} собака"}, "{0} mice": {"one": 1, "other": "{0} мышей"}})",
                              "ru");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 2u) << "a counted text without its other form is no entry";
  EXPECT_FALSE(t->find("{0} dogs"));
  // Without a count, find() returns the other form.
  EXPECT_EQ(*t->find("{0} cats"), "{0} кошек");
  EXPECT_EQ(*t->find("{0} cats", 3), "{0} кошки");
  EXPECT_EQ(*t->find("{0} cats", 11), "{0} кошек") << "many: the form is missing, so the other form";
  // The entry itself survives, since only its "one" form is unusable; that is why the size above
  // is 2.
  EXPECT_EQ(*t->find("{0} mice", 1), "{0} мышей") << "a form that is no text is skipped";
}

TEST(StringTables, MalformedFilesAreRefused) {
  // The top level has to be an object.
  EXPECT_FALSE(StringTable::parse("[1,2]"));
  EXPECT_FALSE(StringTable::parse("{\"a\":"));
  // A value that is neither text nor a usable counted entry is skipped without refusing the whole
  // file, so only "a" remains.
  auto t = StringTable::parse(R"({"a":"b","n":3,"o":{}})");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->size(), 1u);
  // A missing file gives an empty result, not an exception.
  EXPECT_FALSE(StringTable::load("/nonexistent/table.json"));
}

}  // namespace
}  // namespace textLookupTest
}  // namespace wren
