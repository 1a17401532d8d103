#pragma once
// The theme choice: follow the desktop, always dark or always light. Stored as its raw text under
// "appearance" in the standard settings.

#include <array>
#include <optional>
#include <string_view>

namespace wren {

class SettingsStore;

enum class Appearance { system, dark, light };

namespace appearance {

inline constexpr std::string_view settingsKey = "appearance";
/// Every choice in declaration order.
inline constexpr std::array all = {Appearance::system, Appearance::dark, Appearance::light};

/// "system", "dark" or "light".
std::string_view rawValue(Appearance a);
/// The choice of exactly one of the three raw texts (letter case included); nothing for any other.
std::optional<Appearance> fromRaw(std::string_view text);
/// The stored choice: `system` when nothing is stored, the value is not a text, or it is none of the
/// three. Read anew on every call; any thread.
Appearance stored(const SettingsStore& store);
/// Stores the choice's raw text. False when the settings file could not be written.
bool store(SettingsStore& store, Appearance a);

}  // namespace appearance
}  // namespace wren
