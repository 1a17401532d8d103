// The UI suite runs inside one QGuiApplication on the display that tests/support/with-display-session
// provides.
#include <gtest/gtest.h>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include "GalleryRender.h"
#include "ui/render/SceneGraphChoice.h"

int main(int argc, char** argv) {
  wren::ui::GalleryRender::keepGlDriverLoaded();
  QGuiApplication app(argc, argv);
  // The scene graph the client picks on this machine, for every window of whichever suites run (a
  // suite run alone may make its first window before anything asks for the composition root).
  wren::ui::SceneGraphChoice::apply();
  ::testing::InitGoogleTest(&argc, argv);
  const int status = RUN_ALL_TESTS();
  // Items a scene let go of (a page's rows made afresh, a delegate removed) wait for the event loop to
  // delete them, as children of the application: they go while it still stands, since a text item's
  // teardown still asks the font database, which leaves with the application.
  // A deletion can post further ones (a window's scene graph lets its textures go after it).
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  const QObjectList children = app.children();
  for (const QPointer<QObject>& child : QList<QPointer<QObject>>(children.begin(), children.end())) {
    if (qobject_cast<QQuickItem*>(child) || qobject_cast<QQuickWindow*>(child)) delete child.data();
  }
  return status;
}
