#pragma once
// Shared pieces of the UI tests: one composition root per process (over the source tree's resources,
// no settings file, no desktop bus), and scenes that load a QML snippet into a real window drawn by
// the scene graph the client picks on this machine, to be grabbed and probed pixel by pixel.

#include <QColor>
#include <QImage>
#include <QList>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>
#include <QStringList>
#include <memory>

namespace wren::ui {
class UiRoot;
}

namespace wren::ui::test {

/// The process's root; its theme starts at "light" for every scene.
UiRoot& root();

class Scene {
 public:
  /// Loads `body` (QML after the imports of QtQuick and Wren.Ui) as the content of a `width` x
  /// `height` window and shows it; fails the test when the QML does not load.
  Scene(const QString& body, int width = 400, int height = 300);
  ~Scene();

  QQuickWindow& window() { return *window_; }
  QQuickItem* rootItem() { return item_; }
  QQmlEngine& engine() { return *engine_; }
  /// The object of `objectName` inside the scene; fails the test when there is none.
  QObject* find(const char* objectName);
  QQuickItem* item(const char* objectName);
  /// Every shown item of `objectName` (visible, its ancestors too, and wider than nothing), in the
  /// order of the item tree.
  QList<QQuickItem*> shownItems(const char* objectName);

  /// Renders a frame now and returns it (device pixels = logical pixels here).
  QImage grab();
  /// Lets queued events and animations run for about `ms` milliseconds.
  void settle(int ms = 30);
  /// The QML warnings so far (a binding to a token the theme does not hold, a type error, ...); the
  /// scene fails the test with any left when it ends, unless taken here.
  QStringList takeWarnings();

 private:
  std::unique_ptr<QQmlEngine> engine_;
  std::unique_ptr<QQuickWindow> window_;
  QQuickItem* item_ = nullptr;
  QStringList warnings_;
};

/// Whether two colours match channel by channel within `tolerance` (antialiasing, blending).
bool near(QColor a, QColor b, int tolerance = 3);
/// The colour of a token for the given appearance.
QColor token(const char* name, bool dark);
/// `top` drawn at `opacity` over `under`.
QColor blend(QColor top, QColor under, double opacity);

}  // namespace wren::ui::test
