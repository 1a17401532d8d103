/*
 * Paints the mark's outline in one colour, asking WrenShape for a path fitted to the current size
 * at each paint.
 */
#include "ui/icons/BrandMarkItem.h"

#include <QPainter>

#include "core/icons/WrenShape.h"
#include "ui/icons/PainterPath.h"

namespace wren::ui {

BrandMarkItem::BrandMarkItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  // Gives the item the design's own size and proportions where the layout sets none.
  setImplicitSize(WrenShape::designWidth, WrenShape::designHeight);
}

void BrandMarkItem::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  Q_EMIT colorChanged();
  update();
}

void BrandMarkItem::paint(QPainter* painter) {
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(color_);
  painter->drawPath(toPainterPath(WrenShape::path(0, 0, width(), height())));
}

}  // namespace wren::ui
