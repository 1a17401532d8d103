#include "core/icons/WrenShape.h"

#include <algorithm>

namespace wren {
namespace {

// A stand-in outline (a bold W spanning the whole box) until the brand's own artwork is supplied; any
// replacement must stay one closed polygon inside the same box.
constexpr SvgPath::Point kCorners[] = {
    {0, 0},         {9, 0},         {14.5, 20.5}, {19, 6}, {25, 6}, {29.5, 20.5}, {35, 0}, {44, 0},
    {33.5, 34.96},  {25.5, 34.96},  {22, 23.5},   {18.5, 34.96},   {10.5, 34.96},
};

}  // namespace

std::span<const SvgPath::Point> WrenShape::corners() { return kCorners; }

SvgPath WrenShape::path(double x, double y, double width, double height) {
  double s = std::min(width / designWidth, height / designHeight);
  double ox = x + width / 2 - designWidth / 2 * s, oy = y + height / 2 - designHeight / 2 * s;
  SvgPath p;
  bool first = true;
  for (auto c : kCorners) {
    SvgPath::Point q{ox + c.x * s, oy + c.y * s};
    if (first)
      p.moveTo(q);
    else
      p.lineTo(q);
    first = false;
  }
  p.close();
  return p;
}

}  // namespace wren
