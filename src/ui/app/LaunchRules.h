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

  /// What follows when the app could end up with nothing on screen: the main window or the settings
  /// window went (`trayTurnedOff` false), or the tray icon was turned off (true).
  enum class Unseen { stay, showMain, quit };
  static Unseen whenUnseen(bool mainShown, bool settingsShown, bool showMenuBar, bool trayHost, bool trayTurnedOff) {
    if (mainShown || keepRunningWithoutWindow(showMenuBar, trayHost)) return Unseen::stay;
    // The user turned the icon off with the main window closed: it comes back as the way in.
    if (trayTurnedOff) return Unseen::showMain;
    // The settings window still shows: the rule applies once it goes too.
    if (settingsShown) return Unseen::stay;
    return Unseen::quit;
  }
};

}  // namespace wren::ui
