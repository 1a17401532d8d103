#pragma once
// A partial ring: an arc of `fraction` of a full circle, starting at the top and running clockwise,
// stroked with round caps. It repaints only when its size, colour or shape changes. (The spinner
// draws the same ring in tiles, see RingSweepItem.)

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class RingArcItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RingArc)
  /// The part of the circle drawn, 0 to 1.
  Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY shapeChanged)
  Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY shapeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
  /// Half the shorter side less half the line width; never negative.
  Q_PROPERTY(qreal radius READ radius NOTIFY radiusChanged)

 public:
  explicit RingArcItem(QQuickItem* parent = nullptr);

  qreal fraction() const { return fraction_; }
  void setFraction(qreal f);
  qreal lineWidth() const { return lineWidth_; }
  void setLineWidth(qreal w);
  QColor color() const { return color_; }
  void setColor(const QColor& c);
  qreal radius() const;

  void paint(QPainter* painter) override;
  /// Draws the ring into `size` (antialiased, round caps), as the item paints itself, its arc starting
  /// `startDegrees` clockwise from the top.
  static void draw(QPainter& painter, const QSizeF& size, qreal fraction, qreal lineWidth, const QColor& color,
                   qreal startDegrees = 0);

 Q_SIGNALS:
  void shapeChanged();
  void radiusChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;

 private:
  qreal fraction_ = 1;
  qreal lineWidth_ = 2;
  QColor color_ = Qt::black;
};

}  // namespace wren::ui
