/*
 * Acts as the tray's end of the session bus: a connection of its own exports this object and takes
 * the watcher's name, and `callItem` sends calls to an item without waiting for the reply. The
 * destructor undoes those steps in reverse.
 */
#include "support/ui/FakeTrayWatcher.h"

#include <QDBusMessage>

namespace wren::test {

FakeTrayWatcher::FakeTrayWatcher(const QString& connectionName)
    : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
  // The object is exported before the name is claimed, so whoever sees the name appear finds
  // something to call. If the export fails, the name is not requested.
  registered = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), this,
                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
               bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

FakeTrayWatcher::~FakeTrayWatcher() {
  bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
  bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
  // Qt keeps named connections in a table of its own, so dropping `bus` alone would leave this
  // entry there.
  QDBusConnection::disconnectFromBus(bus.name());
}

QDBusPendingCall FakeTrayWatcher::callItem(const QString& service, const QString& iface, const QString& method,
                                           const QVariantList& args) {
  auto m = QDBusMessage::createMethodCall(service, QStringLiteral("/StatusNotifierItem"), iface, method);
  m.setArguments(args);
  return bus.asyncCall(m);
}

}  // namespace wren::test
