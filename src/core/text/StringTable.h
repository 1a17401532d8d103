#pragma once
// One language's string table: English texts (and templates) as keys, translations as values.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wren {

class StringTable {
 public:
  StringTable() = default;
  explicit StringTable(std::unordered_map<std::string, std::string> entries);

  /// Reads a table file: one JSON object whose members map an English key to its translation
  /// (members whose value is not a text are skipped). Nothing when the file is missing or is not such
  /// an object.
  static std::optional<StringTable> load(const std::filesystem::path& file);
  /// The same from the file's contents.
  static std::optional<StringTable> parse(std::string_view json);

  /// The translation of `key`, or null when the table has no entry for it. A translation that is a
  /// single U+0000 counts as no entry: the marker lookup tables have always used for a miss.
  const std::string* find(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, std::string, Hash, std::equal_to<>> entries_;
};

}  // namespace wren
