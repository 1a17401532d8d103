/*
 * Converts between UTC seconds and fixed-width text one field at a time, without streams or locale
 * facilities. Parsing checks the shape first, then the clock ranges, then the calendar, and takes
 * the zone offset off last. Formatting splits the instant into a day and a time of day. Both
 * directions apply the same year test.
 */
#include "core/records/Iso8601.h"

namespace wren::iso8601 {

namespace {

// Writes the result after all n characters have proved to be digits, so signs and spaces fail and
// a failed call leaves out untouched. Callers ask for at most four digits, which an int holds
// easily.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
  if (at + n > s.size()) return false;
  int v = 0;
  for (std::size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  out = v;
  return true;
}

// The years the text form holds: four digits. Parsing and formatting keep to the same range, so
// every parsed instant formats again.
constexpr int kFirstYear = 0;
constexpr int kLastYear = 9999;

bool writable(std::chrono::year y) { return static_cast<int>(y) >= kFirstYear && static_cast<int>(y) <= kLastYear; }

// Fills from the right over a row of zeros: 7 at width 2 gives "07". The value must be
// non-negative and fit the width, since higher digits are dropped.
void put(std::string& out, int value, int width) {
  std::string d(static_cast<std::size_t>(width), '0');
  for (int i = width - 1; i >= 0; --i, value /= 10) d[static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
  out += d;
}

}  // namespace

std::string format(std::chrono::sys_seconds secs) {
  using namespace std::chrono;
  // Rounding down, not toward zero, keeps the time of day non-negative before 1970: second -1
  // falls on 1969-12-31 with 86399 seconds left, 23:59:59.
  auto day = floor<days>(secs);
  year_month_day ymd{day};
  hh_mm_ss hms{secs - day};
  if (!writable(ymd.year())) return {};
  int y = static_cast<int>(ymd.year());
  std::string out;
  out.reserve(20);
  put(out, y, 4);
  out += '-';
  put(out, static_cast<int>(static_cast<unsigned>(ymd.month())), 2);
  out += '-';
  put(out, static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
  out += 'T';
  put(out, static_cast<int>(hms.hours().count()), 2);
  out += ':';
  put(out, static_cast<int>(hms.minutes().count()), 2);
  out += ':';
  put(out, static_cast<int>(hms.seconds().count()), 2);
  out += 'Z';
  return out;
}

std::optional<std::chrono::sys_seconds> parse(std::string_view s) {
  using namespace std::chrono;
  int y, mo, d, h, mi, se;
  // Nineteen characters of date and time plus "Z" is the shortest form; this check makes the fixed
  // indexes and the substr below valid.
  if (s.size() < 20) return std::nullopt;
  if (!digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) || s[7] != '-' || !digits(s, 8, 2, d) ||
      s[10] != 'T' || !digits(s, 11, 2, h) || s[13] != ':' || !digits(s, 14, 2, mi) || s[16] != ':' ||
      !digits(s, 17, 2, se)) {
    return std::nullopt;
  }
  // Upper bounds are enough, because digits cannot produce a negative number.
  if (h > 23 || mi > 59 || se > 59) return std::nullopt;
  year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!ymd.ok()) return std::nullopt;
  int offsetMinutes = 0;
  std::string_view zone = s.substr(19);
  if (zone == "Z") {
    offsetMinutes = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int oh, om;
    if (!digits(zone, 1, 2, oh) || !digits(zone, 4, 2, om) || oh > 23 || om > 59) return std::nullopt;
    // "-05:30" gives -(5 * 60 + 30) = -330.
    offsetMinutes = (zone[0] == '+' ? 1 : -1) * (oh * 60 + om);
  } else {
    return std::nullopt;
  }
  sys_seconds local = sys_days{ymd} + hours{h} + minutes{mi} + seconds{se};
  // A positive offset means local time runs ahead of UTC, hence the subtraction: 02:00 at +02:00
  // is 00:00Z.
  sys_seconds instant = local - minutes{offsetMinutes};
  // An offset can carry the instant out of the years the text form holds ("0000-01-01T00:30:00+01:00").
  if (!writable(year_month_day{floor<days>(instant)}.year())) return std::nullopt;
  return instant;
}

}  // namespace wren::iso8601
