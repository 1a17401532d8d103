#pragma once
// Whether anyone can see a window: it is shown, not minimised, exposed by the window system (an X
// window unmapped by another client is not) and not wholly covered by other windows. MotionGate
// builds on it, so looping animations stop whenever their window cannot be seen; ScreenGate builds on
// `shown` (covered or not), so a page's timers and watches stop while its window is hidden, minimised
// or unmapped (moved to another virtual desktop).

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace wren::ui {

class WindowWatch : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT
  QML_ELEMENT

  /// The window to watch; null watches nothing (and `seen` is false).
  Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  /// The window can be seen now.
  Q_PROPERTY(bool seen READ seen NOTIFY seenChanged)
  /// The window is on the screen now: shown, not minimised and exposed (wholly covered or not).
  Q_PROPERTY(bool shown READ shown NOTIFY shownChanged)

 public:
  explicit WindowWatch(QObject* parent = nullptr);
  ~WindowWatch() override;

  QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(window_.data()); }
  void setWindow(QQuickWindow* window);
  bool seen() const { return seen_; }
  bool shown() const { return shown_; }

  /// The rule, for a window that exists: shown and not minimised, exposed, not wholly covered.
  static bool visibleTo(QWindow::Visibility visibility, bool exposed, bool covered);
  /// The rule for `shown`: shown and not minimised, exposed.
  static bool onScreen(QWindow::Visibility visibility, bool exposed);

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 Q_SIGNALS:
  void windowChanged();
  void seenChanged();
  void shownChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void update();
  void askForCoverNotices();

  // As a plain window: the window signals its visibility while its own destructor runs.
  QPointer<QWindow> window_;
  QMetaObject::Connection visibility_;
  bool covered_ = false;
  bool seen_ = false;
  bool shown_ = false;
  bool filtering_ = false;
};

}  // namespace wren::ui
