#pragma once
// A physical spring, given the way designers give it (response and damping fraction), as the three
// numbers of Qt's SpringAnimation.
//
// Qt's SpringAnimation does not solve a spring equation: every 16 ms it takes one step
//     v ← v + (spring·Δ − damping·v) / mass,     x ← x + v·0.016      (Δ = target − x)
// and it caps `damping` at 1. A spring of response R (the period of its undamped swing) and damping
// fraction ζ has, per unit mass, the stiffness (2π/R)² and the damping 4πζ/R; copying those into the
// step (spring = stiffness·h, damping = damping·h, h = 0.016) decays up to 15 % too fast at ζ = 0.42
// and diverges for a spring that settles within a few frames (R = 0.063 gives damping·h = 3.2).
//
// So the mapping matches the step's two roots to the spring's instead: with s₁, s₂ the roots of
// s² + (4πζ/R)·s + (2π/R)² and zᵢ = exp(sᵢ·h) what one frame does to each mode,
//     mass = 1,   damping = 1 − z₁·z₂ = 1 − exp(−4πζh/R),   spring = (1 + z₁·z₂ − (z₁ + z₂)) / h.
// The step's value at every frame then follows the physical spring's modes exactly, `damping` stays
// below 1 for every spring, and the settle time differs from the physical one only by rounding to a
// whole frame (tests/ui check it is within 10 %).

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class SpringMotion : public QObject {
  Q_OBJECT
  QML_ELEMENT

  /// Seconds of one undamped swing; must be positive.
  Q_PROPERTY(qreal response READ response WRITE setResponse NOTIFY changed)
  /// 1 is critically damped, below 1 it bounces.
  Q_PROPERTY(qreal dampingFraction READ dampingFraction WRITE setDampingFraction NOTIFY changed)
  Q_PROPERTY(qreal spring READ spring NOTIFY changed)
  Q_PROPERTY(qreal damping READ damping NOTIFY changed)
  Q_PROPERTY(qreal mass READ mass CONSTANT)

 public:
  /// The length of Qt's spring step.
  static constexpr double frameSeconds = 0.016;

  struct Tuning {
    double spring = 0;
    double damping = 0;
    double mass = 1;
  };
  /// The SpringAnimation numbers of a spring; a response that is not positive gives a spring that
  /// jumps to its target in one step. Pure.
  static Tuning tune(double response, double dampingFraction);

  explicit SpringMotion(QObject* parent = nullptr) : QObject(parent) {}

  qreal response() const { return response_; }
  void setResponse(qreal r);
  qreal dampingFraction() const { return dampingFraction_; }
  void setDampingFraction(qreal z);
  qreal spring() const { return tune(response_, dampingFraction_).spring; }
  qreal damping() const { return tune(response_, dampingFraction_).damping; }
  qreal mass() const { return 1; }

 Q_SIGNALS:
  void changed();

 private:
  qreal response_ = 0.5;
  qreal dampingFraction_ = 1;
};

}  // namespace wren::ui
