/*
 * Parses SVG path data into move, line, curve and close segments and keeps the parsed outlines in
 * a process-wide cache. Reader cuts numbers and flags from the text, parse tracks the current
 * point and the last control point while it adds segments, and addArc replaces elliptical arcs
 * with cubic curves. Bad input ends the parse early and leaves the segments read so far.
 * PhShape::path takes its outline from the cache and fits it to a rectangle.
 */
#include "core/icons/SvgPathText.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <string>
#include <unordered_map>

namespace wren {
namespace {

using Point = SvgPath::Point;

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ','; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The C-locale decimal conversion of a number text already known to be well formed (strtod under the
// "C" locale, whatever locale the process runs in): infinity on overflow, zero or a subnormal value
// on underflow.
double cConversion(std::string_view number) {
  // Created once and kept for the life of the process, so a conversion does not build a locale
  // each time.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
  const std::string copy(number);
  return strtod_l(copy.c_str(), nullptr, c);
}
bool isCommand(char c) {
  switch (c) {
    case 'M': case 'm': case 'L': case 'l': case 'H': case 'h': case 'V': case 'v': case 'C': case 'c':
    case 'S': case 's': case 'Q': case 'q': case 'T': case 't': case 'A': case 'a': case 'Z': case 'z':
      return true;
    default:
      return false;
  }
}

struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  bool atEnd() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }
  void skipSeparators() {
    while (pos < text.size() && isSeparator(text[pos])) ++pos;
  }

  // Reads one number, without needing a separator before the next: "10-5" gives 10 and -5, and
  // "1.5.5" gives 1.5 and .5. On failure pos goes back to where the number should have begun.
  std::optional<double> number() {
    skipSeparators();
    std::size_t start = pos, p = pos;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    std::size_t mantissa = p;
    std::size_t digits = 0;
    while (p < text.size() && isDigit(text[p])) ++p, ++digits;
    if (p < text.size() && text[p] == '.') {
      ++p;
      while (p < text.size() && isDigit(text[p])) ++p, ++digits;
    }
    if (digits == 0) {
      pos = start;
      return std::nullopt;
    }
    // An "e" belongs to the number only when a digit follows, after a sign or not; otherwise it
    // stays in the text for the caller.
    if (p < text.size() && (text[p] == 'e' || text[p] == 'E')) {
      std::size_t e = p + 1;
      if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
      if (e < text.size() && isDigit(text[e])) {
        p = e;
        while (p < text.size() && isDigit(text[p])) ++p;
      }
    }
    pos = p;
    double value = 0;
    // Starts behind the sign, because from_chars does not accept a leading plus; the sign is put
    // back at the end.
    auto [end, ec] = std::from_chars(text.data() + mantissa, text.data() + p, value);
    if (ec == std::errc::result_out_of_range) {
      // Beyond the range of a double, the C conversion decides between infinity and zero by the
      // number's magnitude, which only it judges right: a long fraction can underflow without an
      // exponent, and a long mantissa can overflow despite a negative one.
      value = cConversion(text.substr(mantissa, p - mantissa));
    } else if (ec != std::errc()) {
      pos = start;
      return std::nullopt;
    }
    (void)end;
    return negative ? -value : value;
  }

