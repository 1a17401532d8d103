#pragma once
// The brand mark: one closed polygon of straight edges in a 44 x 34.96 design box, fitted into any
// rectangle, centred and undistorted.

#include <span>

#include "core/icons/SvgPath.h"

namespace wren {

struct WrenShape {
  static constexpr double designWidth = 44, designHeight = 34.96;
  /// Width over height of the design box, rounded to four decimals.
  static constexpr double aspect = 1.2586;

  /// The corners of the outline in the design box, origin top-left, y downwards.
  static std::span<const SvgPath::Point> corners();
  /// The outline scaled by the largest factor at which the whole box fits the rectangle and centred
  /// in it: a move to the first corner, lines to the others, a close. Pure; any thread.
  static SvgPath path(double x, double y, double width, double height);
};

}  // namespace wren
