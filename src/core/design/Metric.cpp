/*
 * Turns a container width into a page width; 836 points and wider give 820.
 */
#include "core/design/Metric.h"

#include <algorithm>

namespace wren::Metric {

double pageWidth(double containerWidth) {
  double t = containerWidth - 16;
  // Negated so that NaN, which fails every comparison, also becomes 0.
  if (!(t >= 0)) t = 0;
  return std::min(820.0, t);
}

}  // namespace wren::Metric
