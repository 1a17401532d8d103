#pragma once
// The four-colour G mark of the Google account provider, as four filled paths in a 48 x 48 box,
// drawn in order (later pieces on top).

#include <array>
#include <cstdint>
#include <string_view>

namespace wren {

class GoogleMark {
 public:
  struct Piece {
    std::uint32_t rgb;  ///< 0xRRGGBB, opacity 1
    std::string_view data;
  };
  /// The side of the box the paths are written in.
  static constexpr double box = 48;

  static const std::array<Piece, 4>& pieces();

  /// Where the mark goes in an offered rectangle: a square of the shorter side at its top-leading
  /// corner, drawn at `scale` times the 48-unit paths.
  struct Placement {
    double side;
    double scale;
  };
  static Placement place(double width, double height);
};

}  // namespace wren
