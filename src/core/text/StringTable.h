#pragma once
// One language's string table: English texts (and templates) as keys, translations as values. A text
// that carries a count has one form per plural category of the language:
//   "{0} skip the VPN": {"one": "{0} skips the VPN", "other": "{0} skip the VPN"}

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace wren {

class StringTable {
 public:
  /// A counted text's forms: plural category ("one", "few", "other", ...) and the text for it.
  using Forms = std::vector<std::pair<std::string, std::string>>;

  StringTable() = default;
  /// A table of `language` (whose plural rules choose between forms).
  explicit StringTable(std::unordered_map<std::string, std::string> entries, std::string language = "en");

  /// Reads a table file named after its language ("ru.json"): one JSON object whose members map an
  /// English key to its translation, or to an object of plural forms whose members are texts (other
  /// members are skipped). Nothing when the file is missing or is not such an object.
  static std::optional<StringTable> load(const std::filesystem::path& file);
  /// The same from the file's contents.
  static std::optional<StringTable> parse(std::string_view json, std::string language = "en");

  /// The translation of `key` (of a counted text, its "other" form), or null when the table has no
  /// entry for it. A translation that is a single U+0000 counts as no entry: the marker lookup tables
  /// have always used for a miss.
  const std::string* find(std::string_view key) const;
  /// The translation of `key` for `count`: of a counted text, the form of the category `count` takes
  /// in the table's language (the "other" form when the table lacks that one); of any other text, the
  /// text itself. Null when the table has no entry.
  const std::string* find(std::string_view key, double count) const;
  /// The forms of a counted text; null for a missing or uncounted one.
  const Forms* forms(std::string_view key) const;
  const std::string& language() const { return language_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string text;  // a counted text's "other" form
    Forms forms;       // empty for an uncounted text
  };
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  const Entry* entry(std::string_view key) const;

  std::unordered_map<std::string, Entry, Hash, std::equal_to<>> entries_;
  std::string language_ = "en";
};

}  // namespace wren
