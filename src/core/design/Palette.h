#pragma once
// The colour tokens of the light and dark appearance, as 24-bit sRGB values (0xRRGGBB). The UI layer
// turns them into its toolkit's colours and picks a side by the effective appearance at each drawing.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace wren {

class Palette {
 public:
  struct Token {
    std::string_view name;
    std::uint32_t light = 0;
    std::uint32_t dark = 0;
    /// The value for an appearance: `dark` only when the appearance is the dark one.
    constexpr std::uint32_t resolve(bool isDark) const { return isDark ? dark : light; }
  };

  /// Every token in a fixed order: the eleven appearance tokens, the five asset colours, then the
  /// aliases of the asset colours (which share their asset's values).
  static std::span<const Token> tokens();
  /// The token of `name`; nothing for a name the palette does not hold.
  static std::optional<Token> find(std::string_view name);

  /// Channels of a 0xRRGGBB value, each 0...255.
  static constexpr int red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
  static constexpr int green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
  static constexpr int blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }
};

}  // namespace wren
