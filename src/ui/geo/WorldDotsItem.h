#pragma once
// The land dots of the world map: every dot of the shared grid, gathered into one path and filled once
// into the item's texture. The texture is painted again only when the item's size or the colour
// changes, so pins, pulses and the route animate over it without touching it.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class WorldDotsItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(WorldDotsLayer)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  /// Width over height of the grid, which the map keeps.
  Q_PROPERTY(qreal aspect READ aspect CONSTANT)
  /// The radius of one dot at the current width: a quarter of a column, at least 0.35.
  Q_PROPERTY(qreal dotRadius READ dotRadius NOTIFY dotRadiusChanged)
  /// How many times the texture was painted (for tests and measurements).
  Q_PROPERTY(int paintCount READ paintCount NOTIFY painted)

 public:
  explicit WorldDotsItem(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& c);
  qreal aspect() const;
  qreal dotRadius() const;
  int paintCount() const { return paintCount_; }

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void colorChanged();
  void dotRadiusChanged();
  void painted();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  QColor color_ = Qt::gray;
  int paintCount_ = 0;
};

}  // namespace wren::ui
