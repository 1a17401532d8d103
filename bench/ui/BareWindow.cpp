// The window bench's baseline: a bare Qt Quick window of the main window's default size, linking Qt
// Quick alone. Prints its scene graph and the time from the start of the process to its first frame,
// then idles until it is killed; the bench measures it from outside.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <cstdio>

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData("import QtQuick\nWindow { width: 720; height: 600; visible: true; color: \"#101214\" }");
  auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().front());
  if (!window) return 1;
  QObject::connect(window, &QQuickWindow::frameSwapped, &app, [&] {
    static bool first = true;
    if (!first) return;
    first = false;
    std::printf("backend %s\nfirst_frame_ms %lld\n", qPrintable(QQuickWindow::sceneGraphBackend()),
                static_cast<long long>(sinceStart.elapsed()));
    std::fflush(stdout);
  }, Qt::QueuedConnection);
  return app.exec();
}
