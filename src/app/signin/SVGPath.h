#pragma once
// A small reader of SVG path data, for the account provider's mark: moves, lines, horizontal and
// vertical lines, cubic and smooth cubic curves and close (M L H V C S Z, absolute and relative). It
// reads only what the mark needs; the design kit's icons use their own, fuller reader.
//
// Its quirks are part of what it is: numbers split at a space, a comma, a "-" or a second "."; any
// other character (a tab, a line break, "+", "e") joins the number it follows, so "1e3" is the
// tokens 1, e, 3 and a number joined to a line break stops the path. An unknown command, a number
// that does not read, or an instance cut short stops the path silently, keeping what came before.

#include <string>
#include <string_view>
#include <vector>

namespace wren {

class SVGPath {
 public:
  struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  /// One element of the drawn path, in absolute coordinates.
  struct Element {
    enum class Kind { move, line, cubic, close };
    Kind kind = Kind::move;
    Point to;  ///< the end point (move, line, cubic)
    Point c1;  ///< first control point (cubic)
    Point c2;  ///< second control point (cubic)
    friend bool operator==(const Element&, const Element&) = default;
  };

  explicit SVGPath(std::string data) : data_(std::move(data)) {}
  const std::string& data() const { return data_; }

  /// The path in the data's own coordinates (one unit = one point).
  std::vector<Element> elements() const;

  /// Splits path data into tokens: single letters and number texts.
  static std::vector<std::string> tokenize(std::string_view data);

 private:
  std::string data_;
};

}  // namespace wren
