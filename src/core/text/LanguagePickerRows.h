#pragma once
// The rows of the interface-language picker: "System default" first, then every shipped language
// under its own name with its English name, narrowed by a search text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/AppLanguage.h"

namespace wren {

struct LanguagePickerRow {
  std::optional<std::string> code;  ///< nothing for the system default row
  std::string name;                 ///< shown as it stands
  std::string english;              ///< searched; the detail text of a language row
  bool operator==(const LanguagePickerRow&) const = default;
};

class LanguagePickerRows {
 public:
  /// The English text of the system default row, searched whatever the interface language.
  static constexpr std::string_view systemDefault = "System default";

  /// The full list for `languages` (in their order) narrowed by `query`: the query is trimmed of
  /// blanks at both ends; an empty result of that keeps every row, otherwise a row stays when the
  /// query occurs in its name, English name or code (the empty text for the system default row),
  /// ignoring letter case and diacritics. `defaultName` is the system default row's shown name (its
  /// translation). Pure; any thread.
  static std::vector<LanguagePickerRow> build(std::span<const AppLanguage::Language> languages,
                                              std::string_view query, std::string defaultName);

  /// The English name of a language code ("ru" gives "Russian"); the code itself when none is known.
  static std::string englishName(std::string_view code);

  /// Whether `needle` occurs in `haystack`, ignoring letter case and diacritics, with no locale.
  static bool contains(std::string_view haystack, std::string_view needle);
};

}  // namespace wren
