#pragma once
// Where a server location goes on the map: its own coordinates when it has usable ones, else a
// built-in coordinate of its city, else one of its country.

#include <optional>
#include <string_view>

#include "core/geo/Coordinate.h"

namespace wren {

class ServerGeo {
 public:
  /// The location's own coordinates when both are given and not both zero; else the city (folded for
  /// case and accents, not trimmed) from the built-in city table; else the country, given as a
  /// two-letter code in any case or as an English name ("United States of America", "usa", "uk"),
  /// from the built-in country table; else nothing. Tables built once; any thread.
  static std::optional<Coordinate> coordinate(std::string_view city, std::string_view country,
                                              std::optional<double> latitude, std::optional<double> longitude);
};

}  // namespace wren
