#include "core/text/LanguagePickerRows.h"

#include <gtest/gtest.h>

namespace wren {
namespace languagePickerRowsTest {
namespace {

// The shipped tables plus two whose names carry diacritics, in the order the list rule gives them.
const std::vector<std::string> codes{"de", "en", "es", "pt_BR", "ru"};

std::vector<AppLanguage::Language> languages() { return AppLanguage::listed(codes); }

std::vector<std::string> ids(const std::vector<LanguagePickerRow>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(r.code.value_or("-"));
  return out;
}

TEST(LanguagePickerRows, EmptySearchListsSystemDefaultThenEveryLanguageWithEnglishNames) {
  auto rows = LanguagePickerRows::build(languages(), "", "Системный");
  ASSERT_EQ(ids(rows), (std::vector<std::string>{"-", "de", "en", "es", "pt_BR", "ru"}));
  EXPECT_EQ(rows[0].name, "Системный");
  EXPECT_EQ(rows[0].english, "System default");
  EXPECT_EQ(rows[5].name, "Русский");
  EXPECT_EQ(rows[5].english, "Russian");
  EXPECT_EQ(rows[4].english, "Portuguese (Brazil)");
  EXPECT_EQ(LanguagePickerRows::englishName("qq"), "qq");
}

TEST(LanguagePickerRows, SearchTable) {
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"   \t ", {"-", "de", "en", "es", "pt_BR", "ru"}},  // blanks only: every row
      {"ru", {"ru"}},                                       // the code
      {"  RUSS ", {"ru"}},                                  // English name, other case, trimmed
      {"русск", {"ru"}},                                    // own name
      {"РУССКИЙ", {"ru"}},                                  // own name, upper case
      {"espanol", {"es"}},                                  // own name without its accent
      {"portugues", {"pt_BR"}},                             // no accent, and the English name
      {"brazil", {"pt_BR"}},
      {"pt_br", {"pt_BR"}},
      {"syst", {"-"}},      // the system default row by its English name
      {"систем", {"-"}},    // and by its translation
      {"e", {"-", "de", "en", "es", "pt_BR"}},  // neither "Русский" nor "Russian" holds an e
      {"de", {"-", "de"}},  // "System default" holds "de" too, and comes first
      {"xyz", {}},
      {"s\ny", {}},  // a line break is not trimmed or ignored
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(LanguagePickerRows::build(languages(), c.query, "Системный по умолчанию")), c.rows) << c.query;
}

}  // namespace
}  // namespace languagePickerRowsTest
}  // namespace wren
