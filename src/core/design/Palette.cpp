#include "core/design/Palette.h"

#include <array>

namespace wren {
namespace {

// The asset colours are this build's own choice: an accent that reads on both backgrounds, and a
// control fill with its ink that invert between the appearances.
constexpr std::uint32_t kMintLight = 0x14976A, kMintDark = 0x3DD68C;
constexpr std::uint32_t kControlFillLight = 0x192A24, kControlFillDark = 0xF3F5F4;
constexpr std::uint32_t kControlInkLight = 0xF3F5F4, kControlInkDark = 0x0B0C0D;

constexpr std::array kTokens = {
    Palette::Token{"base", 0xECEEE8, 0x0B0C0D},
    Palette::Token{"surface", 0xF5F6F2, 0x151718},
    Palette::Token{"surfaceHi", 0xE0E4DC, 0x1D2021},
    Palette::Token{"hairline", 0xDCE3D8, 0x26292B},
    Palette::Token{"hairlineHi", 0xC4D0C3, 0x363B3D},
    Palette::Token{"text", 0x192A24, 0xF3F5F4},
    Palette::Token{"textDim", 0x53665C, 0xAEB6B3},
    Palette::Token{"textFaint", 0x5B6F61, 0x858F8B},
    Palette::Token{"sidebar", 0xE5E8E1, 0x101213},
    Palette::Token{"amber", 0x9E4807, 0xF59E0B},
    Palette::Token{"rose", 0xBE2443, 0xF43F5E},
    Palette::Token{"mint", kMintLight, kMintDark},
    Palette::Token{"controlFill", kControlFillLight, kControlFillDark},
    Palette::Token{"controlInk", kControlInkLight, kControlInkDark},
    Palette::Token{"sky", 0x0369A1, 0x38BDF8},
    Palette::Token{"slate", 0x475569, 0x94A3B8},
    Palette::Token{"accentFill", kControlFillLight, kControlFillDark},
    Palette::Token{"onAccent", kControlInkLight, kControlInkDark},
    Palette::Token{"orbFill", kControlFillLight, kControlFillDark},
    Palette::Token{"orbInk", kControlInkLight, kControlInkDark},
};

}  // namespace

std::span<const Palette::Token> Palette::tokens() { return kTokens; }

std::optional<Palette::Token> Palette::find(std::string_view name) {
  for (const auto& t : kTokens)
    if (t.name == name) return t;
  return std::nullopt;
}

}  // namespace wren
