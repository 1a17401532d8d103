#pragma once
// When the application may go on without a visible main window.

#include <optional>

namespace wren::ui {

struct LaunchRules {
  /// A start from the session's autostart entry keeps the main window hidden only when the user can
  /// reach the app another way: the tray icon is wanted ("mac_show_menu_bar" is not stored false) and
  /// a tray host answers, the set-up is finished, and this copy runs from its installed place.
  static bool hideAtLogin(bool launchedAtLogin, std::optional<bool> showMenuBarStored, bool setupFinished,
                          bool inPlace, bool trayHost) {
    if (!launchedAtLogin) return false;
    if (showMenuBarStored == false) return false;
    if (!setupFinished || !inPlace) return false;
    return trayHost;
  }

  /// Closing the main window leaves the app running only with a tray icon to come back from: wanted
  /// by the user and shown by a tray host. Otherwise the close quits.
  static bool keepRunningWithoutWindow(bool showMenuBar, bool trayHost) { return showMenuBar && trayHost; }
};

}  // namespace wren::ui
