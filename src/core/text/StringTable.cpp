/*
 * Turns a JSON object of translations into a hash map and answers lookups by key, with or without
 * a count. Reading a file ends in the same parser as in-memory text, and members that cannot be
 * used are dropped there one by one instead of failing the table. Lookups share one private
 * search, so a miss is decided in a single place. The pointers they return lead into the table and
 * last only as long as it does.
 */
#include "core/text/StringTable.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/text/Unicode.h"

namespace wren {

StringTable::StringTable(std::unordered_map<std::string, std::string> entries, std::string language)
    : language_(std::move(language)) {
  // The map's keys are const and have to be copied; only the values can be moved out.
  for (auto& [k, v] : entries) entries_.emplace(k, Entry{std::move(v), {}});
}

std::optional<StringTable> StringTable::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  // The stem of "ru.json" is "ru", which later selects the plural rules.
  return parse(buf.str(), file.stem().string());
}

std::optional<StringTable> StringTable::parse(std::string_view json, std::string language) {
  // With exceptions off, malformed input yields a discarded value. That is not an object either,
  // so the next check covers bad syntax as well as a wrong top-level type.
  auto doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  StringTable table;
  table.language_ = std::move(language);
  for (auto& [key, value] : doc.items()) {
    if (value.is_string()) {
      table.entries_.emplace(key, Entry{value.get<std::string>(), {}});
      continue;
    }
    if (!value.is_object()) continue;
    Entry e;
    for (auto& [category, text] : value.items())
      if (text.is_string()) e.forms.emplace_back(category, text.get<std::string>());
    // A counted text without its "other" form has nothing to fall back on.
    const auto other = std::find_if(e.forms.begin(), e.forms.end(), [](const auto& f) { return f.first == "other"; });
    if (other == e.forms.end()) continue;
    e.text = other->second;
    table.entries_.emplace(key, std::move(e));
  }
  return table;
}

const StringTable::Entry* StringTable::entry(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (it->second.text.size() == 1 && it->second.text[0] == '\0') return nullptr;
  return &it->second;
}

const std::string* StringTable::find(std::string_view key) const {
  const Entry* e = entry(key);
  return e ? &e->text : nullptr;
}

const std::string* StringTable::find(std::string_view key, double count) const {
  const Entry* e = entry(key);
  if (!e) return nullptr;
  if (e->forms.empty()) return &e->text;
  // In Russian a count of 3 takes "few"; if the entry holds only "one" and "other", the loop finds
  // nothing and the "other" text is returned.
  const std::string category = unicode::pluralCategory(language_, count);
  for (const auto& [c, text] : e->forms)
    if (c == category) return &text;
  return &e->text;
}

const StringTable::Forms* StringTable::forms(std::string_view key) const {
  const Entry* e = entry(key);
  return e && !e->forms.empty() ? &e->forms : nullptr;
}

}  // namespace wren
