/*
 * Chooses and draws the tray icon. A tunnel state and the set-up facts give a kind, and paint()
 * draws that kind in a 20 x 16 coordinate box. Both image(), for the tray host, and the QML item
 * scale that box and share the same paint(), so the two pictures cannot drift apart.
 */
#include "ui/tray/TrayIconArt.h"

#include <QPainter>
#include <QPainterPath>

#include "core/icons/WrenShape.h"
#include "ui/icons/PainterPath.h"

namespace wren::ui {
namespace TrayIconArt {

TrayIconKind kindFor(const TunnelState& state) {
  if (state.isOn()) return TrayIconKind::on;
  if (state.isBusy()) return TrayIconKind::busy;
  return TrayIconKind::off;
}

TrayIconKind kindFor(const TunnelState& state, bool signedIn, const TraySetupFacts& setup) {
  if (state.isOn()) return TrayIconKind::on;
  if (state.isBusy()) return TrayIconKind::busy;
  // Signed in and installed in place with isReady false, the icon stays off while extensionUnknown
  // is true and turns to attention once it is false.
  if (state.is(TunnelState::Kind::failed) || !setup.isInApplications ||
      (signedIn && !setup.isReady && !setup.extensionUnknown)) {
    return TrayIconKind::attention;
  }
  return TrayIconKind::off;
}

QString description(TrayIconKind kind) {
  switch (kind) {
    case TrayIconKind::off: return QStringLiteral("Wren VPN: off");
    case TrayIconKind::busy: return QStringLiteral("Wren VPN: connecting");
    case TrayIconKind::on: return QStringLiteral("Wren VPN: protected");
    case TrayIconKind::attention: return QStringLiteral("Wren VPN: needs your attention");
  }
  return {};
}

void paint(QPainter& painter, TrayIconKind kind, const QColor& color) {
  // The given colour's own alpha is replaced in both cases, so the kind alone decides how strong
  // the mark looks.
  QColor solid = color;
  solid.setAlphaF(1.0);
  QColor dim = color;
  dim.setAlphaF(dimAlpha);
  const QPainterPath outline = toPainterPath(WrenShape::path(1, 1.5, 18, 13));

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  auto draw = [&](const QColor& c) {
    QPen pen(c, 0.9);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(c);
    painter.drawPath(outline);
  };
  switch (kind) {
    case TrayIconKind::off: draw(dim); break;
    case TrayIconKind::on: draw(solid); break;
    case TrayIconKind::busy:
      // Solid on the left half, dim on the right, split at x = 10.
      painter.save();
      // Each half has its own clip, and the restore drops it so that nothing drawn later is cut
      // off.
      painter.setClipRect(QRectF(10, 0, 10, 16));
      draw(dim);
      painter.restore();
      painter.save();
      painter.setClipRect(QRectF(0, 0, 10, 16));
      draw(solid);
      painter.restore();
      break;
    case TrayIconKind::attention:
      draw(dim);
      // Without a pen the dot keeps its exact size: 13.5 to 19.5 across and 9.5 to 15.5 down,
      // inside the box.
      painter.setPen(Qt::NoPen);
      painter.setBrush(solid);
      painter.drawEllipse(QRectF(13.5, 9.5, 6, 6));
      break;
  }
  painter.restore();
}

QColor colorForBar(bool darkBar) { return darkBar ? QColor(0xf2, 0xf2, 0xf2) : QColor(0x1c, 0x1c, 0x1e); }

QImage image(TrayIconKind kind, double scale, const QColor& color) {
  QImage out(qRound(width * scale), qRound(height * scale), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so it is cleared before the mark is blended in.
  out.fill(Qt::transparent);
  // Set before the painter starts, so paint() still works in 20 x 16 units: at scale 1.25 these
  // fill 25 x 20 pixels.
  out.setDevicePixelRatio(scale);
  QPainter painter(&out);
  paint(painter, kind, color);
  painter.end();
  return out;
}

}  // namespace TrayIconArt

TrayIconItem::TrayIconItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(true);
  setImplicitSize(TrayIconArt::width, TrayIconArt::height);
}

void TrayIconItem::setKind(int kind) {
  // Keeps the later casts to TrayIconKind within its four values: -1 becomes 0 and 7 becomes 3.
  kind = qBound(0, kind, 3);
  if (kind == kind_) return;
  kind_ = kind;
  Q_EMIT kindChanged();
  update();
}

void TrayIconItem::setColor(const QColor& color) {
  if (color == color_) return;
  color_ = color;
  Q_EMIT colorChanged();
  update();
}

QString TrayIconItem::description() const { return TrayIconArt::description(static_cast<TrayIconKind>(kind_)); }

void TrayIconItem::paint(QPainter* painter) {
  // An item of 40 x 32 draws at twice the size; other proportions stretch the mark, as the axes
  // scale apart.
  painter->scale(width() / TrayIconArt::width, height() / TrayIconArt::height);
  TrayIconArt::paint(*painter, static_cast<TrayIconKind>(kind_), color_);
}

}  // namespace wren::ui
