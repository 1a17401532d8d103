/*
 * Runs DesktopSettings over the session bus against a portal object that lives in the test, and
 * checks what reaches Theme. A test with a portal fills the table of values first, because the
 * opening reads are answered from it; waitForAnswers() then starts the settings and pumps events
 * until both reads are done. Later changes travel as signals, each followed by settle(), so that
 * an unchanged theme is a real result. The portal takes its bus name for as long as it lives.
 */
#include "ui/theme/DesktopSettings.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>

#include "ui/theme/Theme.h"

namespace wren::ui {
namespace desktopSettingsTest {
namespace {

// A stand-in for the desktop portal's settings interface on the private session bus: `Read` answers
// from a table, with the value wrapped twice as the portal's `Read` does.
class PortalStandIn : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

 public:
  // Keyed "group/key", as in "org.freedesktop.appearance/color-scheme"; a key left out is answered
  // with an error.
  QMap<QString, QVariant> values;
  QDBusConnection connection{QString()};

 public Q_SLOTS:
  QDBusVariant Read(const QString& group, const QString& key, const QDBusMessage& message) {
    auto it = values.constFind(group + QLatin1Char('/') + key);
    if (it == values.constEnd()) {
      // Keeps Qt from also sending the return value as a reply: the error below is the one answer,
      // and the empty variant is dropped.
      message.setDelayedReply(true);
      connection.send(message.createErrorReply(
          QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found")));
      return {};
    }
    return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
  }
};

class Portal {
 public:
  // The object is registered before the service name, so a caller that finds the name also finds
  // the object. The connection has its own name, apart from the shared sessionBus() that settle()
  // pings from.
  explicit Portal(const QString& connectionName)
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName)) {
    standIn_.connection = bus_;
    EXPECT_TRUE(bus_.isConnected()) << "no session bus: run inside tests/support/with-display-session";
    EXPECT_TRUE(bus_.registerObject(QLatin1String(DesktopSettings::path), &standIn_, QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(bus_.registerService(QLatin1String(DesktopSettings::service)));
  }
  ~Portal() {
    bus_.unregisterService(QLatin1String(DesktopSettings::service));
    bus_.unregisterObject(QLatin1String(DesktopSettings::path));
    QDBusConnection::disconnectFromBus(bus_.name());
  }
  PortalStandIn& standIn() { return standIn_; }
  // Sends the signal alone: the table behind `Read` keeps its old value.
  void change(const QString& group, const QString& key, const QVariant& value) {
    auto signal = QDBusMessage::createSignal(QLatin1String(DesktopSettings::path), QLatin1String(DesktopSettings::interface),
                                             QStringLiteral("SettingChanged"));
    // Wrapped once here, unlike the reply of `Read`.
    signal << group << key << QVariant::fromValue(QDBusVariant(value));
    EXPECT_TRUE(bus_.send(signal));
  }
  /// Returns once every signal sent so far has reached the session bus's receivers: a reply from this
  /// connection leaves after them, and one sender's messages arrive in order. A test that then sees
  /// no change knows the signal was handled, not that it has not come yet.
  void settle() {
    // Addressed to the portal connection's unique name, so that the reply comes from the sender of
    // the signals.
    auto ping = QDBusMessage::createMethodCall(bus_.baseService(), QStringLiteral("/"),
                                               QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping));
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    for (int i = 0; i < 300 && finished.isEmpty() && !watcher.isFinished(); ++i) finished.wait(100);
    EXPECT_TRUE(watcher.isFinished());
    EXPECT_FALSE(watcher.isError()) << watcher.error().message().toStdString();
    // Runs the slots still queued in this thread when the reply is seen.
    QCoreApplication::processEvents();
  }

 private:
  QDBusConnection bus_;
  PortalStandIn standIn_;
};

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");

// Waits for both reads to be answered (bounded by the bus's own reply time-out, not a sleep).
void waitForAnswers(DesktopSettings& settings) {
  // Watching begins before start(), so no answer can be missed.
  QSignalSpy answered(&settings, &DesktopSettings::answered);
  settings.start();
  for (int i = 0; i < 100 && answered.count() < 2; ++i) answered.wait(100);
  // A failure here leaves this helper only; the calling test goes on.
  ASSERT_EQ(answered.count(), 2);
}

TEST(DesktopSettings, SystemAppearanceFollowsThePortalLive) {
  Portal portal(QStringLiteral("portal-live"));
  portal.standIn().values[kAppearance + QStringLiteral("/color-scheme")] = QVariant::fromValue(uint(1));
  portal.standIn().values[kInterface + QStringLiteral("/enable-animations")] = false;
  Theme theme(nullptr);
  DesktopSettings settings(theme);
  waitForAnswers(settings);
  EXPECT_TRUE(theme.systemDark());
  EXPECT_TRUE(theme.dark());  // the choice is "system"
  EXPECT_TRUE(theme.reduceMotion());

  // The rows build on each other: each gives the whole state after its change, so the animations
  // row is still light from the row before. The last row sends 1, which means dark, under a
  // foreign group: matching the key alone would turn the theme dark.
  const struct {
    QString group, key;
    QVariant value;
    bool dark, reduceMotion;
  } changes[] = {
      {kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(uint(2)), false, true},
      {kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)), true, true},
      {kAppearance, QStringLiteral("color-scheme"), QVariant::fromValue(uint(0)), false, true},  // no preference
      {kInterface, QStringLiteral("enable-animations"), true, false, false},
      {QStringLiteral("org.other"), QStringLiteral("color-scheme"), QVariant::fromValue(uint(1)), false, false},
  };
  for (const auto& c : changes) {
    portal.change(c.group, c.key, c.value);
    portal.settle();
    EXPECT_EQ(theme.dark(), c.dark) << c.group.toStdString() << " " << c.value.toString().toStdString();
    EXPECT_EQ(theme.reduceMotion(), c.reduceMotion) << c.key.toStdString();
  }
}

// With no owner of the service name both reads fail, yet still count as answered, and the theme
// keeps its defaults.
TEST(DesktopSettings, LightWhenNoPortalAnswers) {
  Theme theme(nullptr);
  DesktopSettings settings(theme);
  waitForAnswers(settings);
  EXPECT_FALSE(theme.systemDark());
  EXPECT_FALSE(theme.dark());
  EXPECT_FALSE(theme.reduceMotion());
}

// One read brings a string where a number is expected, the other the NotFound error.
TEST(DesktopSettings, ASettingThePortalDoesNotKnowChangesNothing) {
  Portal portal(QStringLiteral("portal-partial"));
  portal.standIn().values[kAppearance + QStringLiteral("/color-scheme")] = QStringLiteral("dark");  // wrong type
  Theme theme(nullptr);
  DesktopSettings settings(theme);
  waitForAnswers(settings);
  EXPECT_FALSE(theme.dark());
  EXPECT_FALSE(theme.reduceMotion());
}

}  // namespace
}  // namespace desktopSettingsTest
}  // namespace wren::ui

#include "DesktopSettingsTest.moc"
