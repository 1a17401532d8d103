/*
 * Wraps child items into rows during Qt's polish step. Changes to the children, the spacing or the
 * width only call polish(), so several of them before a frame lead to one layout run. That run
 * collects the visible children's implicit sizes, lets the pure place function compute positions,
 * and applies them.
 */
#include "ui/layout/FlowLayout.h"

#include <cmath>

namespace wren::ui {

FlowLayout::Placement FlowLayout::place(const std::vector<QSizeF>& sizes, qreal availableWidth, qreal spacing) {
  const qreal available = std::isfinite(availableWidth) && availableWidth > 0 ? availableWidth : 0;
  Placement out;
  out.positions.reserve(sizes.size());
  qreal x = 0, y = 0, rowHeight = 0;
  for (const QSizeF& s : sizes) {
    // An x of 0 marks the start of a row, where wrapping would only add an empty one. With 100
    // available, spacing 8 and three children 40 wide, the second ends at 88 and stays; the third
    // would end at 136 and wraps.
    if (x > 0 && x + s.width() > available) {
      y += rowHeight + spacing;
      x = 0;
      rowHeight = 0;
    }
    out.positions.emplace_back(x, y);
    x += s.width() + spacing;
    rowHeight = std::max(rowHeight, s.height());
  }
  out.size = QSizeF(available, y + rowHeight);
  return out;
}

FlowLayout::FlowLayout(QQuickItem* parent) : QQuickItem(parent) {}

void FlowLayout::setSpacing(qreal s) {
  if (s == spacing_) return;
  spacing_ = s;
  Q_EMIT spacingChanged();
  polish();
}

void FlowLayout::watch(QQuickItem* child) {
  for (auto signal : {&QQuickItem::implicitWidthChanged, &QQuickItem::implicitHeightChanged, &QQuickItem::visibleChanged})
    connect(child, signal, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void FlowLayout::itemChange(ItemChange change, const ItemChangeData& value) {
  if (change == ItemChildAddedChange) {
    watch(value.item);
    polish();
  } else if (change == ItemChildRemovedChange) {
    // Without this, a child moved to another parent would go on scheduling layouts here.
    disconnect(value.item, nullptr, this, nullptr);
    polish();
  }
  QQuickItem::itemChange(change, value);
}

void FlowLayout::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
  QQuickItem::geometryChange(newGeometry, oldGeometry);
  // Only the width decides where rows break. Ignoring height also keeps the implicit height set in
  // updatePolish from scheduling another run.
  if (newGeometry.width() != oldGeometry.width()) polish();
}

void FlowLayout::updatePolish() {
  std::vector<QQuickItem*> shown;
  std::vector<QSizeF> sizes;
  for (QQuickItem* child : childItems()) {
    // A Repeater makes children here but is none itself.
    if (!child->isVisible() || child->inherits("QQuickRepeater")) continue;
    shown.push_back(child);
    sizes.emplace_back(child->implicitWidth(), child->implicitHeight());
  }
  const Placement p = place(sizes, width(), spacing_);
  // Both vectors skip the same children, so index i means the same child in each.
  for (std::size_t i = 0; i < shown.size(); ++i) {
    shown[i]->setPosition(p.positions[i]);
    shown[i]->setSize(sizes[i]);
  }
  setImplicitHeight(p.size.height());
}

}  // namespace wren::ui
