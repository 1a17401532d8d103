#pragma once
// A soft glow without a shader: a shape (a stroke of half width `half`, or a disc of radius `half`)
// at opacity `peak`, blurred by a Gaussian of standard deviation `sigma`, built from bands drawn over
// each other, widest first. Each band adds just the opacity that brings the pile to the blurred
// profile's value in its ring, so the glow peaks where the blur peaks (never above `peak`) and fades
// to nothing three deviations outside the shape. The map's pin glow and route glow use it.

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <vector>

namespace wren::ui {

struct GlowBand {
  /// Distance from the centre (line) to the band's outer edge.
  double reach = 0;
  /// The band's own opacity.
  double alpha = 0;
};

/// The blurred shape's opacity at distance `d` from its centre (line), across the shape.
double softGlowProfile(double d, double half, double sigma, double peak);
/// The bands of a glow, widest first; `steps` bands (at least 2). Pure.
std::vector<GlowBand> softGlowBands(double half, double sigma, double peak, int steps = 12);
/// The opacity a pile of `bands` shows at distance `d` (what the eye sees).
double softGlowPile(const std::vector<GlowBand>& bands, double d);

/// A blurred disc centred in the item: `radius` and `blur` (the Gaussian's deviation) in points,
/// `color` at `peakOpacity`. The item should reach `radius + 3 * blur` from its centre.
class SoftGlowItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(SoftGlow)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
  Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY changed)
  Q_PROPERTY(qreal peakOpacity READ peakOpacity WRITE setPeakOpacity NOTIFY changed)

 public:
  explicit SoftGlowItem(QQuickItem* parent = nullptr);

  QColor color() const { return color_; }
  void setColor(const QColor& c);
  qreal radius() const { return radius_; }
  void setRadius(qreal r);
  qreal blur() const { return blur_; }
  void setBlur(qreal b);
  qreal peakOpacity() const { return peak_; }
  void setPeakOpacity(qreal o);

  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void changed();

 private:
  QColor color_ = Qt::green;
  qreal radius_ = 20;
  qreal blur_ = 10;
  qreal peak_ = 0.25;
};

}  // namespace wren::ui
