#include "core/format/ByteFormat.h"

#include <charconv>
#include <cmath>
#include <string_view>

namespace wren {
namespace {

// Fixed notation with `decimals` digits after the point, rounded to nearest with ties to even, as a
// C-locale "%.Nf" would print it. Terabytes per second have no upper bound, so the buffer holds the
// largest finite double in full (309 digits).
std::string fixed(double x, int decimals) {
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

std::string withUnit(double x, int decimals, std::string_view unit) {
  std::string out = fixed(x, decimals);
  out += ' ';
  out += unit;
  return out;
}

}  // namespace

std::string formatBytes(std::int64_t n) {
  constexpr std::int64_t kKB = 1024, kMB = kKB * 1024, kGB = kMB * 1024;
  double x;
  std::string_view unit;
  if (n >= kGB) {
    x = static_cast<double>(n) / static_cast<double>(kGB);
    unit = "GB";
  } else if (n >= kMB) {
    x = static_cast<double>(n) / static_cast<double>(kMB);
    unit = "MB";
  } else if (n >= kKB) {
    x = static_cast<double>(n) / static_cast<double>(kKB);
    unit = "KB";
  } else {
    return std::to_string(n) + " B";
  }
  if (x >= 100 || std::round(x) == x) return withUnit(x, 0, unit);
  return withUnit(std::round(x * 10) / 10, 1, unit);
}

std::string formatRate(double r) {
  static constexpr std::string_view kUnits[] = {"KB/s", "MB/s", "GB/s", "TB/s"};
  if (!std::isfinite(r) || r < 0) return "0 KB/s";
  double v = r / 1024;
  if (v < 1) return "0 KB/s";
  for (std::size_t u = 0; u < std::size(kUnits); ++u) {
    if (v < 10) {
      double t = std::round(v * 10) / 10;
      if (t < 10) return withUnit(t, 1, kUnits[u]);
    }
    double c = std::round(v);
    if (c < 1000 || u + 1 == std::size(kUnits)) return withUnit(c, 0, kUnits[u]);
    v /= 1024;
  }
  return "0 KB/s";  // not reached: the last unit always answers
}

std::string formatBytesShort(std::int64_t bytes) {
  if (bytes < 1024 * 1024) return "0 MB";
  return formatBytes(bytes);
}

}  // namespace wren
