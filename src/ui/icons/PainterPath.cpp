/*
 * Replays each element of a core path, in order, as the matching QPainterPath call. The winding
 * rule is set explicitly because Qt's default is odd-even.
 */
#include "ui/icons/PainterPath.h"

namespace wren::ui {

QPainterPath toPainterPath(const SvgPath& path) {
  QPainterPath out;
  out.setFillRule(Qt::WindingFill);
  for (const auto& e : path.elements) {
    // For curves the control points come first and the end point last, as Qt's calls expect.
    auto p = [&](int i) { return QPointF(e.p[i].x, e.p[i].y); };
    switch (e.op) {
      case SvgPath::Op::move:
        out.moveTo(p(0));
        break;
      case SvgPath::Op::line:
        out.lineTo(p(0));
        break;
      case SvgPath::Op::quad:
        out.quadTo(p(0), p(1));
        break;
      case SvgPath::Op::cubic:
        out.cubicTo(p(0), p(1), p(2));
        break;
      case SvgPath::Op::close:
        out.closeSubpath();
        break;
    }
  }
  return out;
}

}  // namespace wren::ui
