/*
 * Packs each colour into 0xRRGGBB for Palette::contrast and compares two inks on a fill by the
 * resulting ratios.
 */
#include "ui/kit/KitContrast.h"

#include <cstdint>

#include "core/design/Palette.h"

namespace wren::ui {

namespace {

// The mask drops alpha, so a translucent colour is measured as if opaque.
std::uint32_t contrastRgb(const QColor& c) { return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF); }

}  // namespace

double KitContrast::ratio(const QColor& a, const QColor& b) { return Palette::contrast(contrastRgb(a), contrastRgb(b)); }

QColor KitContrast::inkOn(const QColor& fill, const QColor& first, const QColor& second) {
  return ratio(second, fill) > ratio(first, fill) ? second : first;
}

}  // namespace wren::ui
