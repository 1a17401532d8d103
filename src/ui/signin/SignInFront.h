#pragma once
// Brings the app's main window to the front for the sign-in flows: shown, raised and asked to take
// the focus. Where the desktop refuses the focus (Wayland without an activation token, an X11 window
// manager that prevents focus stealing) the window asks for the user's attention instead.

#include <QPointer>
#include <QWindow>
#include <functional>

namespace wren::ui {

class SignInFront {
 public:
  /// How long the desktop has to hand the focus over before the window asks for attention.
  static constexpr int settleMs = 250;

  /// The window named "main" (its object name), else the first visible top-level window, else none.
  static QWindow* mainWindow();
  /// Shows `window` (restoring it from minimised), raises it and requests activation; when it is not
  /// active `settleMs` later, calls `alert` (by default `QWindow::alert`, until the window is activated). GUI thread.
  /// `active` tells whether the desktop gave the window the focus (by default `QWindow::isActive`).
  static void raise(QWindow* window, std::function<void(QWindow*)> alert = {},
                    std::function<bool(QWindow*)> active = {});
  /// `raise(mainWindow())`; nothing without a window.
  static void raise();
};

}  // namespace wren::ui
