#pragma once
// The turn of a spinner: `angle` (degrees, 0 to 360) goes round once per `period` seconds while
// `running`, stepping at most 30 times a second by what the time since the last step is worth. Every
// frame of a window walks its whole scene, so a spinner stepping at the display's rate would cost twice
// as much for no smoother a look. Stopped, it stands where it is: a spinner that comes back resumes
// there, never from the start. Bind `running` to a MotionGate.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class TurnClock : public QObject {
  Q_OBJECT
  QML_ELEMENT

  /// Seconds per turn; 0 or less stands still.
  Q_PROPERTY(double period READ period WRITE setPeriod NOTIFY changed)
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY changed)
  Q_PROPERTY(double angle READ angle WRITE setAngle NOTIFY angleChanged)
  /// Whether the step timer runs.
  Q_PROPERTY(bool ticking READ ticking NOTIFY changed)

 public:
  /// Milliseconds between two steps.
  static constexpr int stepMs = 34;

  explicit TurnClock(QObject* parent = nullptr);

  /// The rule: `angle` turned on by `seconds` at one turn per `period`, within [0, 360).
  static double advance(double angle, double period, double seconds);

  double period() const { return period_; }
  void setPeriod(double v);
  bool running() const { return running_; }
  void setRunning(bool v);
  double angle() const { return angle_; }
  void setAngle(double v);
  bool ticking() const { return timer_.isActive(); }

 Q_SIGNALS:
  void changed();
  void angleChanged();

 private:
  void update();
  void step();

  double period_ = 1;
  bool running_ = false;
  double angle_ = 0;
  QTimer timer_;
  QElapsedTimer since_;
};

}  // namespace wren::ui
