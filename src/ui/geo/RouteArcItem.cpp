/*
 * Draws the route as a quadratic curve whose control point comes from MapRoute. The ends are
 * stored in unit coordinates and multiplied by the item's size at each use, so a resize needs no
 * update of them. The setters only store and signal; the constructor ties those signals to
 * update(). paint() strokes the same partial arc several times, first the glow bands and then the
 * line.
 */
#include "ui/geo/RouteArcItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <algorithm>

#include "core/geo/MapRoute.h"
#include "ui/geo/SoftGlow.h"

namespace wren::ui {

namespace {

UnitPoint scaled(QPointF p, qreal w, qreal h) { return {p.x() * w, p.y() * h}; }
QPointF toQt(UnitPoint p) { return {p.x, p.y}; }


}  // namespace

RouteArcItem::RouteArcItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // A new property that affects the drawing must have its change signal in this list, or setting
  // it will not repaint.
  for (auto changed : {&RouteArcItem::homeChanged, &RouteArcItem::serverChanged, &RouteArcItem::progressChanged,
                       &RouteArcItem::connectedChanged, &RouteArcItem::colorChanged})
    connect(this, changed, this, [this] { update(); });
}

void RouteArcItem::setHome(QPointF p) {
  // QPointF compares with a small tolerance, so a negligible move causes no signal and no repaint.
  if (p == home_) return;
  home_ = p;
  Q_EMIT homeChanged();
}

void RouteArcItem::setServer(QPointF p) {
  if (p == server_) return;
  server_ = p;
  Q_EMIT serverChanged();
}

void RouteArcItem::setProgress(qreal p) {
  if (p == progress_) return;
  progress_ = p;
  Q_EMIT progressChanged();
}

void RouteArcItem::setConnected(bool on) {
  if (on == connected_) return;
  connected_ = on;
  Q_EMIT connectedChanged();
}

void RouteArcItem::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  Q_EMIT colorChanged();
}

QPointF RouteArcItem::pointAt(qreal t) const {
  // Builds the curve from the same ends and control point as paint(), so a marker placed here lies
  // on the route.
  const UnitPoint a = scaled(home_, width(), height()), b = scaled(server_, width(), height());
  return toQt(MapRoute::point(a, MapRoute::control(a, b), b, t));
}

void RouteArcItem::paint(QPainter* painter) {
  const qreal p = std::clamp<qreal>(progress_, 0, 1);
  // Without this return, the round caps would leave a dot at home when progress is zero.
  if (p <= 0) return;
  const UnitPoint a = scaled(home_, width(), height()), b = scaled(server_, width(), height());
  QPainterPath full(toQt(a));
  full.quadTo(toQt(MapRoute::control(a, b)), toQt(b));
  // Trimmed by length, as a polyline fine enough that its corners never show.
  constexpr int steps = 96;
  QPainterPath arc(toQt(a));
  // The last step asks for fraction p itself: with p = 0.5, step 48 asks for 0.25 and step 96 for
  // 0.5.
  for (int i = 1; i <= steps; ++i) arc.lineTo(full.pointAtPercent(p * i / steps));

  painter->setRenderHint(QPainter::Antialiasing);
  // The glow: a 6-point stroke blurred by 3 points.
  const qreal glow = connected_ ? 0.22 : 0.12;
  // Half width 3 and deviation 3 give an outer reach of 3 + 3 * 3 = 12, so the twelve strokes go
  // from 24 wide down to 2. Reach counts from the centre line, hence the doubled pen width.
  for (const auto& band : softGlowBands(3, 3, glow * color_.alphaF())) {
    if (band.alpha <= 0) continue;
    QColor c = color_;
    c.setAlphaF(static_cast<float>(band.alpha));
    painter->strokePath(arc, QPen(c, 2 * band.reach, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  QColor line = color_;
  // Scales the colour's own opacity instead of replacing it: a colour at 0.5 gives 0.45, or 0.35
  // when connected.
  line.setAlphaF(static_cast<float>(color_.alphaF() * (connected_ ? 0.7 : 0.9)));
  painter->strokePath(arc, QPen(line, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

}  // namespace wren::ui
