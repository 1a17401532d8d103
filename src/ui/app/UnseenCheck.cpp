/*
 * Reads the facts afresh at each call and passes them to LaunchRules, which decides what follows.
 */
#include "ui/app/UnseenCheck.h"

#include "ui/tray/TrayController.h"

namespace wren::ui {

bool UnseenCheck::trayShown(const TrayController* tray) {
  return tray && tray->trayHostKnown() && tray->trayHostPresent();
}

LaunchRules::Unseen UnseenCheck::weigh(bool trayTurnedOff) const {
  // A fact whose function was not set counts as false.
  const auto call = [](const std::function<bool()>& fact) { return fact && fact(); };
  return LaunchRules::whenUnseen(call(facts_.mainShown), call(facts_.settingsShown), call(facts_.showInTray),
                                 trayShown(facts_.tray ? facts_.tray() : nullptr), trayTurnedOff);
}

}  // namespace wren::ui
