#pragma once
// The tray icon: the brand mark in one of four looks (dim when the VPN is off, half solid while it is
// busy, solid when it protects, dim with a solid dot when the app needs the user), the rule that picks
// the look, and its spoken description. A tray host has no template images, so the picture is drawn
// in one colour (the panel's text colour) at the scale asked for; only the alpha carries the look.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/tunnel/TunnelState.h"

class QPainter;

namespace wren::ui {

enum class TrayIconKind { off, busy, on, attention };

/// What the set-up model knows that the icon's rule reads.
struct TraySetupFacts {
  bool isInApplications = true;
  bool isReady = true;
  /// The VPN service's state has not been measured yet.
  bool extensionUnknown = true;
};

namespace TrayIconArt {

/// 20 x 16: the size of every icon in logical pixels.
inline constexpr int width = 20;
inline constexpr int height = 16;
/// Alpha of the dim parts.
inline constexpr double dimAlpha = 0.38;

/// `on` when the tunnel is on, `busy` while it is busy, else `off`; never `attention`.
TrayIconKind kindFor(const TunnelState& state);
/// The tray's rule: `on`, else `busy`, else `attention` when the tunnel failed, the app runs from
/// outside its install place, or the user is signed in while the set-up is not ready and the
/// service's state is known; else `off`.
TrayIconKind kindFor(const TunnelState& state, bool signedIn, const TraySetupFacts& setup);
/// "Wren VPN: off", ... (English; the caller translates).
QString description(TrayIconKind kind);
/// Paints the icon of `kind` into the 20 x 16 box at the painter's origin, in `color`.
void paint(QPainter& painter, TrayIconKind kind, const QColor& color);
/// A new image of the icon at `scale` (20·scale x 16·scale pixels, device pixel ratio `scale`).
QImage image(TrayIconKind kind, double scale, const QColor& color);
/// The icon's colour on a bar of the tray host's theme: near white on a dark bar, near black on a
/// light one (the desktop's colour scheme stands for the bar's).
QColor colorForBar(bool darkBar);

}  // namespace TrayIconArt

/// The tray icon as a QML item, for the gallery and the panel's previews: `kind` 0 off, 1 busy,
/// 2 on, 3 attention; drawn 20 x 16 scaled to the item's size.
class TrayIconItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(TrayIconImage)
  Q_PROPERTY(int kind READ kind WRITE setKind NOTIFY kindChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
  Q_PROPERTY(QString description READ description NOTIFY kindChanged)

 public:
  explicit TrayIconItem(QQuickItem* parent = nullptr);
  int kind() const { return kind_; }
  void setKind(int kind);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  QString description() const;
  void paint(QPainter* painter) override;

 Q_SIGNALS:
  void kindChanged();
  void colorChanged();

 private:
  int kind_ = 0;
  QColor color_ = Qt::black;
};

}  // namespace wren::ui
