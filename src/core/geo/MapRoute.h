#pragma once
// The arc a map draws from the user's place to the server in use: a quadratic curve that bows up
// the map, in whatever coordinates the caller works in (unit points or screen points).

#include <optional>

#include "core/geo/Coordinate.h"

namespace wren {

struct MapRoute {
  enum class Phase { off, connecting, connected };

  UnitPoint home;
  std::optional<UnitPoint> server;
  Phase phase = Phase::off;

  bool operator==(const MapRoute&) const = default;

  /// The control point of the arc from `a` to `b`: their midpoint moved up (towards smaller y) by
  /// 0.32 times their distance. Pure.
  static UnitPoint control(UnitPoint a, UnitPoint b);
  /// The quadratic Bézier curve through p0, p1, p2 at parameter t: (1-t)²·p0 + 2(1-t)t·p1 + t²·p2.
  static UnitPoint point(UnitPoint p0, UnitPoint p1, UnitPoint p2, double t);
};

}  // namespace wren
