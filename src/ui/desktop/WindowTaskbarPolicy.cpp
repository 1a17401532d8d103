/*
 * Puts a mode on the windows that exist at the call; one created later keeps its own flags until
 * the next set().
 */
#include "ui/desktop/WindowTaskbarPolicy.h"

#include <QGuiApplication>
#include <QWindow>

namespace wren::ui {

void WindowTaskbarPolicy::set(Mode mode) {
  mode_ = mode;
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    // Qt's window types share bits, so switching Qt::Tool here would change the type itself.
    if (w->type() == Qt::Popup || w->type() == Qt::ToolTip) continue;
    w->setFlag(Qt::Tool, mode == Mode::accessory);
  }
}

void WindowTaskbarPolicy::activate() {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    if (!w->isVisible()) continue;
    w->raise();
    w->requestActivate();
  }
}

}  // namespace wren::ui
