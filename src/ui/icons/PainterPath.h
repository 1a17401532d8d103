#pragma once
// Turns the core's vector outlines into Qt painter paths.

#include <QPainterPath>

#include "core/icons/SvgPath.h"

namespace wren::ui {

/// The same segments as a painter path, filled by the non-zero winding rule.
QPainterPath toPainterPath(const SvgPath& path);

}  // namespace wren::ui
