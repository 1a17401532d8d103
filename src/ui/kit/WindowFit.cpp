#include "ui/kit/WindowFit.h"

#include <algorithm>
#include <cmath>

namespace wren::ui {

qreal WindowFit::fit(qreal wanted, qreal available) {
  return available > 0 ? std::min(wanted, std::floor(available)) : wanted;
}

}  // namespace wren::ui
