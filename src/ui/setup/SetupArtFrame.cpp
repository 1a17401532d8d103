/*
 * Keeps the numbers of all three pictures for one time; a new t or list recomputes them together,
 * then one changed signal refreshes every binding.
 */
#include "ui/setup/SetupArtFrame.h"

namespace wren::ui {

SetupArtFrame::SetupArtFrame(QObject* parent) : QObject(parent) { compute(); }

void SetupArtFrame::setT(double v) {
  if (t_ == v) return;
  t_ = v;
  compute();
}

void SetupArtFrame::setList(bool v) {
  if (list_ == v) return;
  list_ = v;
  compute();
}

void SetupArtFrame::compute() {
  settings_ = SetupArt::settingsFrame(t_, list_);
  move_ = SetupArt::moveFrame(t_);
  config_ = SetupArt::configFrame(t_);
  Q_EMIT changed();
}

}  // namespace wren::ui
