/*
 * Scales the shared grid's unit points to the item and fills them as one path. Both the dot size
 * and the positions are computed from the current size, so nothing is kept between paints except
 * the counter.
 */
#include "ui/geo/WorldDotsItem.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "core/geo/WorldDots.h"

namespace wren::ui {

WorldDotsItem::WorldDotsItem(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void WorldDotsItem::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  Q_EMIT colorChanged();
  update();
}

qreal WorldDotsItem::aspect() const { return WorldDots::shared().aspect(); }

qreal WorldDotsItem::dotRadius() const {
  // With 200 columns, a width of 1000 gives 5 * 0.25 = 1.25, while a width of 100 gives 0.125 and
  // is raised to 0.35.
  return std::max(width() / std::max(1, WorldDots::shared().cols) * 0.25, 0.35);
}

void WorldDotsItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickPaintedItem::geometryChange(now, before);
  if (now.width() != before.width()) Q_EMIT dotRadiusChanged();
}

void WorldDotsItem::paint(QPainter* painter) {
  ++paintCount_;
  const qreal w = width(), h = height(), r = dotRadius();
  QPainterPath dots;
  // Under Qt's default odd-even rule, dots that overlap would cut holes in each other.
  dots.setFillRule(Qt::WindingFill);
  for (const auto& p : WorldDots::shared().points) dots.addEllipse(QPointF(p.x * w, p.y * h), r, r);
  painter->setRenderHint(QPainter::Antialiasing);
  painter->fillPath(dots, color_);
  Q_EMIT painted();
}

}  // namespace wren::ui
