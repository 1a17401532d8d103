#pragma once
// The names NetworkManager gives the connections on network links, asked over D-Bus: the other-VPN
// detection shows them for the tunnel links it finds ("Office WireGuard" rather than "wg0").
//
// Blocking: each call waits for NetworkManager up to the time-out given. Call it off the GUI thread
// (the detection's pass runs on the blocking pool); QDBusConnection may be used from any thread.

#include <QDBusConnection>
#include <QString>

#include <optional>
#include <string>

#include "app/othervpn/ForeignTunnel.h"

namespace wren::ui {

class NetworkManagerNames {
 public:
  /// `service`: NetworkManager's bus name (tests give their own).
  explicit NetworkManagerNames(QDBusConnection bus, int timeoutMs = 500,
                               QString service = QStringLiteral("org.freedesktop.NetworkManager"));

  /// The name of the connection active on `interface`; nothing where NetworkManager does not run,
  /// does not know the link, or has no connection active on it.
  std::optional<std::string> connectionName(const std::string& interface) const;

  /// The detection's name hook over this object (which must outlive it).
  ForeignTunnel::ServiceName hook() const;

 private:
  /// A property of `path`, or an invalid variant.
  QVariant property(const QString& path, const QString& interface, const QString& name) const;

  QDBusConnection bus_;
  int timeoutMs_;
  QString service_;
};

}  // namespace wren::ui
