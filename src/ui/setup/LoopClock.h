#pragma once
// The clock of the looping set-up pictures: `t` is the time within a loop of `period` seconds,
// following the wall clock (so pictures of the same period are in step, and a picture that comes back
// continues where the clock is). It ticks at most 30 times a second, and only while `running` (bind it
// to a MotionGate); with reduced motion it shows `still`, and with a `phase` set it stands at that.

#include <QObject>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace wren::ui {

class LoopClock : public QObject {
  Q_OBJECT
  QML_ELEMENT

  Q_PROPERTY(double period READ period WRITE setPeriod NOTIFY changed)
  Q_PROPERTY(double still READ still WRITE setStill NOTIFY changed)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
  /// The picture can be seen; the clock stops otherwise.
  Q_PROPERTY(bool running READ running WRITE setRunning NOTIFY changed)
  /// A fixed phase to stand at (the gallery, snapshots); negative for none.
  Q_PROPERTY(double phase READ phase WRITE setPhase NOTIFY changed)

  Q_PROPERTY(double t READ t NOTIFY tChanged)
  /// Whether the frame timer runs.
  Q_PROPERTY(bool ticking READ ticking NOTIFY changed)

 public:
  explicit LoopClock(QObject* parent = nullptr);

  double period() const { return period_; }
  void setPeriod(double v);
  double still() const { return still_; }
  void setStill(double v);
  bool reduceMotion() const { return reduceMotion_; }
  void setReduceMotion(bool v);
  bool running() const { return running_; }
  void setRunning(bool v);
  double phase() const { return phase_; }
  void setPhase(double v);

  double t() const { return t_; }
  bool ticking() const { return timer_.isActive(); }

  /// Seconds since the loops' epoch; the wall clock unless a test sets another.
  void setNow(std::function<double()> now);

 Q_SIGNALS:
  void changed();
  void tChanged();

 private:
  void update();
  void tick();

  double period_ = 1;
  double still_ = 0;
  bool reduceMotion_ = false;
  bool running_ = false;
  double phase_ = -1;
  double t_ = 0;
  QTimer timer_;
  std::function<double()> now_;
};

}  // namespace wren::ui
