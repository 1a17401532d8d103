#pragma once
// The keyboard focus of a window as a user meets it: a control that takes the focus is scrolled into
// view in every scrolling view around it, and while a full-window page covers the window (the
// `fence`) Tab and Shift+Tab walk that page's controls only, wrapping at its ends, and bring a focus
// left behind under the page back onto it.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class FocusKeeper : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  Q_PROPERTY(QQuickItem* fence READ fence WRITE setFence NOTIFY fenceChanged)

 public:
  /// Space kept between a revealed control and its view's edge.
  static constexpr qreal revealMargin = 12;

  explicit FocusKeeper(QObject* parent = nullptr);

  QQuickWindow* window() const { return window_; }
  void setWindow(QQuickWindow* window);
  QQuickItem* fence() const { return fence_; }
  void setFence(QQuickItem* fence);

  /// The scroll position that shows the span [start, end] (content coordinates) in a view of `view`
  /// points now at `position`, whose content starts at `origin` and is `content` long: unchanged
  /// when the span is in view (with `margin` around it); else the least move that shows it, its start
  /// first when it is longer than the view; never past the content's ends.
  static qreal reveal(qreal start, qreal end, qreal view, qreal position, qreal origin, qreal content,
                      qreal margin = revealMargin);

  /// Scrolls every scrolling view around `item` so that it shows.
  static void revealItem(QQuickItem* item);
  /// The control after (or before) `from` in the Tab order that lies inside `fence`, wrapping at the
  /// fence's ends; `from` may lie outside. Null when the fence holds no control.
  static QQuickItem* nextInside(QQuickItem* fence, QQuickItem* from, bool forward);

 Q_SIGNALS:
  void windowChanged();
  void fenceChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void focusMoved();

  QPointer<QQuickWindow> window_;
  QPointer<QQuickItem> fence_;
  QMetaObject::Connection focusWatch_;
};

}  // namespace wren::ui
