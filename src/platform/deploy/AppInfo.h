#pragma once
// The application's information file: a few keys the installed app carries beside its executable
// (the counterpart of a bundle's information property list), read at run time over compiled defaults.
//
// Location: "app-info.json" in the directory of the running executable (/proc/self/exe), so each
// installed copy carries its own. Form: one JSON object whose members are texts, booleans or numbers;
// other members are ignored. A missing file gives the compiled defaults; a damaged one does too, and
// `problem()` says why.
//
//   {"WrenApiBaseURL":"https://api.wren.test","WrenTunnelBundleId":"test.wren.local.tunnel"}

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace wren {

struct Deployment;

class AppInfo {
 public:
  using Value = std::variant<std::string, bool, std::int64_t, double>;

  static constexpr std::string_view apiBaseUrlKey = "WrenApiBaseURL";
  static constexpr std::string_view tunnelIdKey = "WrenTunnelBundleId";
  static constexpr std::string_view appGroupKey = "WrenAppGroup";
  static constexpr std::string_view quietUiKey = "WrenQuietUI";
  static constexpr std::string_view shortVersionKey = "CFBundleShortVersionString";
  static constexpr std::string_view buildKey = "CFBundleVersion";
  /// The Google client id of the in-app sign-in (a text).
  static constexpr std::string_view googleClientIdKey = "GIDClientID";
  /// The URL types: an array of objects, each with a "CFBundleURLSchemes" array of texts.
  static constexpr std::string_view urlTypesKey = "CFBundleURLTypes";

  /// The compiled defaults only: the project version and build number of this build.
  AppInfo();
  /// The file's keys over the compiled defaults.
  static AppInfo load(const std::filesystem::path& file);
  /// "app-info.json" beside the running executable; nothing when the executable's path is unknown.
  static std::optional<std::filesystem::path> defaultFile();
  /// Loaded from defaultFile() once, on first use; read-only afterwards.
  static const AppInfo& current();

  std::optional<Value> value(std::string_view key) const;
  /// The value when it is a text; nothing when absent or of another type.
  std::optional<std::string> text(std::string_view key) const;

  /// The schemes of every URL type, in the file's order. A URL type list that is not an array of
  /// objects gives none; a type whose schemes are missing or not all texts adds none.
  const std::vector<std::string>& urlSchemes() const { return urlSchemes_; }

  /// WrenApiBaseURL when it holds a text, else the deployment's built-in API base URL.
  std::string apiBaseUrl(const Deployment& d) const;
  /// WrenTunnelBundleId when it holds a text, else the identifier prefix followed by ".tunnel".
  std::string tunnelIdentifier(const Deployment& d) const;

  /// Why the file could not be used, when it could not.
  const std::optional<std::string>& problem() const { return problem_; }

 private:
  std::map<std::string, Value, std::less<>> values_;
  std::vector<std::string> urlSchemes_;
  std::optional<std::string> problem_;
};

}  // namespace wren
