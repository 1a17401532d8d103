/*
 * Turns the theme choice into its stored text and back; `fromRaw` searches through `rawValue`, so
 * the spellings live in one place.
 */
#include "core/design/Appearance.h"

#include <string>

#include "platform/settings/SettingsStore.h"

namespace wren::appearance {

std::string_view rawValue(Appearance a) {
  switch (a) {
    case Appearance::dark:
      return "dark";
    case Appearance::light:
      return "light";
    case Appearance::system:
      // Leaves the switch for the shared return, so a value outside the enum also reads as
      // "system".
      break;
  }
  return "system";
}

std::optional<Appearance> fromRaw(std::string_view text) {
  for (Appearance a : all)
    if (rawValue(a) == text) return a;
  return std::nullopt;
}

Appearance stored(const SettingsStore& settings) {
  auto text = settings.getString(settingsKey);
  return fromRaw(text.value_or("")).value_or(Appearance::system);
}

bool store(SettingsStore& settings, Appearance a) { return settings.set(settingsKey, std::string(rawValue(a))); }

}  // namespace wren::appearance
