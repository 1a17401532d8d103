/*
 * Hands free heap memory back to the system once, after a frame swap and a delay.
 */
#include "ui/render/HeapTrim.h"

#include <QQuickWindow>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace wren::ui {

void HeapTrim::afterFirstFrame(QQuickWindow& window, int delayMs) {
  // Queued because frameSwapped can come from the render thread, while the timer belongs on the
  // window's; single-shot so later frames start no further trims.
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [w = &window, delayMs] { QTimer::singleShot(delayMs, w, [] { now(); }); },
      static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
}

bool HeapTrim::now() {
#if defined(__GLIBC__)
  return malloc_trim(0) != 0;
#else
  return false;
#endif
}

}  // namespace wren::ui
