#pragma once
// A latency grade as QML sees it: the case and the number of signal bars it lights.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class LatencyLook : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  /// The grades in their order.
  enum Grade { Good, Fair, Poor, Unknown };
  Q_ENUM(Grade)

 private:
  Q_PROPERTY(Grade grade READ grade WRITE setGrade NOTIFY changed)
  /// 3 for good, 2 fair, 1 poor, 0 unknown.
  Q_PROPERTY(int bars READ bars NOTIFY changed)

 public:
  explicit LatencyLook(QObject* parent = nullptr) : QObject(parent) {}
  Grade grade() const { return grade_; }
  void setGrade(Grade grade);
  int bars() const;

 Q_SIGNALS:
  void changed();

 private:
  Grade grade_ = Unknown;
};

}  // namespace wren::ui
