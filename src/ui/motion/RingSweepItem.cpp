/*
 * Draws a turning ring in small tiles so that a step of the angle repaints only the tiles its two
 * ends pass over. Size and line width decide which tiles exist and go through relayout(); colour
 * and fraction keep the tiles and repaint them all; the angle goes through sweep(). The tiles hold
 * no drawing state and read the ring's fields when they paint, so a field must be set before its
 * tiles are updated. `repaints_` counts the tile repaints asked for.
 */
#include "ui/motion/RingSweepItem.h"

#include <QPainter>
#include <QQuickPaintedItem>
#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/motion/RingArcItem.h"

namespace wren::ui {

// One square of the ring: the whole arc drawn in the ring's coordinates and cut by the tile's edges.
// Tiles sit at whole points from the ring's origin, so their pixels meet without seams.
class RingSweepItem::Tile : public QQuickPaintedItem {
 public:
  explicit Tile(RingSweepItem* ring) : QQuickPaintedItem(ring), ring_(ring) { setAntialiasing(true); }
  void paint(QPainter* painter) override {
    // Moves the origin back to the ring's corner, so every tile draws the same arc and shows its
    // own part.
    painter->translate(-x(), -y());
    RingArcItem::draw(*painter, ring_->size(), ring_->fraction_, ring_->lineWidth_, ring_->color_, ring_->angle_);
  }

 private:
  RingSweepItem* ring_;
};

RingSweepItem::RingSweepItem(QQuickItem* parent) : QQuickItem(parent) {}

RingSweepItem::~RingSweepItem() = default;

void RingSweepItem::setFraction(qreal f) {
  if (f == fraction_) return;
  fraction_ = f;
  repaintAll();
  Q_EMIT shapeChanged();
}

void RingSweepItem::setLineWidth(qreal w) {
  if (w == lineWidth_) return;
  lineWidth_ = w;
  // A wider or thinner stroke crosses different squares, so repainting the present tiles would not
  // be enough.
  relayout();
  Q_EMIT shapeChanged();
}

void RingSweepItem::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  repaintAll();
  Q_EMIT shapeChanged();
}

void RingSweepItem::setAngle(qreal degrees) {
  if (degrees == angle_) return;
  // sweep() needs the old angle as well, to clear the places the ends have left.
  const qreal from = angle_;
  angle_ = degrees;
  sweep(from, degrees);
  Q_EMIT angleChanged();
}

qreal RingSweepItem::radius() const { return std::max<qreal>(0, std::min(width(), height()) / 2 - lineWidth_ / 2); }

void RingSweepItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickItem::geometryChange(now, before);
  if (now.size() != before.size()) relayout();
}

void RingSweepItem::componentComplete() {
  QQuickItem::componentComplete();
  relayout();
}

