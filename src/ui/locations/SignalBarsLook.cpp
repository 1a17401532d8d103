/*
 * Maps a latency to a bar level and a level to its text; a limit itself falls to the weaker side,
 * so 89 ms gives 3, 90 gives 2 and 170 gives 1.
 */
#include "ui/locations/SignalBarsLook.h"

namespace wren::ui {

void SignalBarsLook::setMs(int ms) {
  if (ms == ms_) return;
  ms_ = ms;
  Q_EMIT msChanged();
}

int SignalBarsLook::level(int ms) {
  if (ms < 90) return 3;
  if (ms < 170) return 2;
  return 1;
}

QString SignalBarsLook::label(int level) {
  switch (level) {
    case 3:
      return QStringLiteral("Good signal");
    case 2:
      return QStringLiteral("Fair signal");
    default:
      return QStringLiteral("Weak signal");
  }
}

}  // namespace wren::ui
