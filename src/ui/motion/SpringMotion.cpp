/*
 * Converts a spring's response and damping fraction into the three numbers of Qt's stepped
 * animation, by matching what one step does to each mode. The setters only store and signal; the
 * getters run tune afresh on each read.
 */
#include "ui/motion/SpringMotion.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace wren::ui {

SpringMotion::Tuning SpringMotion::tune(double response, double dampingFraction) {
  const double h = frameSeconds;
  // The step becomes v = 62.5·Δ, so x moves by 62.5·Δ·0.016 = Δ, and omega never divides by 0.
  if (!(response > 0) || !std::isfinite(response)) return {1 / h, 1, 1};
  const double zeta = std::max(0.0, dampingFraction);
  const double omega = 2 * std::numbers::pi / response;
  // Roots of s² + 2ζω·s + ω²: a conjugate pair below critical damping, two real roots above it.
  const std::complex<double> root = std::sqrt(std::complex<double>(zeta * zeta - 1, 0)) * omega;
  const std::complex<double> z1 = std::exp((-zeta * omega + root) * h);
  const std::complex<double> z2 = std::exp((-zeta * omega - root) * h);
  const double product = (z1 * z2).real();
  const double sum = (z1 + z2).real();
  return {(1 + product - sum) / h, 1 - product, 1};
}

void SpringMotion::setResponse(qreal r) {
  if (r == response_) return;
  response_ = r;
  Q_EMIT changed();
}

void SpringMotion::setDampingFraction(qreal z) {
  if (z == dampingFraction_) return;
  dampingFraction_ = z;
  Q_EMIT changed();
}

}  // namespace wren::ui
