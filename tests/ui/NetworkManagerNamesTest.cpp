// The connection names of network links from a NetworkManager of the test's own on the private
// session bus: a link with an active connection, one without, one it does not know, and no
// NetworkManager at all. The lookups block, so they run on a thread of their own while the fake
// answers on this one.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QTest>

#include <future>
#include <map>
#include <memory>
#include <vector>

#include "ui/desktop/NetworkManagerNames.h"

namespace wren::ui {
namespace networkManagerNamesTest {
namespace {

const QString kService = QStringLiteral("org.freedesktop.NetworkManager");

class FakeManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")

 public:
  std::map<QString, QString> devices;  // link name -> device path

 public Q_SLOTS:
  QDBusObjectPath GetDeviceByIpIface(const QString& iface) {
    auto it = devices.find(iface);
    if (it == devices.end()) {
      sendErrorReply(QStringLiteral("org.freedesktop.NetworkManager.UnknownDevice"), QStringLiteral("No device found"));
      return {};
    }
    return QDBusObjectPath(it->second);
  }
};

class FakeDevice : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Device")
  Q_PROPERTY(QDBusObjectPath ActiveConnection READ activeConnection)

 public:
  explicit FakeDevice(QString active) : active_(std::move(active)) {}
  QDBusObjectPath activeConnection() const { return QDBusObjectPath(active_); }

 private:
  QString active_;
};

class FakeActive : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager.Connection.Active")
  Q_PROPERTY(QString Id READ id)

 public:
  explicit FakeActive(QString id) : id_(std::move(id)) {}
  QString id() const { return id_; }

 private:
  QString id_;
};

// The fake on a connection of its own, so its answers come back over the bus as NetworkManager's do.
class FakeNetworkManager {
 public:
  FakeNetworkManager() : bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-nm"))) {
    const auto all = QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties;
    ok = bus.registerObject(QStringLiteral("/org/freedesktop/NetworkManager"), &manager, all);
    addDevice("wg0", 1, QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/1"));
    addDevice("tun0", 2, QStringLiteral("/"));
    addDevice("ppp0", 3, QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/3"));
    addActive(1, QStringLiteral("Office WireGuard"));
    addActive(3, QString());
    ok = ok && bus.registerService(kService);
  }
  ~FakeNetworkManager() {
    bus.unregisterService(kService);
    QDBusConnection::disconnectFromBus(bus.name());
  }

  QDBusConnection bus;
  FakeManager manager;
  std::vector<std::unique_ptr<QObject>> objects;
  bool ok = false;

 private:
  void addDevice(const char* link, int n, const QString& active) {
    const QString path = QStringLiteral("/org/freedesktop/NetworkManager/Devices/%1").arg(n);
    manager.devices[QString::fromLatin1(link)] = path;
    objects.push_back(std::make_unique<FakeDevice>(active));
    ok = ok && bus.registerObject(path, objects.back().get(), QDBusConnection::ExportAllProperties);
  }
  void addActive(int n, const QString& id) {
    objects.push_back(std::make_unique<FakeActive>(id));
    ok = ok && bus.registerObject(QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/%1").arg(n),
                                  objects.back().get(), QDBusConnection::ExportAllProperties);
  }
};

// Runs the lookup on a thread of its own while this thread's event loop serves the fake.
std::optional<std::string> lookUp(const NetworkManagerNames& names, const std::string& link) {
  auto answer = std::async(std::launch::async, [&] { return names.connectionName(link); });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              30000));
  return answer.get();
}

TEST(NetworkManagerNames, NamesTheActiveConnectionOfEachLink) {
  FakeNetworkManager nm;
  ASSERT_TRUE(nm.ok) << "the fake is on the private session bus";
  NetworkManagerNames names(QDBusConnection::sessionBus(), 2000);
  struct Case {
    const char* link;
    std::optional<std::string> name;
  };
  const Case cases[] = {
      {"wg0", "Office WireGuard"},  // a connection active on the link
      {"tun0", std::nullopt},       // a device without an active connection ("/")
      {"ppp0", std::nullopt},       // an active connection without a name
      {"tun7", std::nullopt},       // a link NetworkManager does not know
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lookUp(names, c.link), c.name) << c.link;
  // The detection's hook answers the same.
  auto hook = names.hook();
  auto answer = std::async(std::launch::async, [&] { return hook("wg0"); });
  ASSERT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                              10000));
  EXPECT_EQ(answer.get(), std::optional<std::string>("Office WireGuard"));
}

TEST(NetworkManagerNames, WithoutNetworkManagerNothingIsNamedAtOnce) {
  // Nobody owns this name on the private bus: the bus answers for it at once.
  NetworkManagerNames names(QDBusConnection::sessionBus(), 20000, QStringLiteral("org.example.NoNetworkManager"));
  QElapsedTimer timer;
  timer.start();
  EXPECT_EQ(lookUp(names, "wg0"), std::nullopt);
  EXPECT_LT(timer.elapsed(), 10000) << "an absent service is not waited for";
}

}  // namespace
}  // namespace networkManagerNamesTest
}  // namespace wren::ui

#include "NetworkManagerNamesTest.moc"
