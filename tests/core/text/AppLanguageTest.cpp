/*
 * Pins how the app's language is listed, resolved, stored and applied. A stored choice outranks
 * the environment, which outranks English, and only codes that have been shipped can win. The
 * choice lives in the settings store as a list of strings, and changing it asks for a relaunch,
 * which a counter replaces here. The last test works on process-wide state: the choice reader has
 * to be set before the current language is first asked for.
 */
#include "core/text/AppLanguage.h"

#include <gtest/gtest.h>

#include <map>

#include "core/CoreResources.h"
#include "core/geo/CountryName.h"
#include "core/platform/Platform.h"
#include "core/platform/Relauncher.h"
#include "core/text/TextLookup.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"

namespace wren {
namespace appLanguageTest {
namespace {

// The codes go in unsorted, so the order of the result comes from listed() itself.
TEST(AppLanguage, ListDropsBaseNamesEachInItsOwnLanguageAndSortsByName) {
  std::vector<std::string> codes{"ru", "Base", "en", "de", "es", "base"};
  auto list = AppLanguage::listed(codes);
  std::vector<std::string> got;
  for (auto& l : list) got.push_back(l.code + "=" + l.name);
  // "base" differs from "Base" in letter case and stays; ICU knows no name for it.
  EXPECT_EQ(got, (std::vector<std::string>{"base=Base", "de=Deutsch", "en=English", "es=Español", "ru=Русский"}));
}

// Preferences are tried in order. The encoding after "." and the modifier after "@" are ignored,
// "-" equals "_" and letter case does not matter, so "pt-br" finds "pt_BR" and the shipped
// spelling is returned. "ru_RU" falls back to plain "ru".
TEST(AppLanguage, ResolutionTakesStoredChoiceThenEnvironmentThenEnglish) {
  std::vector<std::string> codes{"en", "pt_BR", "ru"};
  using P = std::vector<std::string>;
  struct Case {
    std::optional<std::string> chosen;
    P prefs;
    const char* expected;
  };
  const Case cases[] = {
      {"ru", {"en_US.UTF-8"}, "ru"},
      {std::nullopt, {"ru_RU.UTF-8"}, "ru"},
      {"xx", {"ru_RU.UTF-8"}, "ru"},  // a stored code we do not ship: the environment decides
      {std::nullopt, {"de_DE", "ru"}, "ru"},
      {std::nullopt, {"pt-br"}, "pt_BR"},
      {std::nullopt, {"pt_BR.UTF-8@x"}, "pt_BR"},
      {std::nullopt, {"de_DE.UTF-8"}, "en"},
      {std::nullopt, {}, "en"},
  };
  for (const auto& c : cases) EXPECT_EQ(AppLanguage::resolve(c.chosen, c.prefs, codes), c.expected);
}

TEST(AppLanguage, EnvironmentOrder) {
  std::map<std::string, std::string> env;
  // Acts like getenv, with null for an unset name. It reads env by reference, so each assignment
  // below changes what the next call sees.
  auto get = [&](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_TRUE(AppLanguage::environmentLanguages(get).empty());
  env = {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}};
  // LC_MESSAGES hides LANG; the two are not joined into one list.
  EXPECT_EQ(AppLanguage::environmentLanguages(get), (std::vector<std::string>{"de_DE.UTF-8"}));
  // LANGUAGE is a list split at colons, and its empty and "C" entries are dropped. It is used here
  // although LC_ALL names the C locale.
  env = {{"LANGUAGE", "fr:C::ru"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "en_GB.UTF-8"}};
  EXPECT_EQ(AppLanguage::environmentLanguages(get), (std::vector<std::string>{"fr", "ru"}));
}

// A newly shipped language must be added here, since the count and the full code list are both
// compared.
TEST(AppLanguage, ShippedLanguagesComeFromTheResources) {
  test::useSourceResources();
  const auto& list = AppLanguage::available();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (AppLanguage::Language{"en", "English"}));
  EXPECT_EQ(list[1], (AppLanguage::Language{"ru", "Русский"}));
  // The codes alone (what choosing the process language reads) are the same languages.
  EXPECT_EQ(AppLanguage::shippedCodes(), (std::vector<std::string>{"en", "ru"}));
}

}  // namespace
}  // namespace appLanguageTest
}  // namespace wren

