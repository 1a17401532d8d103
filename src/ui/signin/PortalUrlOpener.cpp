#include "PortalUrlOpener.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "core/platform/Platform.h"
#include "platform/desktop/XdgOpen.h"

namespace wren::ui {

namespace {
const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
}

PortalUrlOpener::PortalUrlOpener(std::optional<QDBusConnection> bus, std::shared_ptr<XdgOpen> fallback)
    : bus_(std::move(bus)), fallback_(std::move(fallback)) {}

bool PortalUrlOpener::open(const std::string& url) {
  if (!Platform::isOpenable(url)) return false;
  if (bus_ && bus_->isConnected() && bus_->interface() && bus_->interface()->isServiceRegistered(portalService)) {
    auto call = QDBusMessage::createMethodCall(portalService, QStringLiteral("/org/freedesktop/portal/desktop"),
                                               QStringLiteral("org.freedesktop.portal.OpenURI"),
                                               QStringLiteral("OpenURI"));
    // No parent window identifier: the portal places its dialog, if any, by itself.
    call << QString() << QString::fromStdString(url) << QVariantMap();
    auto* watcher = new QDBusPendingCallWatcher(bus_->asyncCall(call));
    auto fallback = fallback_;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, fallback, url](QDBusPendingCallWatcher*) {
                       if (watcher->isError() && fallback) fallback->open(url);
                       watcher->deleteLater();
                     });
    return true;
  }
  return fallback_ && fallback_->open(url);
}

}  // namespace wren::ui