  // Takes exactly one character, so flags may be written together with what follows: "0110" reads
  // as flag 0, flag 1 and the number 10.
  std::optional<bool> flag() {
    skipSeparators();
    if (pos < text.size() && (text[pos] == '0' || text[pos] == '1')) return text[pos++] == '1';
    return std::nullopt;
  }
};

// Appends an elliptical arc from `from` to `to` as cubic curves. False when the arc cannot be drawn
// because a number in it is not finite; nothing has been added then.
bool addArc(SvgPath& path, Point from, double rx, double ry, double phiDeg, bool large, bool sweep, Point to) {
  for (double v : {from.x, from.y, rx, ry, phiDeg, to.x, to.y})
    if (!std::isfinite(v)) return false;
  // An arc that ends where it starts draws nothing and still counts as a success.
  if (from == to) return true;
  if (rx == 0 || ry == 0) {
    path.lineTo(to);
    return true;
  }
  constexpr double pi = std::numbers::pi;
  double RX = std::abs(rx), RY = std::abs(ry);
  double phi = phiDeg * pi / 180, c = std::cos(phi), s = std::sin(phi);
  double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  // Half the chord, turned into the ellipse's own axes, where the ellipse is upright and its
  // centre is easier to solve for.
  double x1p = c * dx + s * dy, y1p = -s * dx + c * dy;
  double L = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
  // L above 1 means the radii are too small to span the chord, so both grow by its root. From
  // (0,0) to (10,0) with radii 1, L is 25 and the radii become 5.
  if (L > 1) {
    RX *= std::sqrt(L);
    RY *= std::sqrt(L);
  }
  double num = RX * RX * RY * RY - RX * RX * y1p * y1p - RY * RY * x1p * x1p;
  double den = RX * RX * y1p * y1p + RY * RY * x1p * x1p;
  double q = den == 0 ? 0 : num / den;
  // Rounding can push q just below zero when the chord is a full diameter; the negated test also
  // catches a value that is not a number.
  if (!(q >= 0)) q = 0;
  double k0 = std::sqrt(q);
  // Two ellipses pass through both ends; the flags choose the one whose centre lies on the wanted
  // side of the chord.
  if (large == sweep) k0 = -k0;
  double cxp = k0 * RX * y1p / RY, cyp = -k0 * RY * x1p / RX;
  double cx = c * cxp - s * cyp + (from.x + to.x) / 2, cy = s * cxp + c * cyp + (from.y + to.y) / 2;
  double ux = (x1p - cxp) / RX, uy = (y1p - cyp) / RY, vx = (-x1p - cxp) / RX, vy = (-y1p - cyp) / RY;
  double t1 = std::atan2(uy, ux);
  // atan2 gives the signed angle between the start and end directions, at most half a turn; a full
  // turn is then added or taken away when its sign disagrees with sweep.
  double d = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
  if (sweep && d < 0) d += 2 * pi;
  if (!sweep && d > 0) d -= 2 * pi;
  // Finite inputs can still overflow on the way (radii near the largest double); a sweep that is not a
  // number must never become a segment count.
  if (!std::isfinite(d) || !std::isfinite(t1) || !std::isfinite(cx) || !std::isfinite(cy)) return false;
  // One curve per quarter turn at most. The small subtraction stops rounding from splitting an
  // exact quarter in two; a half turn gives 2.
  int n = std::max(1, static_cast<int>(std::ceil(std::abs(d) / (pi / 2) - 1e-9)));
  // The handle length at which a cubic follows an arc of angle e closely, about 0.5523 for a
  // quarter turn. It carries the sign of e, so backward sweeps work too.
  double e = d / n, h = 4.0 / 3.0 * std::tan(e / 4);
  auto P = [&](double t) {
    return Point{cx + RX * std::cos(t) * c - RY * std::sin(t) * s, cy + RX * std::cos(t) * s + RY * std::sin(t) * c};
  };
  // The derivative of P, which gives the tangent direction for the handles.
  auto D = [&](double t) {
    return Point{-RX * std::sin(t) * c - RY * std::cos(t) * s, -RX * std::sin(t) * s + RY * std::cos(t) * c};
  };
  for (int i = 0; i < n; ++i) {
    double a = t1 + i * e, b = a + e;
    Point pa = P(a), da = D(a), db = D(b);
    // The last curve ends on the given point itself, so rounding leaves no gap before the next
    // segment.
    Point end = i == n - 1 ? to : P(b);
    path.cubicTo({pa.x + h * da.x, pa.y + h * da.y}, {end.x - h * db.x, end.y - h * db.y}, end);
  }
  return true;
}

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, SvgPath> paths;
};

Cache& cache() {
  static Cache c;
  return c;
}

}  // namespace

