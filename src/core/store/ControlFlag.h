#pragma once
// The VPN-control flag: one boolean, "control_vpn_on", in the app group's defaults suite
// ("group." + identifier prefix), which processes other than the app (the provider among them) read.
// The app sets it true when the tunnel becomes connected and false when it becomes disconnected or
// fails. Calls are synchronous, thread-safe and write the suite's file before returning.

#include <memory>
#include <string>
#include <string_view>

namespace wren {

class SettingsStore;

namespace ControlFlag {

/// The key of the flag in the suite.
inline constexpr std::string_view key = "control_vpn_on";

/// "group." followed by the identifier prefix: the suite's name.
std::string group(std::string_view identifierPrefix);
/// The identifier prefix followed by ".controls.vpn".
std::string kind(std::string_view identifierPrefix);
/// group() and kind() of the compiled deployment.
std::string group();
std::string kind();

/// The suite of the compiled deployment's app group; null when it cannot be opened.
std::unique_ptr<SettingsStore> openSuite();

/// Opens the suite and stores the flag; does nothing when the suite cannot be opened.
void set(bool on);
/// The stored flag; false when the suite cannot be opened, the key is missing or holds no boolean.
bool isOn();

/// The same over a given suite.
void set(bool on, SettingsStore& suite);
bool isOn(const SettingsStore& suite);

}  // namespace ControlFlag
}  // namespace wren
