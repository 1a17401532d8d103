#include "platform/settings/SettingsStore.h"

#include "platform/fs/AtomicFile.h"
#include "platform/json/KeyTable.h"

#include <cmath>
#include <cstdlib>
#include <sys/stat.h>

namespace wren {

namespace {

struct FileId {
  bool exists = false;
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  long long mtimeSec = 0;
  long mtimeNsec = 0;
  bool operator==(const FileId&) const = default;
};

// The entry at the path itself: a link planted there is seen as what it is, never followed.
FileId identify(const std::filesystem::path& file) {
  struct stat st {};
  if (::lstat(file.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
}

std::optional<SettingsStore::Value> decodeEntry(const json::Value& v) {
  if (!v.is_object() || v.size() != 1) return std::nullopt;
  auto it = v.begin();
  const std::string& tag = it.key();
  const json::Value& x = it.value();
  try {
    if (tag == "bool" && x.is_boolean()) return x.get<bool>();
    if (tag == "int" && x.is_number_integer()) return json::readInt64(x, {});
    // A double that happens to be whole is written without a fraction; the tag keeps it a double.
    if (tag == "double" && x.is_number()) return x.get<double>();
    if (tag == "string" && x.is_string()) return x.get<std::string>();
    if (tag == "strings") return json::Codec<SettingsStore::Strings>::read(x, {});
    if (tag == "dict") return json::Codec<SettingsStore::Dictionary>::read(x, {});
    if (tag == "data" && x.is_string()) {
      if (auto bytes = base64::decode(x.get_ref<const std::string&>())) return std::move(*bytes);
    }
  } catch (const json::Error&) {
  }
  return std::nullopt;
}

void encodeEntry(const SettingsStore::Value& value, json::Ordered& out) {
  out = json::Ordered::object();
  std::visit(
      [&](const auto& x) {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, bool>) {
          out["bool"] = x;
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out["int"] = x;
        } else if constexpr (std::is_same_v<T, double>) {
          out["double"] = x;
        } else if constexpr (std::is_same_v<T, std::string>) {
          out["string"] = x;
        } else if constexpr (std::is_same_v<T, SettingsStore::Strings>) {
          json::Codec<SettingsStore::Strings>::write(x, out["strings"]);
        } else if constexpr (std::is_same_v<T, SettingsStore::Dictionary>) {
          json::Codec<SettingsStore::Dictionary>::write(x, out["dict"]);
        } else {
          out["data"] = base64::encode(x);
        }
      },
      value);
}

bool plainName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

struct SettingsStore::State {
  std::map<std::string, Value, std::less<>> values;
  // Entries this build cannot read, written back as they came.
  std::map<std::string, json::Value, std::less<>> foreign;
  FileId seen;
  // The file is there but could not be read (a link, no access): writing would replace it unread.
  bool unreadable = false;
  // The directory was found to be ours and closed to others; checked until it is.
  bool directoryChecked = false;
  // The values hold a change the file does not (its write failed): the next change writes even
  // when it changes nothing itself.
  bool unsaved = false;
};

SettingsStore::SettingsStore(std::filesystem::path file) : file_(std::move(file)), state_(std::make_unique<State>()) {}

SettingsStore::~SettingsStore() = default;

std::optional<std::filesystem::path> SettingsStore::directory(std::string_view prefix) {
  if (!plainName(prefix)) return std::nullopt;
  std::filesystem::path base;
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
    base = xdg;
  } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
    base = std::filesystem::path(home) / ".config";
  } else {
    return std::nullopt;
  }
  return base / std::string(prefix);
}

std::unique_ptr<SettingsStore> SettingsStore::standard(std::string_view prefix) {
  auto dir = directory(prefix);
  if (!dir) return nullptr;
  return std::make_unique<SettingsStore>(*dir / "defaults.json");
}

std::unique_ptr<SettingsStore> SettingsStore::suite(std::string_view prefix, std::string_view name) {
  auto dir = directory(prefix);
  if (!dir || !plainName(name)) return nullptr;
  return std::make_unique<SettingsStore>(*dir / (std::string(name) + ".json"));
}

bool SettingsStore::directoryUsableLocked(bool create) const {
  if (state_->directoryChecked) return true;
  std::filesystem::path dir = file_.parent_path();
  if (dir.empty()) dir = ".";
  std::error_code ec;
  // Reading creates nothing: without a directory there is nothing to read either.
  if (!create && !std::filesystem::exists(dir, ec)) return false;
  state_->directoryChecked = !fs::preparePrivateDirectory(dir);
  return state_->directoryChecked;
}

void SettingsStore::refreshLocked() const {
  // A directory of another user may hold anything: nothing in it is read.
  FileId id = directoryUsableLocked(false) ? identify(file_) : FileId{};
  if (id == state_->seen) return;
  state_->seen = id;
  state_->unsaved = false;
  state_->values.clear();
  state_->foreign.clear();
  state_->unreadable = false;
  if (!id.exists) return;
  auto text = fs::readFile(file_, fs::Links::refuse);
  if (!text) {
    state_->unreadable = true;
    return;
  }
  try {
    json::parse(*text, [&](const json::Value& doc) {
      if (!doc.is_object()) throw json::Error("not an object");
      for (const auto& [key, entry] : doc.items()) {
        if (auto v = decodeEntry(entry)) {
          state_->values.emplace(key, std::move(*v));
        } else {
          state_->foreign.emplace(key, entry);
        }
      }
    });
  } catch (const json::Error&) {
    state_->values.clear();
    state_->foreign.clear();
    std::filesystem::path aside = file_;
    aside += ".damaged";
    fs::writeFileAtomically(aside, *text);
  }
}

std::optional<SettingsStore::Value> SettingsStore::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  refreshLocked();
  auto it = state_->values.find(key);
  if (it == state_->values.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> SettingsStore::keys() const {
  std::lock_guard lock(mutex_);
  refreshLocked();
  std::vector<std::string> out;
  for (const auto& [k, v] : state_->values) out.push_back(k);
  return out;
}

bool SettingsStore::set(std::string_view key, Value value) {
  if (auto* d = std::get_if<double>(&value); d && !std::isfinite(*d)) return false;
  return change(key, &value, false);
}

bool SettingsStore::remove(std::string_view key) { return change(key, nullptr, false); }

bool SettingsStore::clear() { return change({}, nullptr, true); }

bool SettingsStore::change(std::string_view key, const Value* value, bool all) {
  std::lock_guard lock(mutex_);
  bool dirOk = directoryUsableLocked(true);
  std::filesystem::path lockPath = file_;
  lockPath += ".lock";
  std::optional<fs::FileLock> fileLock;
  if (dirOk) fileLock.emplace(lockPath);
  // Re-read under the lock so another writer's keys survive this write.
  refreshLocked();

  bool changed;
  if (all) {
    changed = !state_->values.empty() || !state_->foreign.empty();
    state_->values.clear();
    state_->foreign.clear();
  } else if (value) {
    // A value equal to the stored one changes nothing: the file is neither rewritten nor synced.
    auto it = state_->values.find(key);
    changed = state_->foreign.erase(std::string(key)) > 0 || it == state_->values.end() || it->second != *value;
    if (changed) state_->values.insert_or_assign(std::string(key), *value);
  } else {
    changed = state_->values.erase(std::string(key)) + state_->foreign.erase(std::string(key)) > 0;
  }
  if (!changed && !state_->unsaved) return true;
  state_->unsaved = true;
  if (!dirOk || !fileLock->held() || state_->unreadable) return false;

  json::Ordered doc = json::Ordered::object();
  for (const auto& [k, v] : state_->values) encodeEntry(v, doc[k]);
  for (const auto& [k, v] : state_->foreign) doc[k] = json::Ordered(v);
  std::string text = json::dump(doc, json::Style::sorted);
  if (!fs::writeFileAtomically(file_, text)) return false;
  state_->seen = identify(file_);
  state_->unsaved = false;
  return true;
}

}  // namespace wren
