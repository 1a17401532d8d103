#pragma once
// The three preferences only the desktop application has: the tray (menu-bar) extra, the taskbar
// entry, and whether quitting leaves the VPN on. All read as on until the user turns them off.

#include <string_view>

namespace wren {

class SettingsStore;

/// The application's presence in the taskbar, which the UI layer sets on the running application.
class TaskbarPolicy {
 public:
  enum class Mode { regular, accessory };  ///< with a taskbar entry and main menu, or without
  virtual ~TaskbarPolicy() = default;
  virtual Mode current() const = 0;
  virtual void set(Mode mode) = 0;
  /// Brings the application's windows to the front.
  virtual void activate() = 0;
};

class DesktopPrefs {
 public:
  /// Stored settings keys, spelt as they are on disk: saved choices keep their meaning under these
  /// names, so they stay as they are whatever the types around them are called.
  static constexpr std::string_view showMenuBarKey = "mac_show_menu_bar";
  static constexpr std::string_view showInDockKey = "mac_show_in_dock";
  static constexpr std::string_view keepVPNOnQuitKey = "mac_keep_vpn_on_quit";

  /// The rule every reader of these keys uses: absent reads true; a Boolean reads as itself, a number
  /// as whether it is non-zero; a value of any other type reads true. Read anew on every call.
  static bool flag(const SettingsStore& store, std::string_view key);
  static bool showInDock(const SettingsStore& store) { return flag(store, showInDockKey); }
  static bool keepVPNOnQuit(const SettingsStore& store) { return flag(store, keepVPNOnQuitKey); }

  /// Makes the application regular when `showInDock` holds, else accessory; when that changes the
  /// mode it also brings the application to the front, otherwise it does nothing. UI thread.
  static void applyDockPolicy(const SettingsStore& store, TaskbarPolicy& policy);
};

}  // namespace wren
