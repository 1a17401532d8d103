/*
 * Publishes a tray icon on the session bus and keeps track of whether a tray host shows it. The
 * constructor exports the object, claims a bus name and registers with the watcher; a registration
 * that succeeds leads to a query for a host, and the outcome lands in setHostPresent. A watcher
 * that appears later restarts that chain, while its host signals repeat only the query. The
 * setters store what the adaptor reads back and emit the signals it relays.
 */
#include "ui/tray/TrayStatusItem.h"

#include "ui/tray/TrayStatusItem_p.h"

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QtEndian>

#include <atomic>

namespace wren::ui {
namespace {

Q_LOGGING_CATEGORY(lcTray, "wren.tray")

std::atomic<int> itemCount{0};

}  // namespace

// The conversion fixes the layout at one 32-bit word per pixel, so the copy below works for any
// source format. A null image gives zero sizes and no bytes.
SniPixmap SniPixmap::from(const QImage& image) {
  const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
  SniPixmap p;
  p.width = argb.width();
  p.height = argb.height();
  // Four bytes per pixel with no row padding: 22 by 22 takes 1936 bytes.
  p.argb.resize(static_cast<qsizetype>(p.width) * p.height * 4);
  auto* out = reinterpret_cast<uchar*>(p.argb.data());
  for (int y = 0; y < p.height; ++y) {
    const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
    for (int x = 0; x < p.width; ++x) {
      // Writing the word big-endian gives the bytes A, R, G, B on any machine: 0x80FF0000 becomes
      // 80 FF 00 00.
      qToBigEndian<quint32>(line[x], out);
      out += 4;
    }
  }
  return p;
}

// The field order is the wire format, (iiay), so the reading operator must keep the same order.
QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p) {
  arg.beginStructure();
  arg << p.width << p.height << p.argb;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p) {
  arg.beginStructure();
  arg >> p.width >> p.height >> p.argb;
  arg.endStructure();
  return arg;
}

// Travels as (sa(iiay)ss); the pixmap list relies on SniPixmap's own operators.
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t) {
  arg.beginStructure();
  arg << t.iconName << t.pixmaps << t.title << t.text;
  arg.endStructure();
  return arg;
}

const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t) {
  arg.beginStructure();
  arg >> t.iconName >> t.pixmaps >> t.title >> t.text;
  arg.endStructure();
  return arg;
}

TrayStatusItem::TrayStatusItem(QDBusConnection bus, QString id, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), id_(std::move(id)) {
  // QtDBus can marshal these types only once they are registered, so this comes before the object
  // is exported.
  qDBusRegisterMetaType<SniPixmap>();
  qDBusRegisterMetaType<SniPixmaps>();
  qDBusRegisterMetaType<SniToolTip>();
  if (!bus_.isConnected()) {
    qCInfo(lcTray, "no session bus: no tray icon");
    // No host can appear without a bus, so the check ends here. No signal is emitted, since nobody
    // can be connected during construction; callers read hostKnown() afterwards.
    hostKnown_ = true;
    return;
  }
  // Owned by this item as its child, which is also how ExportAdaptors finds it.
  new StatusNotifierItemAdaptor(this);
  // The counter keeps names apart within one process: process 4242 gets names ending in -4242-1,
  // then -4242-2.
  serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
                     .arg(QCoreApplication::applicationPid())
                     .arg(itemCount.fetch_add(1) + 1);
  // The object goes first, so it already answers when the name appears on the bus.
  if (!bus_.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors) ||
      !bus_.registerService(serviceName_)) {
    qCWarning(lcTray, "could not put the tray icon on the session bus: %s", qPrintable(bus_.lastError().message()));
    bus_.unregisterObject(QString::fromLatin1(objectPath));
    hostKnown_ = true;
    return;
  }
  published_ = true;

  watcher_ = new QDBusServiceWatcher(QString::fromLatin1(watcherService), bus_,
                                     QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration,
                                     this);
  // A restarted watcher does not know the item, so each new owner of the service name gets a fresh
  // registration.
  connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, &TrayStatusItem::registerWithWatcher);
  connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] { setHostPresent(false); });
  const QString watcher = QString::fromLatin1(watcherService);
  const QString path = QString::fromLatin1(watcherPath);
  const QString iface = QString::fromLatin1(watcherService);
  bus_.connect(watcher, path, iface, QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(askForHost()));
  bus_.connect(watcher, path, iface, QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(askForHost()));
  // The service watcher reports only later changes; this call covers a watcher that is already
  // running.
  registerWithWatcher();
}

TrayStatusItem::~TrayStatusItem() {
  if (!published_) return;
  bus_.unregisterService(serviceName_);
  bus_.unregisterObject(QString::fromLatin1(objectPath));
}

SniToolTip TrayStatusItem::toolTip() const { return SniToolTip{QString(), pixmaps_, title_, tipText_}; }

void TrayStatusItem::setIcon(const SniPixmaps& pixmaps) {
  pixmaps_ = pixmaps;
  Q_EMIT iconChanged();
  // The tool tip carries the same pixmaps, so it changes too.
  Q_EMIT toolTipChanged();
}

void TrayStatusItem::setToolTip(const QString& title, const QString& text) {
  if (title == title_ && text == tipText_) return;
  title_ = title;
  tipText_ = text;
  Q_EMIT toolTipChanged();
}

void TrayStatusItem::setStatus(const QString& status) {
  if (status == status_) return;
  status_ = status;
  Q_EMIT statusChanged(status_);
}

void TrayStatusItem::registerWithWatcher() {
  auto call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                                             QString::fromLatin1(watcherService),
                                             QStringLiteral("RegisterStatusNotifierItem"));
  call << serviceName_;
  // Parented to this item, so a reply still pending when the item is destroyed never reaches the
  // lambda.
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    if (w->isError()) {
      // No watcher (the usual case on a desktop without a tray) or one that refused us.
      if (w->error().type() != QDBusError::ServiceUnknown) {
        qCInfo(lcTray, "the tray did not take the icon: %s", qPrintable(w->error().message()));
      }
      setHostPresent(false);
      return;
    }
    askForHost();
  });
}

void TrayStatusItem::askForHost() {
  auto call = QDBusMessage::createMethodCall(QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
                                             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
  call << QString::fromLatin1(watcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
  auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
  connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
    w->deleteLater();
    QDBusPendingReply<QDBusVariant> reply = *w;
    if (reply.isError()) {
      // A watcher that took the item but cannot say whether a host reads it: trust the registration.
      setHostPresent(true);
      return;
    }
    setHostPresent(reply.value().variant().toBool());
  });
}

void TrayStatusItem::setHostPresent(bool present) {
  // The first answer passes even when it is false, the initial value, so listeners learn that the
  // check has ended; later repeats are dropped.
  if (hostKnown_ && present == hostPresent_) return;
  hostKnown_ = true;
  hostPresent_ = present;
  Q_EMIT hostPresentChanged(present);
}

}  // namespace wren::ui

