#pragma once
// Loads the gallery into a window (drawn by the scene graph the root chose), waits for its first frame and
// grabs frames of it, for the gallery program, the tests and the benchmarks.

#include <QImage>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>

namespace wren::ui {

class UiRoot;

class GalleryRender {
 public:
  /// Makes the gallery window on `root`'s objects; nothing is shown yet. `source`: another gallery
  /// page (the sign-in screens' one) in place of the design kit's.
  explicit GalleryRender(UiRoot& root, const QUrl& source = QUrl(QStringLiteral("qrc:/wren/gallery/Gallery.qml")));
  ~GalleryRender();

  /// Shows the window and waits (at most `timeoutMs`) until its first frame is on screen. False when
  /// the QML did not load or no frame came. GUI thread.
  bool showAndWaitForFirstFrame(int timeoutMs = 10000);
  /// Switches the appearance and waits for the frame that shows it. GUI thread.
  bool switchAppearance(bool dark, int timeoutMs = 10000);
  /// The current contents of the window.
  QImage grab();
  /// The errors of the QML load, empty when it loaded.
  QString errors() const { return errors_; }
  /// The QML warnings since the load (a binding to an unknown token, a type error, ...).
  QStringList warnings() const { return warnings_; }
  QQuickWindow* window() { return window_; }

  /// Keeps Mesa's software driver loaded for the life of the process: Mesa unloads it with the last
  /// GL context, after which the leak checker reports the driver's own exit-time allocations as an
  /// "<unknown module>" that no suppression can name. Call before the first GL context; only worth
  /// its memory when the scene graph is OpenGL.
  static void keepGlDriverLoaded();

 private:
  bool waitForFrame(int timeoutMs);
  UiRoot& root_;
  std::unique_ptr<QQmlEngine> engine_;
  QQuickWindow* window_ = nullptr;
  QString errors_;
  QStringList warnings_;
  int frames_ = 0;
};

}  // namespace wren::ui
