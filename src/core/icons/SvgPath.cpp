/*
 * Scales and moves an outline into a new one, leaving the source unchanged.
 */
#include "core/icons/SvgPath.h"

namespace wren {

SvgPath SvgPath::transformed(double scale, double dx, double dy) const {
  SvgPath out;
  out.elements.reserve(elements.size());
  for (auto e : elements) {
    for (auto& p : e.p) {
      p.x = p.x * scale + dx;
      p.y = p.y * scale + dy;
    }
    // A close carries no points; zeroing them keeps it equal to one made by close().
    if (e.op == Op::close)
      for (auto& p : e.p) p = {};
    out.elements.push_back(e);
  }
  return out;
}

}  // namespace wren
