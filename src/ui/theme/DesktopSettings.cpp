#include "ui/theme/DesktopSettings.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "ui/theme/Theme.h"

namespace wren::ui {
namespace {

const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kInterface = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimations = QStringLiteral("enable-animations");

// `Read` wraps the value in a second variant on the portal versions that still offer it; a signal
// carries it once. Unwrap as many layers as there are.
QVariant unwrap(QVariant v) {
  for (int i = 0; i < 4 && v.canConvert<QDBusVariant>() && v.userType() == qMetaTypeId<QDBusVariant>(); ++i)
    v = v.value<QDBusVariant>().variant();
  if (v.userType() == qMetaTypeId<QDBusArgument>()) {
    // A variant that arrived as a raw argument (nested "v" inside "v").
    QDBusVariant inner;
    v.value<QDBusArgument>() >> inner;
    v = inner.variant();
  }
  return v;
}

}  // namespace

DesktopSettings::DesktopSettings(Theme& theme, QDBusConnection bus, QObject* parent)
    : QObject(parent), theme_(theme), bus_(std::move(bus)) {}

void DesktopSettings::start() {
  if (!bus_.isConnected()) return;
  subscribed_ = subscribe();
  read(kAppearance, kColorScheme);
  read(kInterface, kAnimations);
}

bool DesktopSettings::subscribe() {
  return bus_.connect(QLatin1String(service), QLatin1String(path), QLatin1String(interface),
                      QStringLiteral("SettingChanged"), QStringLiteral("ssv"), this,
                      SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void DesktopSettings::read(const QString& group, const QString& key) {
  auto message = QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(path),
                                                QLatin1String(interface), QStringLiteral("Read"));
  message << group << key;
  auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, group, key](QDBusPendingCallWatcher* w) {
    // A connection still being set up can refuse the subscription; by the first answer it is up.
    if (!subscribed_) subscribed_ = subscribe();
    QDBusPendingReply<QDBusVariant> reply = *w;
    if (!reply.isError()) apply(group, key, unwrap(QVariant::fromValue(reply.value())));
    w->deleteLater();
    Q_EMIT answered();
  });
}

void DesktopSettings::onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  apply(group, key, unwrap(value.variant()));
}

void DesktopSettings::apply(const QString& group, const QString& key, const QVariant& value) {
  if (group == kAppearance && key == kColorScheme) {
    bool ok = false;
    uint scheme = value.toUInt(&ok);
    if (ok) theme_.setSystemDark(prefersDark(scheme));
  } else if (group == kInterface && key == kAnimations && value.userType() == QMetaType::Bool) {
    theme_.setReduceMotion(!value.toBool());
  }
}

}  // namespace wren::ui