namespace wren {
namespace appLanguageTest {
namespace {

// Counts the requests, so the test process keeps running.
struct CountingRelauncher : Relauncher {
  int count = 0;
  void relaunch() override { ++count; }
};

// choose() compares the new choice with what chosen() reads, and stores and relaunches only when
// they differ.
TEST(AppLanguage, ChoosingStoresOneCodeAndRelaunchesOnlyOnChange) {
  test::TempDir dir;
  SettingsStore store(dir.path() / "defaults.json");
  CountingRelauncher relauncher;
  EXPECT_FALSE(AppLanguage::chosen(store));
  AppLanguage::choose(std::nullopt, store, relauncher);  // nothing stored: nothing to do
  EXPECT_EQ(relauncher.count, 0);
  AppLanguage::choose("ru", store, relauncher);
  EXPECT_EQ(AppLanguage::chosen(store), "ru");
  EXPECT_EQ(relauncher.count, 1);
  AppLanguage::choose("ru", store, relauncher);  // same again
  EXPECT_EQ(relauncher.count, 1);
  // Going back to the system default removes the key and counts as a change.
  AppLanguage::choose(std::nullopt, store, relauncher);
  EXPECT_FALSE(store.contains(AppLanguage::choiceKey));
  EXPECT_EQ(relauncher.count, 2);

  // The first code of a longer list is the choice. Choosing "en" is therefore no change, while
  // choosing "ru" replaces the whole list with one code.
  store.set(AppLanguage::choiceKey, SettingsStore::Strings{"en", "ru"});  // a list from elsewhere
  EXPECT_EQ(AppLanguage::chosen(store), "en");
  AppLanguage::choose("en", store, relauncher);
  EXPECT_EQ(relauncher.count, 2);
  AppLanguage::choose("ru", store, relauncher);
  EXPECT_EQ(store.getStrings(AppLanguage::choiceKey), (SettingsStore::Strings{"ru"}));
  EXPECT_EQ(relauncher.count, 3);
}

TEST(AppLanguage, MalformedStoredChoiceReadsAsNone) {
  test::TempDir dir;
  SettingsStore store(dir.path() / "defaults.json");
  CountingRelauncher relauncher;
  // A plain string is not the stored form, even if it names a shipped language, and an empty list
  // holds no code.
  for (auto v : {SettingsStore::Value{std::string("ru")}, SettingsStore::Value{SettingsStore::Strings{}}}) {
    store.set(AppLanguage::choiceKey, v);
    EXPECT_FALSE(AppLanguage::chosen(store));
    // The value already reads as no choice, so choosing none changes nothing, neither the store
    // nor the count.
    AppLanguage::choose(std::nullopt, store, relauncher);  // left in place
    EXPECT_TRUE(store.contains(AppLanguage::choiceKey));
  }
  AppLanguage::choose("en", store, relauncher);  // overwritten
  EXPECT_EQ(AppLanguage::chosen(store), "en");
  EXPECT_EQ(relauncher.count, 1);
}

TEST(AppLanguage, StoredChoiceDecidesTheProcessLanguage) {
  // The first resolution in this process reads the stored choice through the reader.
  test::useSourceResources();
  test::TempDir dir;
  auto store = std::make_shared<SettingsStore>(dir.path() / "defaults.json");
  store->set(AppLanguage::choiceKey, SettingsStore::Strings{"ru"});
  // The reader holds its own shared pointer, so the store lives as long as the reader stays set,
  // even past this test.
  AppLanguage::setChoiceReader([store] { return AppLanguage::chosen(*store); });
  EXPECT_EQ(AppLanguage::current(), "ru");
  AppLanguage::installLookup();
  EXPECT_EQ(L("Europe"), "Европа");
  EXPECT_EQ(countryName("DE"), "Германия");
  EXPECT_EQ(Platform::appLanguageName(), "Русский");
  // The lookup is process-wide; removing it lets later tests get their English keys back.
  TextLookup::install(nullptr);
}

}  // namespace
}  // namespace appLanguageTest
}  // namespace wren
