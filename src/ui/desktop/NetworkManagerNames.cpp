/*
 * Finds a connection's name in three blocking calls: link name to device, device to active
 * connection, and that connection to its id. The first two answers are the object paths the next
 * call needs, so a failure at any step ends the lookup without a name. The time-out applies to
 * each call separately: at the default 500 ms, one lookup can take about 1.5 seconds.
 */
#include "ui/desktop/NetworkManagerNames.h"

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace wren::ui {

NetworkManagerNames::NetworkManagerNames(QDBusConnection bus, int timeoutMs, QString service)
    : bus_(std::move(bus)), timeoutMs_(timeoutMs), service_(std::move(service)) {}

QVariant NetworkManagerNames::property(const QString& path, const QString& interface, const QString& name) const {
  auto call = QDBusMessage::createMethodCall(service_, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("Get"));
  call << interface << name;
  const QDBusMessage reply = bus_.call(call, QDBus::Block, timeoutMs_);
  // Errors and time-outs also come back as messages, so the type is tested before the content. The
  // invalid variant returned then reads as an empty path or a non-string id in `connectionName`.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
  // `Get` wraps its value in a D-Bus variant, and this takes that layer off.
  return reply.arguments().first().value<QDBusVariant>().variant();
}

std::optional<std::string> NetworkManagerNames::connectionName(const std::string& interface) const {
  if (!bus_.isConnected() || interface.empty()) return std::nullopt;
  auto find = QDBusMessage::createMethodCall(service_, QStringLiteral("/org/freedesktop/NetworkManager"),
                                            QStringLiteral("org.freedesktop.NetworkManager"),
                                            QStringLiteral("GetDeviceByIpIface"));
  find << QString::fromStdString(interface);
  const QDBusMessage device = bus_.call(find, QDBus::Block, timeoutMs_);
  // Not running, or the link is not one of its devices (org.freedesktop.NetworkManager.UnknownDevice).
  if (device.type() != QDBusMessage::ReplyMessage || device.arguments().isEmpty()) return std::nullopt;
  const QString devicePath = device.arguments().first().value<QDBusObjectPath>().path();
  if (devicePath.isEmpty() || devicePath == QLatin1String("/")) return std::nullopt;

  const QVariant active =
      property(devicePath, QStringLiteral("org.freedesktop.NetworkManager.Device"), QStringLiteral("ActiveConnection"));
  const QString activePath = active.value<QDBusObjectPath>().path();
  // NetworkManager gives the path "/" for no object, as on a device with no active connection.
  if (activePath.isEmpty() || activePath == QLatin1String("/")) return std::nullopt;

  const QVariant id =
      property(activePath, QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"), QStringLiteral("Id"));
  // Tested before converting, since `toString` would also turn other types into text that could
  // pass for a name.
  if (id.typeId() != QMetaType::QString) return std::nullopt;
  const QString name = id.toString();
  if (name.isEmpty()) return std::nullopt;
  return name.toStdString();
}

ForeignTunnel::ServiceName NetworkManagerNames::hook() const {
  return [this](const std::string& interface) { return connectionName(interface); };
}

}  // namespace wren::ui
