#pragma once
// The dotted world map's grid: one dot per grid cell that holds land, in unit coordinates, and the one
// projection every map uses to put a place onto the same unit square.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/geo/Coordinate.h"

namespace wren {

struct WorldDots {
  double latTop = 84;
  double latBottom = -58;
  int cols = 180;
  int rows = 71;
  std::vector<UnitPoint> points;

  /// The grid of the resource geo/world-dots.json, loaded once on first use (thread-safe); the
  /// built-in grid when the resource is missing or does not decode. Read-only afterwards; any thread.
  static const WorldDots& shared();
  /// The built-in grid: the band 84 to -58 degrees, 180 columns, 71 rows, no dots.
  static WorldDots fallback();

  /// Decodes a grid file: {"latTop": number, "latBottom": number, "cols": integer, "rows": [hex
  /// strings, top row first]}; each row string is a hexadecimal number whose bit n marks column n.
  /// Nothing when a key is missing or of the wrong type, and also when the grid could not be drawn:
  /// `cols` not positive, a latitude not finite, or `latTop` not above `latBottom`.
  static std::optional<WorldDots> decode(std::string_view json);
  static std::optional<WorldDots> load(const std::filesystem::path& file);

  /// Width over height of a map drawn over the grid (`cols` over at least 1 row).
  double aspect() const;
  /// Equirectangular projection over the grid's latitude band; the latitude is clamped into the band,
  /// the longitude is neither clamped nor wrapped. Pure.
  UnitPoint project(double latitude, double longitude) const;
};

}  // namespace wren
