#pragma once
// Where the tray panel opens: by the tray icon when the host said where it was clicked, else by the
// pointer, else in the top right corner of the screen; always wholly inside the screen's free area.

#include <QPoint>
#include <QRect>
#include <QSize>
#include <optional>

namespace wren::ui::TrayPanelPlacement {

/// Space kept between the panel and the icon, and between the panel and the screen's edges.
inline constexpr int gap = 6;

/// The panel's top-left corner. `anchor`: the icon's point or the pointer; `area`: the free area of
/// the screen the anchor is on (the primary screen's without an anchor). A panel larger than the area
/// sits at its top left.
QPoint place(QSize panel, std::optional<QPoint> anchor, QRect area);

/// The anchor to use: the icon's point when the host gave one (not 0, 0) on some screen, else the
/// pointer when it is on some screen, else none. `onScreen` says whether a point lies on a screen.
template <class OnScreen>
std::optional<QPoint> anchor(QPoint icon, std::optional<QPoint> pointer, OnScreen onScreen) {
  if (!icon.isNull() && onScreen(icon)) return icon;
  if (pointer && onScreen(*pointer)) return pointer;
  return std::nullopt;
}

}  // namespace wren::ui::TrayPanelPlacement
