#pragma once
// The route of the world map: the arc from home to the server, drawn from its start up to `progress`
// of its length, a soft glow under a thin line. Points are in unit coordinates of the map; the item
// fills the map.

#include <QColor>
#include <QPointF>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class RouteArcItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RouteArc)
  Q_PROPERTY(QPointF home READ home WRITE setHome NOTIFY homeChanged)
  Q_PROPERTY(QPointF server READ server WRITE setServer NOTIFY serverChanged)
  /// The part of the arc drawn, 0 to 1, by length along it.
  Q_PROPERTY(qreal progress READ progress WRITE setProgress NOTIFY progressChanged)
  /// The connected look: a stronger glow, a lighter line.
  Q_PROPERTY(bool connected READ connected WRITE setConnected NOTIFY connectedChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

 public:
  explicit RouteArcItem(QQuickItem* parent = nullptr);

  QPointF home() const { return home_; }
  void setHome(QPointF p);
  QPointF server() const { return server_; }
  void setServer(QPointF p);
  qreal progress() const { return progress_; }
  void setProgress(qreal p);
  bool connected() const { return connected_; }
  void setConnected(bool on);
  QColor color() const { return color_; }
  void setColor(const QColor& c);

  /// The arc's point at curve parameter `t` (0 at home, 1 at the server), in item coordinates.
  Q_INVOKABLE QPointF pointAt(qreal t) const;

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void homeChanged();
  void serverChanged();
  void progressChanged();
  void connectedChanged();
  void colorChanged();

 private:
  QPointF home_, server_;
  qreal progress_ = 1;
  bool connected_ = false;
  QColor color_ = Qt::green;
};

}  // namespace wren::ui
