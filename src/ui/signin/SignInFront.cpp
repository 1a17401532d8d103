/*
 * Finds a window, shows and raises it, then checks once on a timer whether it became active,
 * because activation is only a request to the desktop.
 */
#include "SignInFront.h"

#include <QGuiApplication>
#include <QTimer>

namespace wren::ui {

QWindow* SignInFront::mainWindow() {
  const auto windows = QGuiApplication::topLevelWindows();
  // The name is looked for among all windows first, so a hidden "main" wins over another window
  // that is visible.
  for (QWindow* w : windows) {
    if (w->objectName() == QStringLiteral("main")) return w;
  }
  for (QWindow* w : windows) {
    if (w->isVisible() && w->type() != Qt::Popup && w->type() != Qt::ToolTip) return w;
  }
  return nullptr;
}

void SignInFront::raise(QWindow* window, std::function<void(QWindow*)> alert, std::function<bool(QWindow*)> active) {
  if (!window) return;
  // Clears only the minimised bit, so a maximised window comes back maximised.
  if (window->windowStates() & Qt::WindowMinimized) window->setWindowStates(window->windowStates() & ~Qt::WindowMinimized);
  window->show();
  window->raise();
  window->requestActivate();
  if (!alert) alert = [](QWindow* w) { w->alert(0); };
  if (!active) active = [](QWindow* w) { return w->isActive(); };
  QPointer<QWindow> guard(window);
  QTimer::singleShot(settleMs, window, [guard, alert = std::move(alert), active = std::move(active)] {
    if (guard && !active(guard)) alert(guard);
  });
}

void SignInFront::raise() { raise(mainWindow()); }

}  // namespace wren::ui
