/*
 * Approximates a Gaussian blur with a stack of flat, translucent bands. softGlowProfile() gives
 * the opacity wanted at a distance, softGlowBands() turns that into the opacity of each band, and
 * softGlowPile() computes what a finished stack shows. The item paints the bands as concentric
 * discs and repaints on its one change signal.
 */
#include "ui/geo/SoftGlow.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace wren::ui {

double softGlowProfile(double d, double half, double sigma, double peak) {
  // Without blur the edge is hard, and the division by s below is avoided.
  if (sigma <= 0) return std::abs(d) <= half ? peak : 0.0;
  const double s = sigma * std::sqrt(2.0);
  // The integral of the Gaussian over the shape's width. At the centre with half equal to sigma it
  // gives about 0.68 of the peak, so a wide blur also lowers the middle.
  return peak * 0.5 * (std::erf((d + half) / s) - std::erf((d - half) / s));
}

std::vector<GlowBand> softGlowBands(double half, double sigma, double peak, int steps) {
  steps = std::max(steps, 2);
  const double outer = half + 3 * std::max(sigma, 0.0);
  const double ring = outer / steps;
  std::vector<GlowBand> bands;
  bands.reserve(static_cast<std::size_t>(steps));
  double pile = 0;  // the opacity of the bands so far, widest first
  for (int k = 0; k < steps; ++k) {
    const double reach = outer - k * ring;
    // The value the pile should show in this band's outer ring, taken at the ring's middle.
    const double target = std::clamp(softGlowProfile(reach - ring / 2, half, sigma, peak), 0.0, 0.999);
    // Solves 1 - (1 - pile) * (1 - alpha) = target for alpha. With a pile of 0.10 and a target of
    // 0.19, alpha is 1 - 0.81 / 0.90 = 0.10. A band cannot darken the pile less than it already
    // is, so a target at or below it gives 0.
    const double alpha = target > pile ? 1 - (1 - target) / (1 - pile) : 0.0;
    bands.push_back({reach, alpha});
    pile = 1 - (1 - pile) * (1 - alpha);
  }
  return bands;
}

double softGlowPile(const std::vector<GlowBand>& bands, double d) {
  double clear = 1;
  // Transparencies multiply: two bands of 0.1 over the same point show 1 - 0.9 * 0.9 = 0.19.
  for (const auto& b : bands)
    if (std::abs(d) <= b.reach) clear *= 1 - b.alpha;
  return 1 - clear;
}

SoftGlowItem::SoftGlowItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  connect(this, &SoftGlowItem::changed, this, [this] { update(); });
}

void SoftGlowItem::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  Q_EMIT changed();
}

void SoftGlowItem::setRadius(qreal r) {
  if (r == radius_) return;
  radius_ = r;
  Q_EMIT changed();
}

void SoftGlowItem::setBlur(qreal b) {
  if (b == blur_) return;
  blur_ = b;
  Q_EMIT changed();
}

void SoftGlowItem::setPeakOpacity(qreal o) {
  if (o == peak_) return;
  peak_ = o;
  Q_EMIT changed();
}

void SoftGlowItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  const QPointF centre(width() / 2, height() / 2);
  // The colour's own alpha scales the peak, and each band's alpha then replaces it, so it counts
  // once.
  for (const auto& band : softGlowBands(radius_, blur_, peak_ * color_.alphaF())) {
    if (band.alpha <= 0) continue;
    QColor c = color_;
    c.setAlphaF(static_cast<float>(band.alpha));
    painter->setBrush(c);
    painter->drawEllipse(centre, band.reach, band.reach);
  }
}

}  // namespace wren::ui
