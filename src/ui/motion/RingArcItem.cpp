/*
 * Paints a round-capped arc whose start and length are given as an angle and a fraction. Setters
 * ignore equal values and otherwise emit shapeChanged, which the constructor ties to update(), so
 * a setter needs no repaint call of its own. The painting is in a static draw() that takes all it
 * needs as arguments and so works for other items too.
 */
#include "ui/motion/RingArcItem.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>

namespace wren::ui {

RingArcItem::RingArcItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &RingArcItem::shapeChanged, this, [this] { update(); });
}

void RingArcItem::setFraction(qreal f) {
  if (f == fraction_) return;
  fraction_ = f;
  Q_EMIT shapeChanged();
}

void RingArcItem::setLineWidth(qreal w) {
  if (w == lineWidth_) return;
  lineWidth_ = w;
  Q_EMIT shapeChanged();
  Q_EMIT radiusChanged();
}

void RingArcItem::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  Q_EMIT shapeChanged();
}

qreal RingArcItem::radius() const { return std::max<qreal>(0, std::min(width(), height()) / 2 - lineWidth_ / 2); }

void RingArcItem::geometryChange(const QRectF& now, const QRectF& before) {
  QQuickPaintedItem::geometryChange(now, before);
  // The radius depends on the size alone here, so a mere move signals nothing.
  if (now.size() != before.size()) Q_EMIT radiusChanged();
}

void RingArcItem::paint(QPainter* painter) { draw(*painter, size(), fraction_, lineWidth_, color_); }

void RingArcItem::draw(QPainter& painter, const QSizeF& size, qreal fraction, qreal lineWidth, const QColor& color,
                       qreal startDegrees) {
  // The same formula as radius(), and the two must stay in step. A 40 by 40 box with line width 4
  // gives r = 18, so the stroke's outer edge just touches the box.
  const qreal r = std::max<qreal>(0, std::min(size.width(), size.height()) / 2 - lineWidth / 2);
  const qreal f = std::clamp<qreal>(fraction, 0, 1);
  if (r <= 0 || f <= 0) return;
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, lineWidth);
  pen.setCapStyle(Qt::RoundCap);
  painter.setPen(pen);
  // For a fraction of 0.25 from the top, the start is 90 * 16 = 1440 and the span -1440; the minus
  // sign makes it run clockwise.
  const QPointF c(size.width() / 2, size.height() / 2);
  // QPainter counts sixteenths of a degree, counter-clockwise from three o'clock.
  painter.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), static_cast<int>(std::lround((90 - startDegrees) * 16)),
                  -static_cast<int>(f * 360 * 16));
}

}  // namespace wren::ui
