#include "core/text/AppLanguage.h"

#include <gtest/gtest.h>

#include <map>

#include "core/CoreResources.h"

namespace wren {
namespace {

TEST(AppLanguage, ListDropsBaseNamesEachInItsOwnLanguageAndSortsByName) {
  std::vector<std::string> codes{"ru", "Base", "en", "de", "es", "base"};
  auto list = AppLanguage::listed(codes);
  std::vector<std::string> got;
  for (auto& l : list) got.push_back(l.code + "=" + l.name);
  // "base" differs from "Base" in letter case and stays; ICU knows no name for it.
  EXPECT_EQ(got, (std::vector<std::string>{"base=Base", "de=Deutsch", "en=English", "es=Español", "ru=Русский"}));
}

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
  auto get = [&](const char* n) -> const char* {
    auto it = env.find(n);
    return it == env.end() ? nullptr : it->second.c_str();
  };
  EXPECT_TRUE(AppLanguage::environmentLanguages(get).empty());
  env = {{"LANG", "ru_RU.UTF-8"}, {"LC_MESSAGES", "de_DE.UTF-8"}};
  EXPECT_EQ(AppLanguage::environmentLanguages(get), (std::vector<std::string>{"de_DE.UTF-8"}));
  env = {{"LANGUAGE", "fr:C::ru"}, {"LC_ALL", "C.UTF-8"}, {"LANG", "en_GB.UTF-8"}};
  EXPECT_EQ(AppLanguage::environmentLanguages(get), (std::vector<std::string>{"fr", "ru"}));
}

TEST(AppLanguage, ShippedLanguagesComeFromTheResources) {
  test::useSourceResources();
  const auto& list = AppLanguage::available();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (AppLanguage::Language{"en", "English"}));
  EXPECT_EQ(list[1], (AppLanguage::Language{"ru", "Русский"}));
}

}  // namespace
}  // namespace wren
