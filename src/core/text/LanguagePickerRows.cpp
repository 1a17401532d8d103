/*
 * Makes the picker's rows and narrows them by search; the query and the row texts pass through the
 * same folding before they are compared.
 */
#include "core/text/LanguagePickerRows.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/text/Trim.h"
#include "core/text/Unicode.h"

namespace wren {

namespace {

// Both sides of a comparison need this, so that "e" finds "É" and the other way round.
std::string folded(std::string_view text) { return unicode::lower(unicode::foldDiacritics(text)); }

}  // namespace

std::string LanguagePickerRows::englishName(std::string_view code) {
  const std::string id(code);
  icu::UnicodeString name;
  // The name is asked for in English whatever the process locale: "pt_BR" gives "Portuguese
  // (Brazil)".
  icu::Locale(id.c_str()).getDisplayName(icu::Locale::getEnglish(), name);
  std::string utf8;
  name.toUTF8String(utf8);
  // ICU echoes the identifier back when it knows no name for it.
  return utf8.empty() ? id : utf8;
}

bool LanguagePickerRows::contains(std::string_view haystack, std::string_view needle) {
  return folded(haystack).find(folded(needle)) != std::string::npos;
}

std::vector<LanguagePickerRow> LanguagePickerRows::build(std::span<const AppLanguage::Language> languages,
                                                         std::string_view query, std::string defaultName) {
  std::vector<LanguagePickerRow> rows;
  rows.reserve(languages.size() + 1);
  // Added before the filter, so the search can drop this row too. Its English text lets "sys" find
  // it under a translated name.
  rows.push_back({std::nullopt, std::move(defaultName), std::string(systemDefault)});
  for (const auto& language : languages)
    rows.push_back({language.code, language.name, englishName(language.code)});

  const std::string_view needle = text::trimBlanks(query);
  if (needle.empty()) return rows;
  // The default row's missing code is searched as an empty text, which cannot contain the needle,
  // as that is not empty here.
  std::erase_if(rows, [&](const LanguagePickerRow& row) {
    return !contains(row.name, needle) && !contains(row.english, needle) && !contains(row.code.value_or(""), needle);
  });
  return rows;
}

}  // namespace wren
