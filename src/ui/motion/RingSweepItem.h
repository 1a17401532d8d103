#pragma once
// The spinner's ring: an arc of `fraction` of a circle starting `angle` degrees clockwise from the top,
// drawn as RingArc draws it, in square tiles laid along the circle. Turning the arc repaints only the
// tiles its two ends pass through, so a turn costs a few small tiles a frame (on the software scene
// graph, which repaints what changed, as on OpenGL), and every frame is an antialiased drawing of the
// arc at its angle: no turned picture, no stair steps. Size, colour and shape changes repaint all.

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace wren::ui {

class RingSweepItem : public QQuickItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(RingSweep)
  /// The part of the circle drawn, 0 to 1.
  Q_PROPERTY(qreal fraction READ fraction WRITE setFraction NOTIFY shapeChanged)
  Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY shapeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY shapeChanged)
  /// Where the arc starts, in degrees clockwise from the top.
  Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY angleChanged)
  /// How many tiles the ring is drawn in.
  Q_PROPERTY(int tiles READ tiles NOTIFY tilesChanged)
  /// How many tile repaints were asked for so far (for tests and measurements).
  Q_PROPERTY(int repaints READ repaints)

 public:
  explicit RingSweepItem(QQuickItem* parent = nullptr);
  ~RingSweepItem() override;

  qreal fraction() const { return fraction_; }
  void setFraction(qreal f);
  qreal lineWidth() const { return lineWidth_; }
  void setLineWidth(qreal w);
  QColor color() const { return color_; }
  void setColor(const QColor& c);
  qreal angle() const { return angle_; }
  void setAngle(qreal degrees);
  int tiles() const { return static_cast<int>(tiles_.size()); }
  int repaints() const { return repaints_; }

  /// The side of a tile, in points.
  static constexpr int tileSide = 32;

 Q_SIGNALS:
  void shapeChanged();
  void angleChanged();
  void tilesChanged();

 protected:
  void geometryChange(const QRectF& now, const QRectF& before) override;
  void componentComplete() override;

 private:
  class Tile;
  void relayout();
  void repaintAll();
  // Repaints the tiles that the arc's ends cross between `from` and `to` (degrees).
  void sweep(qreal from, qreal to);
  qreal radius() const;

  qreal fraction_ = 1;
  qreal lineWidth_ = 2;
  QColor color_ = Qt::black;
  qreal angle_ = 0;
  int repaints_ = 0;
  std::vector<Tile*> tiles_;
};

}  // namespace wren::ui
