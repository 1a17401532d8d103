/*
 * Turns a JSON grid of hexadecimal rows into land dots on the unit square and projects places onto
 * that same square. shared loads the resource through load and decode once and uses the empty
 * fallback grid when either gives nothing. decode checks the whole header before it computes a
 * dot, so callers get a complete grid or none.
 */
#include "core/geo/WorldDots.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "core/resources/Resources.h"

namespace wren {
namespace {

int hexValue(char ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  // A character that is no hex digit marks no land but still takes up its four columns.
  return 0;
}

}  // namespace

WorldDots WorldDots::fallback() { return WorldDots{}; }

std::optional<WorldDots> WorldDots::decode(std::string_view json) {
  // With exceptions off, malformed text gives a discarded value, which is no object and is refused
  // by the next test.
  auto doc = nlohmann::json::parse(json, nullptr, /*allow_exceptions=*/false);
  if (!doc.is_object()) return std::nullopt;
  auto top = doc.find("latTop"), bottom = doc.find("latBottom"), cols = doc.find("cols"), rows = doc.find("rows");
  if (top == doc.end() || bottom == doc.end() || cols == doc.end() || rows == doc.end()) return std::nullopt;
  if (!top->is_number() || !bottom->is_number() || !cols->is_number_integer() || !rows->is_array())
    return std::nullopt;
  for (const auto& r : *rows)
    if (!r.is_string()) return std::nullopt;

  WorldDots grid;
  grid.latTop = top->get<double>();
  grid.latBottom = bottom->get<double>();
  // A grid that cannot be drawn (no columns, a band that is empty, upside down or not finite) would
  // divide by zero or flip every map; it is refused like an undecodable file.
  std::int64_t columns = cols->is_number_unsigned() && cols->get<std::uint64_t>() > static_cast<std::uint64_t>(INT32_MAX)
                             ? 0
                             : cols->get<std::int64_t>();
  // An unsigned value above the int range was set to 0 above, before a signed read could turn it
  // negative, and is refused here as well.
  if (columns <= 0 || columns > INT32_MAX) return std::nullopt;
  grid.cols = static_cast<int>(columns);
  if (!std::isfinite(grid.latTop) || !std::isfinite(grid.latBottom) || !(grid.latTop > grid.latBottom))
    return std::nullopt;
  if (rows->size() > static_cast<std::size_t>(INT32_MAX)) return std::nullopt;
  grid.rows = static_cast<int>(rows->size());

  // With no rows R is 0, but then the loop that divides by it does not run.
  const double C = grid.cols, R = grid.rows;
  for (std::size_t r = 0; r < rows->size(); ++r) {
    const auto& text = (*rows)[r].get_ref<const std::string&>();
    double y = (static_cast<double>(r) + 0.5) / R;
    std::size_t k = 0;
    // Read from the right, since the last digit holds the lowest four columns: in "12" the 2 sets
    // column 1 and the 1 sets column 4.
    for (auto it = text.rbegin(); it != text.rend(); ++it, ++k) {
      int v = hexValue(*it);
      if (v == 0) continue;
      for (int i = 0; i < 4; ++i) {
        double col = 4.0 * static_cast<double>(k) + i;
        // Rows may be padded to whole digits, so bits at or past cols are dropped; the half puts
        // the dot in the middle of its cell.
        if ((v >> i) & 1 && col < C) grid.points.push_back({(col + 0.5) / C, y});
      }
    }
  }
  return grid;
}

std::optional<WorldDots> WorldDots::load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream buf;
  buf << in.rdbuf();
  return decode(buf.str());
}

const WorldDots& WorldDots::shared() {
  static const WorldDots grid = [] {
    auto path = Resources::path("geo/world-dots.json");
    auto loaded = path.empty() ? std::nullopt : load(path);
    return loaded ? std::move(*loaded) : fallback();
  }();
  return grid;
}

double WorldDots::aspect() const { return static_cast<double>(cols) / std::max(rows, 1); }

// Latitude runs downwards from latTop: in the fallback band, 13 degrees gives (84 - 13) / 142 =
// 0.5. Longitude 190 gives an x above 1.
UnitPoint WorldDots::project(double latitude, double longitude) const {
  double x = (longitude + 180) / 360;
  double lat = latitude;
  if (lat <= latBottom) lat = latBottom;
  if (lat > latTop) lat = latTop;
  return {x, (latTop - lat) / (latTop - latBottom)};
}

}  // namespace wren
