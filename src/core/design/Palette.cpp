/*
 * Builds the colour table at compile time from the two macro lists: first the tokens with their
 * own values, then the aliases, which copy the values of the token they name. The static
 * assertions tie each `PaletteToken` to the row of the same name, so `get` can index the table
 * directly while `find` searches it by name. The luminance, contrast and blend functions work on
 * plain RGB values and never read the table.
 */
#include "core/design/Palette.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace wren {
namespace {

// Positions in `kOwn`. It leaves the aliases out, so an alias can only name a token with its own
// values, not another alias.
enum class Asset : std::size_t {
#define WREN_PALETTE_ASSET(name, ...) name,
  WREN_PALETTE_TOKENS(WREN_PALETTE_ASSET)
#undef WREN_PALETTE_ASSET
};

constexpr std::array kOwn = {
#define WREN_PALETTE_ROW(name, light, dark) Palette::Token{#name, light, dark},
    WREN_PALETTE_TOKENS(WREN_PALETTE_ROW)
#undef WREN_PALETTE_ROW
};

constexpr Palette::Token alias(std::string_view name, Asset asset) {
  const auto& of = kOwn[static_cast<std::size_t>(asset)];
  return {name, of.light, of.dark};
}

#define WREN_PALETTE_COUNT(...) +1
constexpr std::size_t kAliasCount = 0 WREN_PALETTE_ALIASES(WREN_PALETTE_COUNT);
#undef WREN_PALETTE_COUNT

// The fill order must match `PaletteToken`: own tokens, then aliases in list order.
constexpr std::array kTokens = [] {
  std::array<Palette::Token, kOwn.size() + kAliasCount> all{};
  std::size_t i = 0;
  for (const auto& t : kOwn) all[i++] = t;
#define WREN_PALETTE_ALIAS(name, asset) all[i++] = alias(#name, Asset::asset);
  WREN_PALETTE_ALIASES(WREN_PALETTE_ALIAS)
#undef WREN_PALETTE_ALIAS
  return all;
}();

// PaletteToken indexes the table.
#define WREN_PALETTE_CHECK(token, ...) \
  static_assert(kTokens[static_cast<std::size_t>(PaletteToken::token)].name == #token);
WREN_PALETTE_TOKENS(WREN_PALETTE_CHECK)
WREN_PALETTE_ALIASES(WREN_PALETTE_CHECK)
#undef WREN_PALETTE_CHECK

double channel(int value) {
  const double c = value / 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

std::span<const Palette::Token> Palette::tokens() { return kTokens; }

std::optional<Palette::Token> Palette::find(std::string_view name) {
  for (const auto& t : kTokens)
    if (t.name == name) return t;
  return std::nullopt;
}

double Palette::luminance(std::uint32_t rgb) {
  return 0.2126 * channel(red(rgb)) + 0.7152 * channel(green(rgb)) + 0.0722 * channel(blue(rgb));
}

double Palette::contrast(std::uint32_t a, std::uint32_t b) {
  const double la = luminance(a), lb = luminance(b);
  // The 0.05 terms keep the divisor above zero: white on black gives 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

std::uint32_t Palette::blend(std::uint32_t top, std::uint32_t under, double opacity) {
  // Keeps each mixed channel within 0...255, so that no channel spills into its neighbour when
  // shifted. Halves round up: 255 over 0 at 0.5 is 127.5 and gives 128.
  opacity = std::clamp(opacity, 0.0, 1.0);
  auto mix = [&](int a, int b) {
    return static_cast<std::uint32_t>(std::lround(a * opacity + b * (1 - opacity)));
  };
  return mix(red(top), red(under)) << 16 | mix(green(top), green(under)) << 8 | mix(blue(top), blue(under));
}

}  // namespace wren
