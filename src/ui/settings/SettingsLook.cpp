/*
 * Serves the settings window by reading and writing through the adapter's model, and itself keeps
 * only the login entry's state and its last refusal. Getters of model values fall back to a fixed
 * answer while there is no adapter, and setters drop a value that changes nothing. The desktop
 * flag setters write to the model's defaults and emit changed themselves, whereas the connection,
 * appearance and packet size setters rely on the adapter's signal. Between them, the tray and
 * taskbar setters never hide the last visible way back to the app.
 */
#include "ui/settings/SettingsLook.h"

#include <algorithm>
#include <iterator>

#include "app/model/AppModel.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "core/prefs/DesktopPrefs.h"
#include "platform/desktop/LoginItem.h"
#include "platform/settings/SettingsStore.h"

namespace wren::ui {

SettingsLook::SettingsLook(QObject* parent) : ModelLook(parent) {}

void SettingsLook::setDesktop(SettingsDesktop* desktop) {
  if (desktop == desktop_) return;
  desktop_ = desktop;
  Q_EMIT desktopChanged();
  // Another desktop brings another login entry, so its state is read again and a refusal from the
  // old one is dropped.
  reload();
}

void SettingsLook::reload() {
  loginError_.clear();
  readLoginItem();
  Q_EMIT changed();
}

void SettingsLook::refresh() {
  readLoginItem();
  Q_EMIT changed();
}

void SettingsLook::readLoginItem() {
  // desktop_ is a QPointer and becomes null when its object is destroyed, so it is tested before
  // use here and elsewhere.
  LoginItem* item = desktop_ ? desktop_->loginItem() : nullptr;
  // Only an enabled entry counts as on.
  launchAtLogin_ = item && item->status() == LoginItem::Status::enabled;
}

// ---- connection --------------------------------------------------------------------------------

bool SettingsLook::killSwitch() const {
  return adapter() && adapter()->model().killSwitch();
}
bool SettingsLook::onDemand() const {
  return adapter() && adapter()->model().onDemand();
}
bool SettingsLook::autoConnect() const {
  return adapter() && adapter()->model().autoConnect();
}
bool SettingsLook::blockLan() const {
  return adapter() && adapter()->model().blockLan();
}

void SettingsLook::setKillSwitch(bool on) {
  if (adapter() && on != killSwitch()) adapter()->model().setKillSwitch(on);
}
void SettingsLook::setOnDemand(bool on) {
  if (adapter() && on != onDemand()) adapter()->model().setOnDemand(on);
}
void SettingsLook::setAutoConnect(bool on) {
  if (adapter() && on != autoConnect()) adapter()->model().setAutoConnect(on);
}
void SettingsLook::setBlockLan(bool on) {
  // Kept as it is while the kill switch is off: the switch is disabled then.
  if (adapter() && blockLanEnabled() && on != blockLan()) adapter()->model().setBlockLan(on);
}

// ---- desktop -----------------------------------------------------------------------------------

bool SettingsLook::flag(std::string_view key) const {
  // Read as on until written: the rule every reader of these flags shares.
  return !adapter() || DesktopPrefs::flag(adapter()->model().defaults(), key);
}

void SettingsLook::writeFlag(std::string_view key, bool on) {
  if (adapter()) adapter()->model().defaults().set(key, on);
}

void SettingsLook::setLaunchAtLogin(bool on) {
  if (on == launchAtLogin_) return;
  // Set ahead of the attempt, so success needs no second read; after a failure readLoginItem puts
  // the real state back.
  launchAtLogin_ = on;
  LoginItem* item = desktop_ ? desktop_->loginItem() : nullptr;
  std::optional<std::string> error;
  // A missing entry is handled like a refusal: the window gets a reason to show, and the state
  // falls back to off.
  if (!item) {
    error = "no autostart folder is known";
  } else {
    error = on ? item->registerItem() : item->unregisterItem();
  }
  if (error) {
    loginError_ = QString::fromStdString(wren::fill(L(refusedText), {std::string_view(*error)}));
    // Show the entry as it really is now.
    readLoginItem();
  } else {
    loginError_.clear();
  }
  // Sent after a refusal too, so that a switch already flipped in the window returns to the real
  // state.
  Q_EMIT changed();
}

bool SettingsLook::showMenuBar() const {
  return flag(DesktopPrefs::showMenuBarKey);
}
bool SettingsLook::showInDock() const {
  return flag(DesktopPrefs::showInDockKey);
}
bool SettingsLook::keepVpnOnQuit() const {
  return flag(DesktopPrefs::keepVPNOnQuitKey);
}

void SettingsLook::setShowMenuBar(bool on) {
  if (!adapter() || on == showMenuBar()) return;
  // Without a taskbar entry the tray icon is the only way back to the app: it cannot be hidden then.
  if (!on && !showMenuBarEnabled()) return;
  writeFlag(DesktopPrefs::showMenuBarKey, on);
  // The flag is written before the signal goes out, so a listener that reads the defaults finds
  // the new value.
  if (desktop_) Q_EMIT desktop_->trayFlagChanged(on);
  Q_EMIT changed();
}

void SettingsLook::setShowInDock(bool on) {
  if (!adapter() || on == showInDock()) return;
  writeFlag(DesktopPrefs::showInDockKey, on);
  // Hiding the taskbar entry brings a hidden tray icon back: with the taskbar on and the tray off,
  // a call with false ends with the taskbar off and the tray on.
  if (!on && !showMenuBar()) {
    writeFlag(DesktopPrefs::showMenuBarKey, true);
    if (desktop_) Q_EMIT desktop_->trayFlagChanged(true);
  }
  // Runs after both writes, because the policy is worked out from the stored flags.
  if (desktop_ && desktop_->taskbar())
    DesktopPrefs::applyDockPolicy(adapter()->model().defaults(), *desktop_->taskbar());
  Q_EMIT changed();
}

void SettingsLook::setKeepVpnOnQuit(bool on) {
  if (!adapter() || on == keepVpnOnQuit()) return;
  writeFlag(DesktopPrefs::keepVPNOnQuitKey, on);
  Q_EMIT changed();
}

QString SettingsLook::quitNote() const {
  return keepVpnOnQuit() ? QStringLiteral("Quitting Wren leaves your connection running.")
                         : QStringLiteral("Quitting Wren disconnects first.");
}

int SettingsLook::appearance() const {
  if (!adapter()) return 0;
  const auto* begin = std::begin(AppModel::allAppearances);
  const auto* end = std::end(AppModel::allAppearances);
  const auto* it = std::find(begin, end, adapter()->model().appearance());
  // An appearance missing from the list is shown as the first entry.
  return it == end ? 0 : static_cast<int>(it - begin);
}

void SettingsLook::setAppearance(int index) {
  // The index comes from QML, so it is checked against the list before it is used to read from it.
  if (!adapter() || index < 0 || index >= static_cast<int>(std::size(AppModel::allAppearances))) return;
  if (index == appearance()) return;
  adapter()->model().setAppearance(AppModel::allAppearances[index]);
}

QStringList SettingsLook::appearanceOptions() {
  // In the order of AppModel::allAppearances: system, dark, light.
  return {QStringLiteral("Match system"), QStringLiteral("Dark"), QStringLiteral("Light")};
}

// ---- advanced ----------------------------------------------------------------------------------

int SettingsLook::packetSize() const {
  if (!adapter()) return -1;
  const auto size = adapter()->model().packetSize();
  // Turns the model's size into a picker position: 1380 gives 1, and a size not listed, such as
  // 1400, gives -1.
  for (int i = 0; i < static_cast<int>(std::size(packetSizes)); ++i) {
    if (packetSizes[i] == size) return i;
  }
  return -1;
}

void SettingsLook::setPacketSize(int index) {
  // A disabled picker alone would not stop a write to the property, so the lock is enforced here
  // as well.
  if (!adapter() || !packetSizeEnabled()) return;
  // When the current size is unlisted, packetSize() is -1, so every valid index counts as a
  // change.
  if (index < 0 || index >= static_cast<int>(std::size(packetSizes)) || index == packetSize()) return;
  adapter()->model().setPacketSize(packetSizes[index]);
}

// The order must match packetSizes, since one index is used for both lists.
QStringList SettingsLook::packetSizeOptions() {
  return {QStringLiteral("Safe (1280)"), QStringLiteral("Balanced (1380)"), QStringLiteral("Fast (1420)")};
}

bool SettingsLook::packetSizeEnabled() const {
  // Without a model there is no tunnel state to go by, so the size stays locked.
  if (!adapter()) return false;
  const auto& state = adapter()->model().tunnel().state();
  return !state.isOn() && !state.isBusy();
}

}  // namespace wren::ui
