#pragma once
// The settings window's rules: the connection settings bound to the app model, the desktop flags kept
// in the standard settings (tray icon, taskbar entry, what quitting does), open at login, the
// appearance and the packet size. Every change takes effect at once; a setting the window shows
// disabled cannot be changed through it either.
//
// Recomputes on the adapter's `changed()`; the desktop flags are read from the settings afresh then,
// so a change made elsewhere shows too. GUI thread.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <string_view>

#include "ui/adapter/ModelLook.h"
#include "ui/settings/SettingsDesktop.h"

namespace wren::ui {

class SettingsLook : public wren::ui::ModelLook {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(wren::ui::SettingsDesktop* desktop READ desktop WRITE setDesktop NOTIFY desktopChanged)

  // Connection.
  Q_PROPERTY(bool killSwitch READ killSwitch WRITE setKillSwitch NOTIFY changed)
  Q_PROPERTY(bool onDemand READ onDemand WRITE setOnDemand NOTIFY changed)
  Q_PROPERTY(bool autoConnect READ autoConnect WRITE setAutoConnect NOTIFY changed)
  Q_PROPERTY(bool blockLan READ blockLan WRITE setBlockLan NOTIFY changed)
  Q_PROPERTY(bool blockLanEnabled READ blockLanEnabled NOTIFY changed)
  Q_PROPERTY(bool killSwitchNote READ killSwitchNote NOTIFY changed)

  // Desktop.
  Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLogin NOTIFY changed)
  /// The last refusal of the autostart entry; empty when none.
  Q_PROPERTY(QString loginError READ loginError NOTIFY changed)
  Q_PROPERTY(bool showMenuBar READ showMenuBar WRITE setShowMenuBar NOTIFY changed)
  Q_PROPERTY(bool showMenuBarEnabled READ showMenuBarEnabled NOTIFY changed)
  Q_PROPERTY(bool showInDock READ showInDock WRITE setShowInDock NOTIFY changed)
  Q_PROPERTY(bool dockNote READ dockNote NOTIFY changed)
  Q_PROPERTY(bool keepVpnOnQuit READ keepVpnOnQuit WRITE setKeepVpnOnQuit NOTIFY changed)
  /// English; QML looks it up.
  Q_PROPERTY(QString quitNote READ quitNote NOTIFY changed)
  /// 0 "Match system", 1 "Dark", 2 "Light".
  Q_PROPERTY(int appearance READ appearance WRITE setAppearance NOTIFY changed)
  Q_PROPERTY(QStringList appearanceOptions READ appearanceOptions CONSTANT)

  // Advanced.
  /// Index into `packetSizeOptions`; -1 for a size none of them names.
  Q_PROPERTY(int packetSize READ packetSize WRITE setPacketSize NOTIFY changed)
  Q_PROPERTY(QStringList packetSizeOptions READ packetSizeOptions CONSTANT)
  Q_PROPERTY(bool packetSizeEnabled READ packetSizeEnabled NOTIFY changed)

 public:
  static constexpr int packetSizes[] = {1280, 1380, 1420};
  /// The line for a refusal, filled with the autostart entry's own description of it.
  static constexpr const char* refusedText = "The system refused: {0}";

  explicit SettingsLook(QObject* parent = nullptr);

  SettingsDesktop* desktop() const { return desktop_; }
  void setDesktop(SettingsDesktop* desktop);

  bool killSwitch() const;
  void setKillSwitch(bool on);
  bool onDemand() const;
  void setOnDemand(bool on);
  bool autoConnect() const;
  void setAutoConnect(bool on);
  bool blockLan() const;
  void setBlockLan(bool on);
  bool blockLanEnabled() const { return killSwitch(); }
  bool killSwitchNote() const { return adapter() && !killSwitch(); }

  bool launchAtLogin() const { return launchAtLogin_; }
  void setLaunchAtLogin(bool on);
  QString loginError() const { return loginError_; }
  bool showMenuBar() const;
  void setShowMenuBar(bool on);
  bool showMenuBarEnabled() const { return showInDock(); }
  bool showInDock() const;
  void setShowInDock(bool on);
  bool dockNote() const { return adapter() && !showInDock(); }
  bool keepVpnOnQuit() const;
  void setKeepVpnOnQuit(bool on);
  QString quitNote() const;
  int appearance() const;
  void setAppearance(int index);
  static QStringList appearanceOptions();

  int packetSize() const;
  void setPacketSize(int index);
  static QStringList packetSizeOptions();
  /// Off while the tunnel is connected or busy (connecting, disconnecting, reasserting).
  bool packetSizeEnabled() const;

  /// Reads everything afresh as when the window is built: the autostart entry's state (a refusal
  /// shown before is dropped) and the tunnel state. The window calls it each time it is shown.
  Q_INVOKABLE void reload();
  /// Reads the autostart entry's state and the tunnel state again, keeping a refusal on show (the
  /// window calls it each time it regains the focus).
  Q_INVOKABLE void refresh();

 Q_SIGNALS:
  void desktopChanged();
  void changed();

 private:
  void recompute() override { Q_EMIT changed(); }
  void readLoginItem();
  void writeFlag(std::string_view key, bool on);
  bool flag(std::string_view key) const;

  QPointer<SettingsDesktop> desktop_;
  bool launchAtLogin_ = false;
  QString loginError_;
};

}  // namespace wren::ui
