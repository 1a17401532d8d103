/*
 * Resolves an icon name to its table entry once, when the name is set, and paints from that
 * entry's path texts. paint() stacks up to two layers in the same centred square, each with its
 * own colour.
 */
#include "ui/icons/PhIconItem.h"

#include <QPainter>

#include "core/icons/Ph.h"
#include "core/icons/SvgPathText.h"
#include "ui/icons/PainterPath.h"

namespace wren::ui {
namespace {

// Both "TAB_HOME" and "tabHome" become "tabhome", which lets one comparison accept either
// spelling.
QString normalised(QString name) { return name.remove(QLatin1Char('_')).toLower(); }

}  // namespace

PhIconItem::PhIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(24, 24);
}

const Ph* PhIconItem::find(const QString& name) {
  const QString wanted = normalised(name);
  // Also catches a name made only of underscores.
  if (wanted.isEmpty()) return nullptr;
  for (const Ph* ph : Ph::all())
    if (normalised(QString::fromLatin1(ph->name.data(), static_cast<qsizetype>(ph->name.size()))) == wanted) return ph;
  return nullptr;
}

void PhIconItem::setIcon(const QString& icon) {
  if (icon == icon_) return;
  icon_ = icon;
  // Set before the signal, since known shares it and reads ph_. An unknown name leaves null, and
  // the item then draws nothing.
  ph_ = find(icon);
  Q_EMIT iconChanged();
  update();
}

void PhIconItem::setColor(const QColor& c) {
  if (c == color_) return;
  color_ = c;
  Q_EMIT colorChanged();
  update();
}

void PhIconItem::setSoft(const QColor& c) {
  if (c == soft_) return;
  soft_ = c;
  Q_EMIT softChanged();
  update();
}

void PhIconItem::setFilled(bool on) {
  if (on == filled_) return;
  filled_ = on;
  Q_EMIT filledChanged();
  update();
}

void PhIconItem::paint(QPainter* painter) {
  if (!ph_) return;
  const double side = std::min(width(), height());
  // An item of 30 by 20 gets a side of 20 at x = 5, y = 0.
  const double x = (width() - side) / 2, y = (height() - side) / 2;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  auto layer = [&](std::string_view d, const QColor& colour) {
    // The soft colour is invalid until someone sets it, which is how that layer stays off by
    // default.
    if (d.empty() || !colour.isValid()) return;
    painter->setBrush(colour);
    painter->drawPath(toPainterPath(PhShape{d}.path(x, y, side, side)));
  };
  // The soft layer goes first so that the line or fill lies over it.
  layer(ph_->soft, soft_);
  layer(filled_ ? ph_->fill : ph_->line, color_);
}

}  // namespace wren::ui
