/*
 * Caps a wanted side at the whole points left on the screen: 720 wanted, 700.5 available and a
 * frame of 30 give 670.
 */
#include "ui/kit/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace wren::ui {

qreal WindowFit::fit(qreal wanted, qreal available) {
  return available > 0 ? std::min(wanted, std::floor(available)) : wanted;
}

qreal WindowFit::fitFramed(qreal wanted, qreal available, qreal frame) {
  // The minimum of 1 keeps an oversized frame from reading as an unreported screen in fit.
  return available > 0 ? fit(wanted, std::max<qreal>(available - std::max<qreal>(frame, 0), 1)) : wanted;
}

}  // namespace wren::ui