// Reads one command or one repeated set of arguments per round. Each early return hands back the
// path built so far; complete is set to true only when the text ends between segments.
SvgPathText::Result SvgPathText::parse(std::string_view text) {
  Result result;
  SvgPath& path = result.path;
  Reader r{text};
  Point current, start;
  char previous = 0;
  std::optional<Point> cubicControl, quadControl;

  for (;;) {
    r.skipSeparators();
    if (r.atEnd()) {
      result.complete = true;
      return result;
    }
    char command;
    if (isCommand(r.peek())) {
      command = r.peek();
      ++r.pos;
      previous = command;
    } else {
      // Numbers with no command to repeat, at the start or after a close, end the parse.
      if (previous == 0 || previous == 'Z' || previous == 'z') return result;
      // Further pairs after a move are lines: "M0 0 10 0" gives a move to (0,0) and a line to
      // (10,0).
      if (previous == 'M') previous = 'L';
      if (previous == 'm') previous = 'l';
      command = previous;
    }

    bool relative = command >= 'a' && command <= 'z';
    // Copied once per segment, so the control points and the end of a relative curve are all
    // measured from the point where the segment starts.
    Point origin = relative ? current : Point{};
    auto point = [&]() -> std::optional<Point> {
      auto x = r.number();
      if (!x) return std::nullopt;
      auto y = r.number();
      if (!y) return std::nullopt;
      return Point{origin.x + *x, origin.y + *y};
    };

    switch (command) {
      case 'M': case 'm': {
        auto p = point();
        if (!p) return result;
        path.moveTo(*p);
        current = start = *p;
        cubicControl.reset();
        quadControl.reset();
        break;
      }
      case 'L': case 'l': {
        auto p = point();
        if (!p) return result;
        path.lineTo(*p);
        current = *p;
        cubicControl.reset();
        quadControl.reset();
        break;
      }
      case 'H': case 'h': {
        auto x = r.number();
        if (!x) return result;
        current = {relative ? current.x + *x : *x, current.y};
        path.lineTo(current);
        cubicControl.reset();
        quadControl.reset();
        break;
      }
      case 'V': case 'v': {
        auto y = r.number();
        if (!y) return result;
        current = {current.x, relative ? current.y + *y : *y};
        path.lineTo(current);
        cubicControl.reset();
        quadControl.reset();
        break;
      }
      case 'C': case 'c': {
        auto c1 = point();
        if (!c1) return result;
        auto c2 = point();
        if (!c2) return result;
        auto p = point();
        if (!p) return result;
        path.cubicTo(*c1, *c2, *p);
        current = *p;
        cubicControl = *c2;
        quadControl.reset();
        break;
      }
      case 'S': case 's': {
        auto c2 = point();
        if (!c2) return result;
        auto p = point();
        if (!p) return result;
        // Mirrors the previous cubic's second control point in the current point: from (8,4) about
        // (10,0) it becomes (12,-4). Other segments reset that control, and then the current point
        // serves.
        Point c1 = cubicControl ? Point{2 * current.x - cubicControl->x, 2 * current.y - cubicControl->y} : current;
        path.cubicTo(c1, *c2, *p);
        current = *p;
        cubicControl = *c2;
        quadControl.reset();
        break;
      }
      case 'Q': case 'q': {
        auto c = point();
        if (!c) return result;
        auto p = point();
        if (!p) return result;
        path.quadTo(*c, *p);
        current = *p;
        quadControl = *c;
        cubicControl.reset();
        break;
      }
      case 'T': case 't': {
        auto p = point();
        if (!p) return result;
        Point c = quadControl ? Point{2 * current.x - quadControl->x, 2 * current.y - quadControl->y} : current;
        path.quadTo(c, *p);
        current = *p;
        // Remembers the derived control, so that a run of T segments keeps mirroring from one to
        // the next.
        quadControl = c;
        cubicControl.reset();
        break;
      }
      case 'A': case 'a': {
        auto rx = r.number();
        if (!rx) return result;
        auto ry = r.number();
        if (!ry) return result;
        auto rotation = r.number();
        if (!rotation) return result;
        auto large = r.flag();
        if (!large) return result;
        auto sweep = r.flag();
        if (!sweep) return result;
        auto p = point();
        if (!p) return result;
        if (!addArc(path, current, *rx, *ry, *rotation, *large, *sweep, *p)) return result;
        current = *p;
        cubicControl.reset();
        quadControl.reset();
        break;
      }
      default:  // 'Z', 'z'
        path.close();
        // The pen returns to the start of the subpath, and a relative command that follows counts
        // from there.
        current = start;
        cubicControl.reset();
        quadControl.reset();
        break;
    }
  }
}

// The returned reference stays valid after the lock is released: entries are never erased or
// changed, and an unordered_map does not move its elements when it grows. Text that parses only in
// part is cached with the part that was read.
const SvgPath& SvgPathText::path(std::string_view text) {
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  std::string key(text);
  if (auto it = c.paths.find(key); it != c.paths.end()) return it->second;
  // Parsing happens under the lock, so a text is parsed once even when several threads ask for it
  // together.
  return c.paths.emplace(std::move(key), parse(text).path).first->second;
}

std::size_t SvgPathText::cacheSize() {
  auto& c = cache();
  std::lock_guard lock(c.mutex);
  return c.paths.size();
}

SvgPath PhShape::path(double x, double y, double width, double height) const {
  // The factor is 1/256, for the 256-unit icon box. The smaller side decides, so the drawing keeps
  // its proportions: 24 by 32 gives 0.09375. The box starts at (x, y) and is not centred along the
  // longer side.
  double f = std::min(width, height) * 0.00390625;
  return SvgPathText::path(d).transformed(f, x, y);
}

}  // namespace wren
