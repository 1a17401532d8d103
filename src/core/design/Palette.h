#pragma once
// The colour tokens of the light and dark appearance, as 24-bit sRGB values (0xRRGGBB). The UI layer
// turns them into its toolkit's colours and picks a side by the effective appearance at each drawing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The one list of colour tokens, X(name, light, dark): the palette's table below, the UI theme's
// properties and their getters are all made from it, so a token cannot exist in one and not the
// others. The eleven appearance tokens come first, then the five asset colours (our own values: an
// accent that reads as text and under white text on both backgrounds at 4.5:1 or more, and a
// control fill with its ink that invert between the appearances).
#define WREN_PALETTE_TOKENS(X)      \
  X(base, 0xECEEE8, 0x0B0C0D)       \
  X(surface, 0xF5F6F2, 0x151718)    \
  X(surfaceHi, 0xE0E4DC, 0x1D2021)  \
  X(hairline, 0xDCE3D8, 0x26292B)   \
  X(hairlineHi, 0xC4D0C3, 0x363B3D) \
  X(text, 0x192A24, 0xF3F5F4)       \
  X(textDim, 0x53665C, 0xAEB6B3)    \
  X(textFaint, 0x5B6F61, 0x858F8B)  \
  X(sidebar, 0xE5E8E1, 0x101213)    \
  X(amber, 0x9E4807, 0xF59E0B)      \
  X(rose, 0xBE2443, 0xF43F5E)       \
  X(mint, 0x0A6C4A, 0x3DD68C)       \
  X(controlFill, 0x192A24, 0xF3F5F4) \
  X(controlInk, 0xF3F5F4, 0x0B0C0D) \
  X(sky, 0x0369A1, 0x38BDF8)        \
  X(slate, 0x475569, 0x94A3B8)

// Other names of asset colours, X(alias, asset): they share the asset's values.
#define WREN_PALETTE_ALIASES(X) \
  X(accentFill, controlFill)    \
  X(onAccent, controlInk)       \
  X(orbFill, controlFill)       \
  X(orbInk, controlInk)

namespace wren {

/// Every token by name, in the palette's order (the aliases last).
enum class PaletteToken : std::size_t {
#define WREN_PALETTE_ENUM(name, ...) name,
  WREN_PALETTE_TOKENS(WREN_PALETTE_ENUM) WREN_PALETTE_ALIASES(WREN_PALETTE_ENUM)
#undef WREN_PALETTE_ENUM
};

class Palette {
 public:
  struct Token {
    std::string_view name;
    std::uint32_t light = 0;
    std::uint32_t dark = 0;
    /// The value for an appearance: `dark` only when the appearance is the dark one.
    constexpr std::uint32_t resolve(bool isDark) const { return isDark ? dark : light; }
  };

  /// Every token in the order of `PaletteToken`.
  static std::span<const Token> tokens();
  /// The token of `id`.
  static const Token& get(PaletteToken id) { return tokens()[static_cast<std::size_t>(id)]; }
  /// The token of `name`; nothing for a name the palette does not hold.
  static std::optional<Token> find(std::string_view name);

  /// Channels of a 0xRRGGBB value, each 0...255.
  static constexpr int red(std::uint32_t rgb) { return static_cast<int>((rgb >> 16) & 0xFF); }
  static constexpr int green(std::uint32_t rgb) { return static_cast<int>((rgb >> 8) & 0xFF); }
  static constexpr int blue(std::uint32_t rgb) { return static_cast<int>(rgb & 0xFF); }

  /// The relative luminance of a 0xRRGGBB value (sRGB, 0 for black ... 1 for white).
  static double luminance(std::uint32_t rgb);
  /// The contrast ratio of two opaque colours, 1 ... 21 (the order does not matter).
  static double contrast(std::uint32_t a, std::uint32_t b);
  /// `top` drawn at `opacity` (0...1) over `under`, rounded to whole channel values.
  static std::uint32_t blend(std::uint32_t top, std::uint32_t under, double opacity);
};

}  // namespace wren
