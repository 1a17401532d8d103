#pragma once
// A StatusNotifierWatcher of the test's own (a tray host), on its own connection to the private
// session bus, and a way to call the registered item from the tray's side without blocking.

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusPendingCall>
#include <QObject>
#include <QStringList>
#include <QVariantList>

namespace wren::test {

class FakeTrayWatcher : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
  Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
  Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
  Q_PROPERTY(int ProtocolVersion READ version)

 public:
  explicit FakeTrayWatcher(const QString& connectionName);
  ~FakeTrayWatcher() override;
  bool hostRegistered() const { return true; }
  QStringList items() const { return itemList; }
  int version() const { return 0; }

  /// Calls `method` of `iface` on the item `service` registered, as the tray does.
  QDBusPendingCall callItem(const QString& service, const QString& iface, const QString& method,
                            const QVariantList& args);

 public Q_SLOTS:
  void RegisterStatusNotifierItem(const QString& service) { itemList << service; }
  void RegisterStatusNotifierHost(const QString&) {}

 public:
  QDBusConnection bus;
  bool registered = false;
  QStringList itemList;
};

}  // namespace wren::test
