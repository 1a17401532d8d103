#pragma once
// Places on the globe and on the unit map square.

namespace wren {

/// Latitude and longitude in degrees (north and east positive).
struct Coordinate {
  double lat = 0;
  double lon = 0;
  bool operator==(const Coordinate&) const = default;
};

/// A map position in unit coordinates: x from 0 at longitude -180 to 1 at +180, y from 0 at the map's
/// top latitude to 1 at its bottom.
struct UnitPoint {
  double x = 0;
  double y = 0;
  bool operator==(const UnitPoint&) const = default;
};

}  // namespace wren
