#include "core/text/StringTable.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>

namespace wren {

StringTable::StringTable(std::unordered_map<std::string, std::string> entries) {
  for (auto& [k, v] : entries) entries_.emplace(k, std::move(v));
}

std::optional<StringTable> StringTable::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return parse(buf.str());
}

std::optional<StringTable> StringTable::parse(std::string_view json) {
  auto doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  StringTable table;
  for (auto& [key, value] : doc.items()) {
    if (value.is_string()) table.entries_.emplace(key, value.get<std::string>());
  }
  return table;
}

const std::string* StringTable::find(std::string_view key) const {
  auto it = entries_.find(key);
  if (it == entries_.end()) return nullptr;
  if (it->second.size() == 1 && it->second[0] == '\0') return nullptr;
  return &it->second;
}

}  // namespace wren
