#pragma once
// Country flags cut from one atlas image, and the mapping from a place (country text, emoji flag) to
// its two-letter code. Core finds the cell; the UI layer crops and caches the bitmap.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace wren {

class CountryFlagArtwork {
 public:
  /// A cell of the atlas, in pixels, y growing downwards.
  struct Cell {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Cell&) const = default;
  };
  static constexpr int cellWidth = 96, cellHeight = 72, cellsPerRow = 16;

  /// The flag index and the atlas's pixel size, as read from the resources.
  struct Atlas {
    std::unordered_map<std::string, int> index;  ///< lower-case code -> cell number
    int width = 0, height = 0;                   ///< 0 when the image is missing or unreadable
    std::filesystem::path image;
  };

  /// The atlas of the resources flags/CountryFlagIndex.txt and flags/CountryFlagAtlas.png, read once
  /// on first use (thread-safe); the image itself is not decoded here, only its size.
  static const Atlas& shared();
  /// Index text: keys separated by any run of white space; the n-th key names cell n. A repeated key
  /// keeps its first cell.
  static std::unordered_map<std::string, int> parseIndex(std::string_view text);
  /// The pixel size of a PNG file from its header; nothing when it is not a PNG.
  static std::optional<std::pair<int, int>> pngSize(const std::filesystem::path& file);

  /// The cell of `code` (trimmed, lower-cased) in `atlas`: nothing for a code the index does not hold,
  /// when the atlas image is missing, or when the cell does not lie wholly inside the image. Any thread.
  static std::optional<Cell> cell(std::string_view code, const Atlas& atlas);
  static std::optional<Cell> cell(std::string_view code) { return cell(code, shared()); }

  /// The code of a place: the two regional-indicator letters of `flag` when it holds exactly two; else
  /// the trimmed country text when it is two characters long (case kept); else the code of the region
  /// whose English name equals it ignoring letter case; else the trimmed text. Any thread.
  static std::string code(std::string_view country, std::optional<std::string_view> flag);
};

}  // namespace wren
