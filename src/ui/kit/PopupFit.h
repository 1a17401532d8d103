#pragma once
// Where a popup or menu opened from a control goes: under the control when it fits there, else above
// it when it fits there, else on the side with more room at the height that side holds (its content
// then scrolls). It always lies inside the window, `margin` points from every edge, and is never
// wider than the window allows.

#include <QObject>
#include <QQuickItem>
#include <QRectF>
#include <QSizeF>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class PopupFit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  /// Below this height a side is too short to hold a useful list: the popup then covers the control.
  static constexpr qreal shortest = 96;

  /// Which edge of the popup lines up with the control's: its start (left), its centre, its end.
  enum Align { Start, Centre, End };
  Q_ENUM(Align)

  using QObject::QObject;

  /// The popup's rectangle in window coordinates. `anchor`: the control in window coordinates;
  /// `preferredX`: where the popup's left edge wants to be; `wanted`: the popup's own size; `gap`:
  /// the space between control and popup.
  Q_INVOKABLE static QRectF place(QRectF anchor, qreal preferredX, QSizeF window, QSizeF wanted,
                                  qreal gap = 4, qreal margin = 8);
  /// Places `popup` (a popup or menu of the Templates, positioned in its parent item) by `place` for
  /// the control `anchor` of its window: its left edge, centre or right edge (`alignment`, an Align)
  /// on the control's, at `wanted` size or less.
  Q_INVOKABLE static void fit(QObject* popup, QQuickItem* anchor, QSizeF wanted, int alignment, qreal gap = 4);
};

}  // namespace wren::ui
