/*
 * Tracks how far setting up our VPN configuration has got and words the help for the user.
 * Measurements, install outcomes and refusals at connect each update one stored state, from which
 * the page decision is made. No method goes back to unknown, so that state means nothing has been
 * reported yet. The settings half keeps no state: a major version picks a guide, and the guide
 * picks the steps.
 */
#include "core/setup/VpnConfigurationMachine.h"

#include <array>

namespace wren {

namespace {
// Indexed by the enum's value, so the order must match VpnConfigurationState; a state added there
// needs its name at the same position.
constexpr std::array<std::string_view, 6> stateNames{"unknown", "missing", "asking", "installed", "refused", "failed"};
}

std::string_view toString(VpnConfigurationState state) { return stateNames[static_cast<std::size_t>(state)]; }

std::optional<VpnConfigurationState> vpnConfigurationStateFrom(std::string_view text) {
  for (std::size_t i = 0; i < stateNames.size(); ++i) {
    if (stateNames[i] == text) return static_cast<VpnConfigurationState>(i);
  }
  return std::nullopt;
}

bool VpnConfigurationMachine::needsPage() const {
  return state_ != VpnConfigurationState::unknown && state_ != VpnConfigurationState::installed;
}

// A measurement without ours leaves asking, refused and failed alone, so a check made while the
// user is being asked cannot erase the outcome. From refused, false returns nothing and true
// returns installed.
std::optional<VpnConfigurationState> VpnConfigurationMachine::measured(bool hasOurs) {
  using S = VpnConfigurationState;
  const S old = state_;
  if (hasOurs) {
    state_ = S::installed;
  } else if (old == S::unknown || old == S::installed) {
    state_ = S::missing;
  }
  if (state_ == old) return std::nullopt;
  return state_;
}

VpnConfigurationState VpnConfigurationMachine::answered(const std::optional<std::string>& domain,
                                                        std::optional<long> code) {
  // The domain is tested first, so a code without a domain still counts as success. Code 5 under
  // another domain is failed, because a code has meaning only within its domain.
  if (!domain) {
    state_ = VpnConfigurationState::installed;
  } else if (*domain == errorDomain && code && *code == refusedCode) {
    state_ = VpnConfigurationState::refused;
  } else {
    state_ = VpnConfigurationState::failed;
  }
  return state_;
}

void VpnConfigurationMachine::refusedAtConnect() {
  if (state_ != VpnConfigurationState::installed) state_ = VpnConfigurationState::refused;
}

namespace VpnSettings {

VpnSettingsGuide forMajor(int major) { return major > 27 ? VpnSettingsGuide::generic : VpnSettingsGuide::vpnPane; }

std::vector<std::string> steps(VpnSettingsGuide guide) {
  std::vector<std::string> out{
      "Click Try again. When Linux asks, click Authenticate, not Cancel.",
      "Enter your computer password or touch the fingerprint reader.",
  };
  if (guide == VpnSettingsGuide::vpnPane) {
    out.emplace_back(
        "If Linux doesn\u2019t ask: open Settings, then VPN. If Wren VPN is listed there, click the info button "
        "next to it, then Remove Configuration. Then click Try again.");
  } else {
    out.emplace_back(
        "If Linux doesn\u2019t ask: open Settings and search for \u201cVPN\u201d. Remove Wren VPN if it is "
        "listed, then click Try again.");
  }
  return out;
}

std::vector<std::string> settingsLinks() {
  // The network settings of GNOME, then of KDE Plasma.
  return {"gnome-network-panel.desktop", "kcm_networkmanagement.desktop"};
}

}  // namespace VpnSettings

}  // namespace wren
