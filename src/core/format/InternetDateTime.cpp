/*
 * Reads a date-time in one pass from left to right and turns it into a UTC instant. The small
 * readers share a cursor, `pos`, which moves only past text that matched, so each step begins
 * where the last one stopped. The public functions differ only in whether they demand or refuse a
 * fraction.
 */
#include "core/format/InternetDateTime.h"

#include <cstddef>

namespace wren::internetDateTime {
namespace {

enum class Fraction { required, refused };

// Reads exactly `count` ASCII digits at `pos` (a digit of another script is not one here).
bool digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
  if (text.size() < pos + count) return false;
  int value = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const char c = text[pos + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  pos += count;
  out = value;
  return true;
}

bool expect(std::string_view text, std::size_t& pos, char lower, char upper) {
  if (pos >= text.size() || (text[pos] != lower && text[pos] != upper)) return false;
  ++pos;
  return true;
}

std::optional<Time> parse(std::string_view text, Fraction fraction) {
  using namespace std::chrono;
  std::size_t pos = 0;
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (!digits(text, pos, 4, y) || !expect(text, pos, '-', '-') || !digits(text, pos, 2, mo) ||
      !expect(text, pos, '-', '-') || !digits(text, pos, 2, d) || !expect(text, pos, 't', 'T') ||
      !digits(text, pos, 2, h) || !expect(text, pos, ':', ':') || !digits(text, pos, 2, mi) ||
      !expect(text, pos, ':', ':') || !digits(text, pos, 2, s)) {
    return std::nullopt;
  }
  const year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
  // `date.ok()` rejects days such as 30 February, which the conversion to `sys_days` would
  // otherwise carry into March.
  if (!date.ok() || h > 23 || mi > 59 || s > 60) return std::nullopt;

  microseconds part{0};
  const bool hasFraction = pos < text.size() && text[pos] == '.';
  if (hasFraction != (fraction == Fraction::required)) return std::nullopt;
  if (hasFraction) {
    ++pos;
    std::size_t count = 0;
    long long micros = 0;
    for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos, ++count) {
      // Digits after the sixth still move the cursor and the count but add nothing, so a long
      // fraction cannot overflow `micros`.
      if (count < 6) micros = micros * 10 + (text[pos] - '0');
    }
    if (count == 0) return std::nullopt;
    // Scales short fractions up to microseconds: ".25" gives 25 with a count of 2, and four more
    // factors of ten make 250000.
    for (std::size_t i = count; i < 6; ++i) micros *= 10;
    part = microseconds(micros);
  }

  minutes offset{0};
  if (pos < text.size() && (text[pos] == 'Z' || text[pos] == 'z')) {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const bool east = text[pos] == '+';
    ++pos;
    int oh = 0, om = 0;
    if (!digits(text, pos, 2, oh) || !expect(text, pos, ':', ':') || !digits(text, pos, 2, om)) return std::nullopt;
    if (oh > 23 || om > 59) return std::nullopt;
    offset = hours(oh) + minutes(om);
    if (!east) offset = -offset;
  } else {
    return std::nullopt;
  }
  // The whole text must be used up; even a trailing space fails here.
  if (pos != text.size()) return std::nullopt;

  // The offset is subtracted to reach UTC: 16:39:57-08:00 has an offset of -480 minutes, giving
  // 00:39:57 on the next day.
  const auto local = sys_days(date) + hours(h) + minutes(mi) + seconds(s) + part;
  return time_point_cast<microseconds>(local - offset);
}

}  // namespace

std::optional<Time> parseWithFraction(std::string_view text) { return parse(text, Fraction::required); }

std::optional<Time> parseWithoutFraction(std::string_view text) { return parse(text, Fraction::refused); }

std::optional<Time> parseLenient(std::string_view text) {
  // A text can fit only one of the two forms, so the order of the attempts does not change the
  // result.
  if (auto t = parseWithFraction(text)) return t;
  return parseWithoutFraction(text);
}

}  // namespace wren::internetDateTime
