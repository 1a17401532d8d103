#pragma once
// The desktop's appearance settings, read from the desktop portal's settings interface over the session
// bus: the colour scheme (org.freedesktop.appearance color-scheme) and whether the desktop animates
// (org.gnome.desktop.interface enable-animations). Both are read once with `Read` and then followed
// through `SettingChanged`. Without a portal, or when it does not know a setting, nothing changes: the
// theme stays light and motion stays on.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QString>

class QDBusPendingCallWatcher;

namespace wren::ui {

class Theme;

class DesktopSettings : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* service = "org.freedesktop.portal.Desktop";
  static constexpr const char* path = "/org/freedesktop/portal/desktop";
  static constexpr const char* interface = "org.freedesktop.portal.Settings";

  /// Feeds `theme` from the portal on `bus`. The reads are asynchronous: the GUI thread never waits
  /// on the bus, and a portal that never answers leaves the defaults in place.
  DesktopSettings(Theme& theme, QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);

  /// Sends the reads and subscribes to changes. GUI thread.
  void start();

  /// The portal's color-scheme value: 1 prefers dark; 0 (no preference) and 2 (prefers light) do not.
  static bool prefersDark(uint colorScheme) { return colorScheme == 1; }

 Q_SIGNALS:
  /// A read was answered (with a value or an error); for tests and start-up code that wants to wait.
  void answered();

 private Q_SLOTS:
  void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

 private:
  bool subscribe();
  void read(const QString& group, const QString& key);
  void apply(const QString& group, const QString& key, const QVariant& value);

  Theme& theme_;
  QDBusConnection bus_;
  bool subscribed_ = false;
};

}  // namespace wren::ui
