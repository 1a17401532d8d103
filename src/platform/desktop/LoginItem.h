#pragma once
// Whether the app opens when the user logs in: an XDG autostart entry of the app's own.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace wren {

class LoginItem {
 public:
  enum class Status { notRegistered, enabled };
  virtual ~LoginItem() = default;
  virtual Status status() const = 0;
  /// Nothing on success, else what failed (fit for a log line).
  virtual std::optional<std::string> registerItem() = 0;
  virtual std::optional<std::string> unregisterItem() = 0;
};

/// `$XDG_CONFIG_HOME/autostart/<appId>.desktop` (else `~/.config/autostart/...`), written to a
/// temporary file and renamed into place, removed in one unlink. The entry starts `exec` with
/// `launchArgument` appended, so a start from the entry can tell itself apart.
class AutostartEntry final : public LoginItem {
 public:
  /// The argument the entry adds to the command line.
  static constexpr const char* launchArgument = "--autostart";

  AutostartEntry(std::filesystem::path file, std::string appName, std::filesystem::path exec);
  /// The entry of `appId` in the user's autostart folder; nothing when no home is known.
  static std::optional<std::filesystem::path> defaultFile(const std::string& appId);
  /// Whether the process was started from the entry.
  static bool startedFromEntry(const std::vector<std::string>& arguments);

  Status status() const override;
  std::optional<std::string> registerItem() override;
  std::optional<std::string> unregisterItem() override;

  /// The entry's text. `exec` is quoted as the desktop-entry rules ask.
  std::string contents() const;

 private:
  std::filesystem::path file_;
  std::string appName_;
  std::filesystem::path exec_;
};

}  // namespace wren
