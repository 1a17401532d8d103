/*
 * Computes the control point of a route's arc and points along the curve; from (0,0) to (1,0) the
 * control point is (0.5, -0.32).
 */
#include "core/geo/MapRoute.h"

#include <cmath>

namespace wren {

UnitPoint MapRoute::control(UnitPoint a, UnitPoint b) {
  const double distance = std::hypot(b.x - a.x, b.y - a.y);
  return {(a.x + b.x) / 2, (a.y + b.y) / 2 - 0.32 * distance};
}

UnitPoint MapRoute::point(UnitPoint p0, UnitPoint p1, UnitPoint p2, double t) {
  const double u = 1 - t;
  return {u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y};
}

}  // namespace wren