void RingSweepItem::relayout() {
  // Properties set while QML is still creating the item build nothing; componentComplete() then
  // lays the tiles out once.
  if (!isComponentComplete()) return;
  for (Tile* tile : tiles_) {
    tile->setParentItem(nullptr);
    delete tile;
  }
  tiles_.clear();
  const qreal r = radius();
  if (r > 0) {
    // The squares of a grid over the ring's box that the stroke (with a pixel for its soft edge)
    // passes through.
    const QPointF c(width() / 2, height() / 2);
    // For a 40 by 40 ring with line width 4, r is 18, outer 21 and inner 15. The grid then runs
    // from -1 to 41, a pixel beyond the item on each side.
    const qreal outer = r + lineWidth_ / 2 + 1;
    const qreal inner = std::max<qreal>(0, r - lineWidth_ / 2 - 1);
    const int left = static_cast<int>(std::floor(c.x() - outer));
    const int top = static_cast<int>(std::floor(c.y() - outer));
    const int right = static_cast<int>(std::ceil(c.x() + outer));
    const int bottom = static_cast<int>(std::ceil(c.y() + outer));
    for (int y = top; y < bottom; y += tileSide) {
      for (int x = left; x < right; x += tileSide) {
        const QRectF box(x, y, std::min(tileSide, right - x), std::min(tileSide, bottom - y));
        // `nx` and `ny` lead from the centre to the nearest point of the box, 0 on an axis where
        // the box spans the centre; `fx` and `fy` reach its farthest corner. A box is skipped if
        // it lies wholly outside the outer circle or wholly within the hole.
        const qreal nx = std::clamp(c.x(), box.left(), box.right()) - c.x();
        const qreal ny = std::clamp(c.y(), box.top(), box.bottom()) - c.y();
        const qreal fx = std::max(std::abs(box.left() - c.x()), std::abs(box.right() - c.x()));
        const qreal fy = std::max(std::abs(box.top() - c.y()), std::abs(box.bottom() - c.y()));
        if (std::hypot(nx, ny) > outer || std::hypot(fx, fy) < inner) continue;
        auto* tile = new Tile(this);
        tile->setPosition(box.topLeft());
        tile->setSize(box.size());
        tiles_.push_back(tile);
      }
    }
  }
  repaints_ += static_cast<int>(tiles_.size());
  Q_EMIT tilesChanged();
}

void RingSweepItem::repaintAll() {
  for (Tile* tile : tiles_) tile->update();
  repaints_ += static_cast<int>(tiles_.size());
}

void RingSweepItem::sweep(qreal from, qreal to) {
  const qreal r = radius();
  const qreal f = std::clamp<qreal>(fraction_, 0, 1);
  // A full ring or none looks the same at every angle.
  if (tiles_.empty() || r <= 0 || f <= 0 || f >= 1) return;
  // Takes the shorter way round, within -180 (excluded) to 180. From 350 to 10 the remainder is
  // -340, which becomes +20.
  qreal delta = std::fmod(to - from, 360.0);
  if (delta > 180) delta -= 360;
  if (delta <= -180) delta += 360;
  // Both ends move by `delta`; the tiles they pass over (with the round cap and the soft edge) change.
  const qreal reach = lineWidth_ / 2 + 2;
  // Samples lie about a quarter of a tile apart along the ring, arc length being turned into
  // degrees by dividing by `r`; the step is never finer than 0.25 degrees.
  const qreal stepDegrees = std::max<qreal>(0.25, (tileSide / 4.0) / r * 180 / std::numbers::pi);
  const int steps = static_cast<int>(std::ceil(std::abs(delta) / stepDegrees));
  if (steps > 720) {
    repaintAll();
    return;
  }
  const QPointF c(width() / 2, height() / 2);
  // One flag per tile, so a tile touched by many samples or by both ends is updated and counted
  // once.
  std::vector<bool> dirty(tiles_.size(), false);
  for (const qreal end : {0.0, f * 360}) {
    // Including both 0 and `steps` covers the old and the new position. After a whole turn `delta`
    // and `steps` are 0, and max() avoids dividing by zero.
    for (int i = 0; i <= steps; ++i) {
      const qreal degrees = from + end + delta * i / std::max(steps, 1);
      const qreal a = degrees * std::numbers::pi / 180;
      // Angles run clockwise from the top: 0 gives the point straight above the centre, 90 the one
      // to its right.
      const QPointF p(c.x() + r * std::sin(a), c.y() - r * std::cos(a));
      const QRectF cap(p.x() - reach, p.y() - reach, 2 * reach, 2 * reach);
      for (size_t t = 0; t < tiles_.size(); ++t) {
        if (!dirty[t] && QRectF(tiles_[t]->position(), tiles_[t]->size()).intersects(cap)) dirty[t] = true;
      }
    }
  }
  for (size_t t = 0; t < tiles_.size(); ++t) {
    if (!dirty[t]) continue;
    tiles_[t]->update();
    ++repaints_;
  }
}

}  // namespace wren::ui
