#pragma once
// The start leaves the heap fragmented: loading the QML types, the first layouts and the first frame
// free most of what they took, and glibc keeps those pages (a few MiB, scattered between live blocks).
// `afterFirstFrame` gives them back once, a few seconds after the window first drew, when the start's
// burst has ended.

class QQuickWindow;

namespace wren::ui {

class HeapTrim {
 public:
  /// Trims the heap once, `delayMs` after `window`'s next frame.
  static void afterFirstFrame(QQuickWindow& window, int delayMs = 5000);
  /// Returns the free pages of every heap arena to the system now; whether any were returned.
  static bool now();
};

}  // namespace wren::ui
