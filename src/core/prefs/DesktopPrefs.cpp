/*
 * Reads on/off preferences leniently from the settings store and brings the taskbar mode into line
 * with one of them.
 */
#include "core/prefs/DesktopPrefs.h"

#include "platform/settings/SettingsStore.h"

namespace wren {

bool DesktopPrefs::flag(const SettingsStore& store, std::string_view key) {
  auto value = store.get(key);
  if (!value) return true;
  if (auto* b = std::get_if<bool>(&*value)) return *b;
  if (auto* i = std::get_if<std::int64_t>(&*value)) return *i != 0;
  if (auto* d = std::get_if<double>(&*value)) return *d != 0;
  return true;
}

void DesktopPrefs::applyDockPolicy(const SettingsStore& store, TaskbarPolicy& policy) {
  auto wanted = showInDock(store) ? TaskbarPolicy::Mode::regular : TaskbarPolicy::Mode::accessory;
  // Without this early return, a repeated call would pull the windows to the front although
  // nothing changed.
  if (policy.current() == wanted) return;
  policy.set(wanted);
  policy.activate();
}

}  // namespace wren
