/*
 * Finds a country's centre by binary search in a constant table compiled in from a data file.
 */
#include "core/geo/CountryCentroids.h"

#include <algorithm>
#include <string>

#include "core/text/Unicode.h"

namespace wren {
namespace {

constexpr CountryCentroids::Row kRows[] = {
#include "core/geo/CountryCentroidsData.inc"
};

}  // namespace

std::span<const CountryCentroids::Row> CountryCentroids::rows() { return kRows; }

std::optional<Coordinate> CountryCentroids::coordinate(std::string_view code) {
  std::string key = unicode::upper(code);
  // The search relies on rows sorted by upper-case code in byte order; a row out of place could be
  // missed.
  auto it = std::lower_bound(std::begin(kRows), std::end(kRows), key,
                             [](const Row& r, const std::string& k) { return r.code < k; });
  if (it == std::end(kRows) || it->code != key) return std::nullopt;
  return Coordinate{it->lat, it->lon};
}

}  // namespace wren
