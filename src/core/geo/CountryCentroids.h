#pragma once
// The geographic centre of each country, for placing the home end of the map's route.

#include <optional>
#include <span>
#include <string_view>

#include "core/geo/Coordinate.h"

namespace wren {

class CountryCentroids {
 public:
  /// The centre of the country `code`, upper-cased (no trimming); nothing for an unknown code. Any thread.
  static std::optional<Coordinate> coordinate(std::string_view code);

  struct Row {
    std::string_view code;
    double lat, lon;
  };
  /// Every row, in order of code.
  static std::span<const Row> rows();
};

}  // namespace wren
