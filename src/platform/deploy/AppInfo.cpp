/*
 * Builds a key-value table from compiled defaults, overlays the members of a JSON file and answers
 * typed lookups from it. load() fills the table and the URL schemes together, and falls back to
 * the defaults as a whole if parsing fails. current() keeps one result for the life of the
 * process.
 */
#include "platform/deploy/AppInfo.h"

#include "platform/deploy/Deployment.h"
#include "platform/fs/AtomicFile.h"
#include "platform/json/KeyTable.h"

#include <system_error>

#ifndef WREN_APP_VERSION
// Must be a quoted literal: the constructor makes a std::string from it.
#define WREN_APP_VERSION "0"
#endif
#ifndef WREN_APP_BUILD
#define WREN_APP_BUILD "0"
#endif

namespace wren {

namespace {

// The schemes of a URL type list: all of it an array of objects, or nothing; of each type, its
// schemes when they are an array of texts only.
std::vector<std::string> schemesOf(const json::Value& types) {
  std::vector<std::string> out;
  if (!types.is_array()) return out;
  for (const auto& type : types) {
    // Checked in a pass of its own, so one stray element voids the list before any scheme is
    // collected.
    if (!type.is_object()) return {};
  }
  for (const auto& type : types) {
    auto schemes = type.find("CFBundleURLSchemes");
    if (schemes == type.end() || !schemes->is_array()) continue;
    // All or nothing for each type: ["a", 5] adds no scheme, not even "a".
    bool texts = true;
    for (const auto& s : *schemes) texts = texts && s.is_string();
    if (!texts) continue;
    for (const auto& s : *schemes) out.push_back(s.get<std::string>());
  }
  return out;
}

}  // namespace

AppInfo::AppInfo() {
  values_.emplace(std::string(shortVersionKey), std::string(WREN_APP_VERSION));
  values_.emplace(std::string(buildKey), std::string(WREN_APP_BUILD));
}

AppInfo AppInfo::load(const std::filesystem::path& file) {
  AppInfo info;
  auto text = fs::readFile(file);
  if (!text) {
    std::error_code ec;
    // A file that does not exist leaves problem_ unset; only one that exists but can't be read is
    // reported.
    if (std::filesystem::exists(file, ec)) info.problem_ = "cannot read " + file.string();
    return info;
  }
  try {
    json::parse(*text, [&](const json::Value& doc) {
      if (!doc.is_object()) json::mismatch("an object", doc);
      for (auto it = doc.begin(); it != doc.end(); ++it) {
        const json::Value& v = it.value();
        if (v.is_string()) {
          // Replaces a default of the same key, even with another type: after an integer
          // CFBundleVersion, text(buildKey) gives nothing.
          info.values_.insert_or_assign(it.key(), v.get<std::string>());
        } else if (v.is_boolean()) {
          info.values_.insert_or_assign(it.key(), v.get<bool>());
        } else if (v.is_number_integer()) {
          try {
            info.values_.insert_or_assign(it.key(), json::readInt64(v, {}));
          } catch (const json::Error&) {
            // An integer that readInt64 refuses is kept as a double instead of failing the whole
            // file.
            info.values_.insert_or_assign(it.key(), v.get<double>());
          }
        } else if (v.is_number()) {
          info.values_.insert_or_assign(it.key(), v.get<double>());
        } else if (it.key() == urlTypesKey) {
          info.urlSchemes_ = schemesOf(v);
        }
      }
    });
  } catch (const json::Error& e) {
    // Members stored before the error are dropped here, so problem_ has to be set after the reset.
    info = AppInfo();
    info.problem_ = file.string() + ": " + e.what();
  }
  return info;
}

std::optional<std::filesystem::path> AppInfo::defaultFile() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe.parent_path() / "app-info.json";
}

const AppInfo& AppInfo::current() {
  static const AppInfo info = [] {
    auto file = defaultFile();
    return file ? load(*file) : AppInfo();
  }();
  return info;
}

std::optional<AppInfo::Value> AppInfo::value(std::string_view key) const {
  // The map's std::less<> lets a string_view be looked up without building a std::string.
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> AppInfo::text(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (auto* s = std::get_if<std::string>(&it->second)) return *s;
  return std::nullopt;
}

std::string AppInfo::apiBaseUrl(const Deployment& d) const {
  // An empty text still counts as a text and is returned.
  if (auto s = text(apiBaseUrlKey)) return *s;
  return d.apiBaseUrl;
}

std::string AppInfo::tunnelIdentifier(const Deployment& d) const {
  if (auto s = text(tunnelIdKey)) return *s;
  return d.tunnelIdentifier();
}

}  // namespace wren
