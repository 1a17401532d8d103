#pragma once
// The state of the VPN-configuration step as a value type: measured, asked, answered. The set-up
// model applies the same rules to its own published state; this type gives them one tested home.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wren {

enum class VpnConfigurationState { unknown, missing, asking, installed, refused, failed };

std::string_view toString(VpnConfigurationState state);
std::optional<VpnConfigurationState> vpnConfigurationStateFrom(std::string_view text);

class VpnConfigurationMachine {
 public:
  /// The error domain and code of a save the user refused (the VPN service's refusal).
  static constexpr std::string_view errorDomain = "wren.vpn-configuration";
  static constexpr long refusedCode = 5;

  VpnConfigurationState state() const { return state_; }
  /// True for missing, asking, refused and failed.
  bool needsPage() const;
  /// A measurement: with ours present `installed`; without it `missing` from unknown or installed,
  /// else unchanged. The new state when it changed.
  std::optional<VpnConfigurationState> measured(bool hasOurs);
  void asked() { state_ = VpnConfigurationState::asking; }
  /// The outcome of an install: no domain is success; the refusal domain with code 5 is `refused`;
  /// anything else `failed`. Returns the state set.
  VpnConfigurationState answered(const std::optional<std::string>& domain, std::optional<long> code);
  /// A refusal met at connect, unless the configuration is installed.
  void refusedAtConnect();

 private:
  VpnConfigurationState state_ = VpnConfigurationState::unknown;
};

enum class VpnSettingsGuide { vpnPane, generic };

namespace VpnSettings {
/// `generic` above 27, else `vpnPane`.
VpnSettingsGuide forMajor(int major);
/// The guide's three instructions.
std::vector<std::string> steps(VpnSettingsGuide guide);
/// The settings entries that show the VPN connections, tried in order.
std::vector<std::string> settingsLinks();
}  // namespace VpnSettings

}  // namespace wren
