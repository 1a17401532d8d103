#pragma once
// A vector outline of our own, made of move, line, cubic and quadratic segments and closes, for the
// UI layer to turn into its toolkit's path. Coordinates are in the drawing's own units, y downwards.

#include <vector>

namespace wren {

struct SvgPath {
  struct Point {
    double x = 0, y = 0;
    bool operator==(const Point&) const = default;
  };
  enum class Op { move, line, quad, cubic, close };
  /// One segment: `move` and `line` use p[0]; `quad` p[0] (control) and p[1] (end); `cubic` p[0], p[1]
  /// (controls) and p[2] (end); `close` none.
  struct Element {
    Op op = Op::move;
    Point p[3] = {};
    bool operator==(const Element&) const = default;
  };

  std::vector<Element> elements;

  void moveTo(Point p) { elements.push_back({Op::move, {p}}); }
  void lineTo(Point p) { elements.push_back({Op::line, {p}}); }
  void quadTo(Point c, Point p) { elements.push_back({Op::quad, {c, p}}); }
  void cubicTo(Point c1, Point c2, Point p) { elements.push_back({Op::cubic, {c1, c2, p}}); }
  void close() { elements.push_back({Op::close, {}}); }
  bool empty() const { return elements.empty(); }

  /// Every point scaled by `scale` about the origin, then moved by (dx, dy).
  SvgPath transformed(double scale, double dx, double dy) const;
  bool operator==(const SvgPath&) const = default;
};

}  // namespace wren
