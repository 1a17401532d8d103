#pragma once
// The org.kde.StatusNotifierItem interface of the tray icon, on the bus beside `TrayStatusItem`.

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

#include "ui/tray/TrayStatusItem.h"

namespace wren::ui {

/// The org.kde.StatusNotifierItem interface of the item. Its member names are the interface's.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(wren::ui::SniPixmaps IconPixmap READ IconPixmap)
  Q_PROPERTY(QString OverlayIconName READ OverlayIconName)
  Q_PROPERTY(wren::ui::SniPixmaps OverlayIconPixmap READ OverlayIconPixmap)
  Q_PROPERTY(QString AttentionIconName READ AttentionIconName)
  Q_PROPERTY(wren::ui::SniPixmaps AttentionIconPixmap READ AttentionIconPixmap)
  Q_PROPERTY(QString AttentionMovieName READ AttentionMovieName)
  Q_PROPERTY(wren::ui::SniToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  // No Menu property: a host that finds none asks the item itself on a right click (ContextMenu),
  // where one that is handed a menu path (even "/NO_DBUSMENU") shows a menu of its own.

 public:
  explicit StatusNotifierItemAdaptor(TrayStatusItem* item) : QDBusAbstractAdaptor(item), item_(item) {
    setAutoRelaySignals(false);
    connect(item, &TrayStatusItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
    connect(item, &TrayStatusItem::toolTipChanged, this, &StatusNotifierItemAdaptor::NewToolTip);
    connect(item, &TrayStatusItem::statusChanged, this, &StatusNotifierItemAdaptor::NewStatus);
  }

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return item_->id(); }
  QString Title() const { return item_->title(); }
  QString Status() const { return item_->status(); }
  int WindowId() const { return 0; }
  QString IconName() const { return {}; }
  SniPixmaps IconPixmap() const { return item_->pixmaps(); }
  QString OverlayIconName() const { return {}; }
  SniPixmaps OverlayIconPixmap() const { return {}; }
  QString AttentionIconName() const { return {}; }
  SniPixmaps AttentionIconPixmap() const { return {}; }
  QString AttentionMovieName() const { return {}; }
  SniToolTip ToolTip() const { return item_->toolTip(); }
  bool ItemIsMenu() const { return false; }

 public Q_SLOTS:
  void Activate(int x, int y) { item_->activate(x, y); }
  void SecondaryActivate(int x, int y) { item_->secondaryActivate(x, y); }
  // A right click opens the same panel as a left click.
  void ContextMenu(int x, int y) { item_->activate(x, y); }
  void Scroll(int, const QString&) {}

 Q_SIGNALS:
  void NewTitle();
  void NewIcon();
  void NewAttentionIcon();
  void NewOverlayIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

 private:
  TrayStatusItem* item_;
};

}  // namespace wren::ui
