/*
 * Takes the inset off both sides before capping: 800 offered gives 752, 900 gives 760.
 */
#include "ui/kit/WidePage.h"

#include <algorithm>

namespace wren::ui {

qreal WidePage::fit(qreal offered, qreal maxWidth) {
  return std::min(std::max(offered - 2 * inset, qreal(0)), std::max(maxWidth, qreal(0)));
}

}  // namespace wren::ui
