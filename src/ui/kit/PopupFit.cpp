/*
 * Computes a popup's rectangle from its anchor and the window, then writes it to the popup's
 * properties. The fit function turns the alignment into a preferred left edge and hands everything
 * to place in scene coordinates; place settles the horizontal span first, then tries the vertical
 * positions in order.
 */
#include "ui/kit/PopupFit.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>

namespace wren::ui {

QRectF PopupFit::place(QRectF anchor, qreal preferredX, QSizeF window, QSizeF wanted, qreal gap, qreal margin) {
  const qreal room = std::max<qreal>(0, window.width() - 2 * margin);
  const qreal width = std::clamp<qreal>(wanted.width(), 0, room);
  // The inner max keeps the upper bound from dropping below the lower one, as std::clamp requires:
  // a window 10 wide with margin 8 would otherwise give 2 against 8.
  const qreal x = std::clamp(preferredX, margin, std::max(margin, window.width() - margin - width));

  const qreal tallest = std::max<qreal>(0, window.height() - 2 * margin);
  const qreal height = std::clamp<qreal>(wanted.height(), 0, tallest);
  const qreal belowTop = anchor.bottom() + gap;
  const qreal below = window.height() - margin - belowTop;
  const qreal above = anchor.top() - gap - margin;
  if (height <= below) return {x, belowTop, width, height};
  if (height <= above) return {x, anchor.top() - gap - height, width, height};
  // Both sides are now shorter than the popup. With 138 free below, 108 above and 200 wanted, it
  // opens below at 138. A popup of 96 or less can't pass this test, so it is never squeezed into a
  // side.
  if (std::max(below, above) >= std::min(height, shortest)) {
    if (below >= above) return {x, belowTop, width, below};
    return {x, margin, width, above};
  }
  // Neither side holds a useful list (a tall control in a short window): over the control, as far
  // down as the window lets it.
  const qreal y = std::clamp(belowTop, margin, window.height() - margin - height);
  return {x, y, width, height};
}

void PopupFit::fit(QObject* popup, QQuickItem* anchor, QSizeF wanted, int alignment, qreal gap) {
  if (popup == nullptr || anchor == nullptr || anchor->window() == nullptr) return;
  auto* parent = popup->property("parent").value<QQuickItem*>();
  if (parent == nullptr) return;
  const QRectF at = anchor->mapRectToScene(QRectF(0, 0, anchor->width(), anchor->height()));
  qreal preferredX = at.left();
  if (alignment == Centre) preferredX = at.center().x() - wanted.width() / 2;
  else if (alignment == End) preferredX = at.right() - wanted.width();
  const QRectF r = place(at, preferredX, anchor->window()->size(), wanted, gap);
  // The popup's x and y count from its parent item, so the scene position has to be mapped back.
  const QPointF topLeft = parent->mapFromScene(r.topLeft());
  popup->setProperty("x", topLeft.x());
  popup->setProperty("y", topLeft.y());
  popup->setProperty("width", r.width());
  popup->setProperty("height", r.height());
}

}  // namespace wren::ui
