#pragma once
// The sizes a window asks for, fitted to the screen it is on: its least and its first size never
// exceed the screen's available area (at a large display scale a 720 x 600-point window would not
// fit on a small screen and could not be shrunk), and the pages inside scroll instead.

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class WindowFit : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;

  /// A side of `wanted` points, no larger than the `available` points of the screen (whole points);
  /// where the screen reports nothing (zero or less), what is wanted.
  Q_INVOKABLE static qreal fit(qreal wanted, qreal available);
  /// As `fit`, leaving `frame` points of the available side to the window manager's frame (a title
  /// bar, borders) so that the framed window still lies on the screen.
  Q_INVOKABLE static qreal fitFramed(qreal wanted, qreal available, qreal frame);
};

}  // namespace wren::ui
