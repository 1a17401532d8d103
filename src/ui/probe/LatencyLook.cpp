/*
 * Carries a latency grade to QML and derives its bars from the core's grading.
 */
#include "ui/probe/LatencyLook.h"

#include "core/probe/LatencyGrade.h"

namespace wren::ui {

void LatencyLook::setGrade(Grade grade) {
  if (grade == grade_) return;
  grade_ = grade;
  Q_EMIT changed();
}

// The cast goes by number, so both sets of grades must keep the same order.
int LatencyLook::bars() const { return LatencyGrade(static_cast<LatencyGrade::Value>(grade_)).bars(); }

}  // namespace wren::ui
