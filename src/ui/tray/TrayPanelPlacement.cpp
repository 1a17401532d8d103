#include "ui/tray/TrayPanelPlacement.h"

#include <algorithm>

namespace wren::ui::TrayPanelPlacement {

QPoint place(QSize panel, std::optional<QPoint> anchor, QRect area) {
  const int minX = area.left() + gap;
  const int minY = area.top() + gap;
  const int maxX = std::max(minX, area.right() + 1 - gap - panel.width());
  const int maxY = std::max(minY, area.bottom() + 1 - gap - panel.height());
  if (!anchor) return {maxX, minY};
  // Centred under the icon on a top panel, over it on a bottom one.
  const bool below = anchor->y() < area.center().y();
  const int x = anchor->x() - panel.width() / 2;
  const int y = below ? anchor->y() + gap : anchor->y() - gap - panel.height();
  return {std::clamp(x, minX, maxX), std::clamp(y, minY, maxY)};
}

}  // namespace wren::ui::TrayPanelPlacement
