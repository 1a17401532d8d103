#pragma once
// The tray icon as a StatusNotifierItem on the session bus: the object /StatusNotifierItem under a
// name of its own, registered with the org.kde.StatusNotifierWatcher whenever one is on the bus. The
// icon travels as pixmaps (ARGB32, network byte order), so no icon theme is needed.
//
// `hostPresent()` says whether a tray host shows the item: a watcher took the registration and
// reports a host. Without one the app keeps its main window as the entry point.
//
// GUI thread. Every bus call is asynchronous; nothing here waits on the bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class QDBusServiceWatcher;

namespace wren::ui {

/// One icon image on the bus: width, height, ARGB32 pixels in network byte order.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray argb;
  static SniPixmap from(const QImage& image);
};
using SniPixmaps = QList<SniPixmap>;

/// The tool tip: icon name, icon pixmaps, title, text.
struct SniToolTip {
  QString iconName;
  SniPixmaps pixmaps;
  QString title;
  QString text;
};

QDBusArgument& operator<<(QDBusArgument& arg, const SniPixmap& p);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniPixmap& p);
QDBusArgument& operator<<(QDBusArgument& arg, const SniToolTip& t);
const QDBusArgument& operator>>(const QDBusArgument& arg, SniToolTip& t);

class TrayStatusItem : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
  static constexpr const char* watcherPath = "/StatusNotifierWatcher";
  static constexpr const char* objectPath = "/StatusNotifierItem";

  /// Claims a name of its own on `bus` and starts looking for a watcher.
  TrayStatusItem(QDBusConnection bus, QString id, QObject* parent = nullptr);
  ~TrayStatusItem() override;

  /// Whether the item could be put on the bus at all.
  bool published() const { return published_; }
  /// The bus name the item was registered under.
  QString serviceName() const { return serviceName_; }
  /// False until a watcher took the item and said a host is there (one bus round trip).
  bool hostPresent() const { return hostPresent_; }
  /// Whether the first check for a host has ended (`hostPresentChanged` fires when it does).
  bool hostKnown() const { return hostKnown_; }

  void setIcon(const SniPixmaps& pixmaps);
  void setToolTip(const QString& title, const QString& text);
  /// "Active", "Passive" or "NeedsAttention".
  void setStatus(const QString& status);

  // What the adaptor reads.
  QString id() const { return id_; }
  QString title() const { return title_; }
  QString status() const { return status_; }
  const SniPixmaps& pixmaps() const { return pixmaps_; }
  SniToolTip toolTip() const;

  // What the adaptor calls.
  void activate(int x, int y) { Q_EMIT activated(x, y); }
  void secondaryActivate(int x, int y) { Q_EMIT secondaryActivated(x, y); }

 Q_SIGNALS:
  /// A click on the icon: the screen point the host gave (0, 0 when it gave none).
  void activated(int x, int y);
  void secondaryActivated(int x, int y);
  void hostPresentChanged(bool present);
  // Relayed to the bus by the adaptor.
  void iconChanged();
  void toolTipChanged();
  void statusChanged(const QString& status);

 private Q_SLOTS:
  void askForHost();

 private:
  void registerWithWatcher();
  void setHostPresent(bool present);

  QDBusConnection bus_;
  QString id_;
  QString title_ = QStringLiteral("Wren VPN");
  QString status_ = QStringLiteral("Active");
  QString tipText_;
  SniPixmaps pixmaps_;
  QString serviceName_;
  bool published_ = false;
  bool hostPresent_ = false;
  bool hostKnown_ = false;
  QDBusServiceWatcher* watcher_ = nullptr;
};

}  // namespace wren::ui

Q_DECLARE_METATYPE(wren::ui::SniPixmap)
Q_DECLARE_METATYPE(wren::ui::SniToolTip)
