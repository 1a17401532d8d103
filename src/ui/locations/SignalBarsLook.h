#pragma once
// How many of the three signal bars a measured latency lights, and what the bars say to assistive
// technology.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class SignalBarsLook : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int ms READ ms WRITE setMs NOTIFY msChanged)
  Q_PROPERTY(int level READ level NOTIFY msChanged)
  /// English; QML looks it up.
  Q_PROPERTY(QString label READ label NOTIFY msChanged)

 public:
  using QObject::QObject;
  int ms() const { return ms_; }
  void setMs(int ms);
  int level() const { return level(ms_); }
  QString label() const { return label(level(ms_)); }

  /// 3 below 90 ms (a zero or negative time included), 2 below 170 ms, else 1.
  static int level(int ms);
  static QString label(int level);

 Q_SIGNALS:
  void msChanged();

 private:
  int ms_ = 0;
};

}  // namespace wren::ui
