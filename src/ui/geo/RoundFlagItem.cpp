/*
 * Keeps the flag bitmap for the current code and paints it through a circular clip. A new code
 * goes through load(), which fetches the image, announces it and asks for a repaint; a new zoom
 * only repaints the bitmap already held.
 */
#include "ui/geo/RoundFlagItem.h"

#include <QPainter>
#include <QPainterPath>
#include <QQmlEngine>

#include "ui/geo/FlagImages.h"
#include "ui/root/EngineServices.h"

namespace wren::ui {

RoundFlagItem::RoundFlagItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setMipmap(true);
}

void RoundFlagItem::setCountryCode(const QString& code) {
  if (code == code_) return;
  code_ = code;
  // While QML is still creating the item, the code is only stored; componentComplete() then does
  // the first load.
  if (isComponentComplete()) load();
}

void RoundFlagItem::setZoom(qreal zoom) {
  // The negated test also turns away NaN, which a plain zoom <= 0 would let through.
  if (!(zoom > 0) || zoom == zoom_) return;
  zoom_ = zoom;
  Q_EMIT zoomChanged();
  update();
}

void RoundFlagItem::componentComplete() {
  QQuickPaintedItem::componentComplete();
  load();
}

void RoundFlagItem::load() {
  auto* flags = qobject_cast<FlagImages*>(EngineServices::find(qmlEngine(this), "FlagImages"));
  image_ = flags ? flags->image(code_) : QImage();
  // Emitted after image_ is set, because hasFlag shares this signal and is read again on it.
  Q_EMIT countryCodeChanged();
  update();
}

void RoundFlagItem::paint(QPainter* painter) {
  if (image_.isNull()) return;
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setRenderHint(QPainter::SmoothPixmapTransform);
  const QRectF box(0, 0, width(), height());
  QPainterPath circle;
  circle.addEllipse(box);
  painter->setClipPath(circle);
  // Scale to fill: the shorter side of the flag meets the box, the rest is cropped evenly.
  const QSizeF scaled = QSizeF(image_.size()).scaled(box.size() * zoom_, Qt::KeepAspectRatioByExpanding);
  // A 90 by 60 flag in a 40 by 40 box at zoom 1 becomes 60 by 40 and starts at x = -10, so 10
  // units are cropped on each side.
  const QRectF target((box.width() - scaled.width()) / 2, (box.height() - scaled.height()) / 2, scaled.width(),
                      scaled.height());
  painter->drawImage(target, image_);
}

}  // namespace wren::ui
