/*
 * Turns SVG path data into move, line, cubic and close elements with absolute coordinates, in two
 * passes. First tokenize cuts the text into letters and candidate numbers, then elements walks the
 * tokens, keeping the command, the current point and the last control point as its state. Bad data
 * raises no error: the walk stops at the first token it can't use and returns the elements built
 * so far.
 */
#include "app/signin/SVGPath.h"

#include <cctype>
#include <charconv>
#include <optional>
#include <utility>

#include "core/text/Unicode.h"

namespace wren {

namespace {

// A whole token as a decimal number: an optional sign, digits, at most one point, at least one
// digit; nothing else (no exponent, no white space).
std::optional<double> number(const std::string& token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
  int digits = 0, points = 0;
  for (std::size_t j = i; j < token.size(); ++j) {
    char c = token[j];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.') {
      if (++points > 1) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (digits == 0) return std::nullopt;
  double v = 0;
  auto body = std::string_view(token).substr(i);
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != body.data() + body.size()) {
    // from_chars wants a digit before the point in some forms ("5."): read it as "5.0".
    std::string padded(body);
    // The extra 0 keeps the value only after a point. A token of digits alone gets here only when
    // out of range, and the longer one is out of range too.
    padded += '0';
    auto [e2, ec2] = std::from_chars(padded.data(), padded.data() + padded.size(), v, std::chars_format::fixed);
    if (ec2 != std::errc() || e2 != padded.data() + padded.size()) return std::nullopt;
  }
  return negative ? -v : v;
}

bool isSingleLetter(const std::string& token) {
  // Needs a token that is not empty; tokenize yields no empty ones.
  std::size_t pos = 0;
  char32_t c = unicode::next(token, pos);
  return pos == token.size() && unicode::isLetterOrMark(c);
}

}  // namespace

std::vector<std::string> SVGPath::tokenize(std::string_view data) {
  std::vector<std::string> tokens;
  std::string pending;
  auto flush = [&] {
    if (!pending.empty()) tokens.push_back(std::exchange(pending, {}));
  };
  std::size_t pos = 0;
  while (pos < data.size()) {
    std::size_t start = pos;
    char32_t c = unicode::next(data, pos);
    std::string_view raw = data.substr(start, pos - start);
    if (unicode::isLetterOrMark(c)) {
      flush();
      tokens.emplace_back(raw);
    } else if (c == ',' || c == ' ') {
      flush();
    } else if (c == '-') {
      // A minus also ends the number before it, so -.15-3.09-.38 gives -.15, -3.09 and -.38.
      flush();
      pending = "-";
    } else if (c == '.') {
      // A second point starts a new number: 1.5.5 gives 1.5 and .5.
      if (pending.find('.') != std::string::npos) {
        flush();
        pending = ".";
      } else {
        pending += '.';
      }
    } else {
      // Characters such as a line break land here too; they stay in the token and make number
      // refuse it.
      pending += raw;
    }
  }
  flush();
  return tokens;
}

std::vector<SVGPath::Element> SVGPath::elements() const {
  using Kind = Element::Kind;
  std::vector<Element> out;
  const auto tokens = tokenize(data_);
  std::string command = "M";
  Point current, start, lastControl;
  bool notCurve = true;

  std::size_t i = 0;
  // Reads `n` numbers from the tokens at `i`; false (and the path stops) when they are not all there.
  auto read = [&](std::size_t n, double* values) {
    if (i + n > tokens.size()) return false;
    for (std::size_t k = 0; k < n; ++k) {
      auto v = number(tokens[i + k]);
      if (!v) return false;
      values[k] = *v;
    }
    i += n;
    return true;
  };

  while (i < tokens.size()) {
    const std::string& token = tokens[i];
    // A letter only selects the command, and the numbers after it run it, again for each further
    // full set. Z takes no numbers, so it acts at once.
    if (isSingleLetter(token)) {
      command = token;
      ++i;
      if (command == "Z" || command == "z") {
        out.push_back({Kind::close, start, {}, {}});
        current = start;
        lastControl = {};
        notCurve = true;
      }
      continue;
    }
    if (command.size() != 1) return out;
    const char letter = command[0];
    const bool relative = letter >= 'a' && letter <= 'z';
    // Fixed before the switch, so all three points of a relative cubic count from where the curve
    // begins: from 24,9.5 an end of 9.21,3.6 is 33.21,13.1.
    const Point base = relative ? current : Point{};
    auto at = [&](double x, double y) { return Point{base.x + x, base.y + y}; };
    double v[6];
    switch (std::toupper(static_cast<unsigned char>(letter))) {
      case 'M':
        if (!read(2, v)) return out;
        current = start = at(v[0], v[1]);
        out.push_back({Kind::move, current, {}, {}});
        // Further pairs after a move are lines: M0 0 5 5 moves to 0,0 and draws to 5,5.
        command = relative ? "l" : "L";
        lastControl = {};
        notCurve = true;
        break;
      case 'L':
        if (!read(2, v)) return out;
        current = at(v[0], v[1]);
        out.push_back({Kind::line, current, {}, {}});
        lastControl = {};
        notCurve = true;
        break;
      case 'H':
        if (!read(1, v)) return out;
        // The at helper would not do here: for an absolute H its base is the origin, and y must
        // stay the current one.
        current = {relative ? current.x + v[0] : v[0], current.y};
        out.push_back({Kind::line, current, {}, {}});
        lastControl = {};
        notCurve = true;
        break;
      case 'V':
        if (!read(1, v)) return out;
        current = {current.x, relative ? current.y + v[0] : v[0]};
        out.push_back({Kind::line, current, {}, {}});
        lastControl = {};
        notCurve = true;
        break;
      case 'C': {
        if (!read(6, v)) return out;
        Point c1 = at(v[0], v[1]), c2 = at(v[2], v[3]), to = at(v[4], v[5]);
        out.push_back({Kind::cubic, to, c1, c2});
        current = to;
        lastControl = c2;
        notCurve = false;
        break;
      }
      case 'S': {
        if (!read(4, v)) return out;
        // Mirrors the last control point through the current point for a smooth join: current
        // 10,10 and control 8,7 give 12,13. With no cubic just before, the current point itself
        // serves.
        Point c1 = notCurve ? current : Point{2 * current.x - lastControl.x, 2 * current.y - lastControl.y};
        Point c2 = at(v[0], v[1]), to = at(v[2], v[3]);
        out.push_back({Kind::cubic, to, c1, c2});
        current = to;
        lastControl = c2;
        notCurve = false;
        break;
      }
      default:
        // A number after Z, or a command this reader does not know (Q, T, A, e, ...).
        return out;
    }
  }
  return out;
}

}  // namespace wren
