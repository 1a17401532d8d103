/*
 * Combines Qt's visibility and exposure of one window with the X server's cover notices into two
 * flags, shown and seen. Qt events and signals lead to update, which works both flags out again;
 * the native filter records covering first and then calls it. Without an X11 connection no native
 * filter is installed and covered_ stays false.
 */
#include "ui/motion/WindowWatch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPlatformSurfaceEvent>
#include <cstdlib>
#include <xcb/xcb.h>

namespace wren::ui {
namespace {

// Null when there is no application object or the platform is not X11; callers then do without
// cover notices.
xcb_connection_t* x11Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

WindowWatch::WindowWatch(QObject* parent) : QObject(parent) {}

WindowWatch::~WindowWatch() {
  if (filtering_ && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool WindowWatch::visibleTo(QWindow::Visibility visibility, bool exposed, bool covered) {
  return onScreen(visibility, exposed) && !covered;
}

bool WindowWatch::onScreen(QWindow::Visibility visibility, bool exposed) {
  return visibility != QWindow::Hidden && visibility != QWindow::Minimized && exposed;
}

void WindowWatch::setWindow(QQuickWindow* window) {
  if (window == window_.data()) return;
  if (window_) {
    window_->removeEventFilter(this);
    QObject::disconnect(visibility_);
  }
  window_ = window;
  // Covering was reported for the previous window and says nothing about the new one.
  covered_ = false;
  if (window_) {
    window_->installEventFilter(this);
    visibility_ = connect(window_, &QWindow::visibilityChanged, this, &WindowWatch::update);
    // The native filter goes in once and stays until the destructor, whichever windows are set in
    // between.
    if (!filtering_ && x11Connection()) {
      QCoreApplication::instance()->installNativeEventFilter(this);
      filtering_ = true;
    }
    // A window without a platform handle is asked for later, when its SurfaceCreated event reaches
    // eventFilter.
    if (window_->handle()) askForCoverNotices();
  }
  Q_EMIT windowChanged();
  update();
}

void WindowWatch::update() {
  const bool shown = window_ && onScreen(window_->visibility(), window_->isExposed());
  const bool seen = shown && !covered_;
  const bool shownChanged = shown != shown_;
  const bool seenChanged = seen != seen_;
  shown_ = shown;
  seen_ = seen;
  // Both flags are stored before either signal goes out, so a handler reads a matching pair. The
  // locals hide the signals of the same name, hence this->.
  if (shownChanged) Q_EMIT this->shownChanged();
  if (seenChanged) Q_EMIT this->seenChanged();
}

bool WindowWatch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.data()) {
    switch (event->type()) {
      case QEvent::PlatformSurface:
        // Each new native surface has its own event mask, so the request is repeated for it.
        if (static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated)
          askForCoverNotices();
        break;
      case QEvent::Expose:
      case QEvent::Show:
      case QEvent::Hide:
        // The window's own handler updates its exposed state first.
        QMetaObject::invokeMethod(this, &WindowWatch::update, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return QObject::eventFilter(watched, event);
}

// An X server tells a window that is wholly covered only when the window asks for visibility
// notices; the toolkit does not ask, so the watch adds the bit to the window's event mask.
void WindowWatch::askForCoverNotices() {
  xcb_connection_t* c = x11Connection();
  if (!c || !window_) return;
  const auto id = static_cast<xcb_window_t>(window_->winId());
  xcb_get_window_attributes_reply_t* attributes =
      xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
  if (!attributes) return;
  // Setting the event mask replaces this client's whole selection, so the bits already chosen are
  // read back and kept.
  const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_VISIBILITY_CHANGE;
  free(attributes);
  xcb_change_window_attributes(c, id, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c);
}

bool WindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
  if (!window_ || eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  // The top bit of response_type only marks events sent by another client, so it is masked off
  // before comparing.
  if ((event->response_type & 0x7F) != XCB_VISIBILITY_NOTIFY) return false;
  const auto* notice = static_cast<const xcb_visibility_notify_event_t*>(message);
  // The handle is tested first because winId would create a native window that does not exist yet.
  if (!window_->handle() || notice->window != static_cast<xcb_window_t>(window_->winId())) return false;
  covered_ = notice->state == XCB_VISIBILITY_FULLY_OBSCURED;
  update();
  // False lets the event go on to Qt and to other filters.
  return false;
}

}  // namespace wren::ui
