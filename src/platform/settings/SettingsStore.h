#pragma once
// The settings store (the user-defaults stand-in): typed values under text keys, kept in one JSON
// file of the user's own. The standard store is $XDG_CONFIG_HOME/<prefix>/defaults.json; a named
// suite, such as the app group's "group.<prefix>" that the provider process also reads, is
// <suite>.json in the same directory.
//
// The directory must be the user's own: one that others may enter is closed (0700) on first use,
// and one that belongs to another user is refused (nothing in it is read, nothing written). Links
// planted at the store or lock file are never followed; a store file that cannot be read is
// never replaced.
//
// Every change is written through at once (temporary file, fsync, rename), under an inter-process
// lock and after re-reading the file, so two processes (or two stores on one file) never lose each
// other's keys. Reads see another process's writes: each read checks whether the file changed.
// A file that is damaged (not JSON, or not the form below) reads as empty; it is kept beside the
// store as "<file>.damaged" and the next change writes a fresh file.
//
// On disk each value is an object naming its type, so 3 and 3.0 stay an integer and a double:
//   {"kill_switch":{"bool":true},"packet_size":{"int":1380},"skip_vpn":{"strings":["a.test"]},
//    "methods_json":{"data":"eyJ9"},"whoamiCache":{"dict":{"direct":"192.0.2.1"}}}
// Entries of a form this build does not know are kept and written back unchanged.

#include "platform/bytes/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wren {

class SettingsStore {
 public:
  using Strings = std::vector<std::string>;
  using Dictionary = std::map<std::string, std::string>;
  using Value = std::variant<bool, std::int64_t, double, std::string, Strings, Dictionary, Bytes>;

  /// A store over `file`. Nothing is created until the first change; the directory is then made
  /// (mode 0700) when missing, or tightened to 0700 when it is ours.
  explicit SettingsStore(std::filesystem::path file);
  ~SettingsStore();
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  /// $XDG_CONFIG_HOME/<prefix> ($XDG_CONFIG_HOME when set and absolute, else $HOME/.config);
  /// nothing when neither gives an absolute path or `prefix` is not a plain file name.
  static std::optional<std::filesystem::path> directory(std::string_view prefix);
  /// The standard store of the identifier prefix, or null when there is no directory for it.
  static std::unique_ptr<SettingsStore> standard(std::string_view prefix);
  /// The named suite's store, or null when the suite cannot be opened: no directory, or a name that
  /// is empty, "." or "..", or holds "/" or a NUL.
  static std::unique_ptr<SettingsStore> suite(std::string_view prefix, std::string_view name);

  /// The value under `key` whatever its type; nothing when the key is absent.
  std::optional<Value> get(std::string_view key) const;
  /// The value when it has the asked type. Nothing both when the key is absent and when it holds a
  /// value of another type; `contains` (or `get`) tells those apart.
  std::optional<bool> getBool(std::string_view key) const { return getAs<bool>(key); }
  std::optional<std::int64_t> getInt(std::string_view key) const { return getAs<std::int64_t>(key); }
  std::optional<double> getDouble(std::string_view key) const { return getAs<double>(key); }
  std::optional<std::string> getString(std::string_view key) const { return getAs<std::string>(key); }
  std::optional<Strings> getStrings(std::string_view key) const { return getAs<Strings>(key); }
  std::optional<Dictionary> getDictionary(std::string_view key) const { return getAs<Dictionary>(key); }
  std::optional<Bytes> getData(std::string_view key) const { return getAs<Bytes>(key); }
  bool contains(std::string_view key) const { return get(key).has_value(); }
  std::vector<std::string> keys() const;

  /// Stores `value` under `key` and writes the file before returning. The value is in the store for
  /// this process even when writing fails; the result says whether the file holds it.
  /// Thread-safe; blocks on the inter-process lock while another writer runs.
  bool set(std::string_view key, Value value);
  /// Removes the key (and writes the file when it was there in the file).
  bool remove(std::string_view key);
  /// Removes every key.
  bool clear();

  const std::filesystem::path& file() const { return file_; }

 private:
  struct State;

  template <class T>
  std::optional<T> getAs(std::string_view key) const {
    auto v = get(key);
    if (!v) return std::nullopt;
    if (auto* p = std::get_if<T>(&*v)) return std::move(*p);
    return std::nullopt;
  }
  bool change(std::string_view key, const Value* value, bool all);
  void refreshLocked() const;
  bool directoryUsableLocked(bool create) const;

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  std::unique_ptr<State> state_;
};

}  // namespace wren
