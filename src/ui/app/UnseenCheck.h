#pragma once
// What follows when the app could end up with nothing on screen (the main window or the settings
// window went, or the tray icon was turned off), weighed from facts already known on the GUI thread.
// Whether a tray host shows the icon is the tray item's own tracked state (it watches the host's bus
// name and asks it asynchronously); the check itself never waits on the bus.
//
// GUI thread.

#include <functional>

#include "ui/app/LaunchRules.h"

namespace wren::ui {

class TrayController;

class UnseenCheck {
 public:
  struct Facts {
    std::function<bool()> mainShown;
    std::function<bool()> settingsShown;
    /// The "Show in tray" setting (the tray icon is on).
    std::function<bool()> showInTray;
    /// The tray icon while it is on, else null.
    std::function<const TrayController*()> tray;
  };

  explicit UnseenCheck(Facts facts) : facts_(std::move(facts)) {}

  LaunchRules::Unseen weigh(bool trayTurnedOff) const;

  /// Whether a tray host shows `tray`'s icon, as last learnt: false while none is known to.
  static bool trayShown(const TrayController* tray);

 private:
  Facts facts_;
};

}  // namespace wren::ui
