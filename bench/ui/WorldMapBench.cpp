// The world map's cost per frame on the scene graph the client picks (see GalleryBench.cpp): every land dot, 100 pins, a selected, pulsing pin and a
// connected route with its travelling dot, beside an empty window's frame in the same run; and the
// gallery's idle CPU with the connect orbs spinning, shown and hidden.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <ctime>
#include <memory>

#include "GalleryRender.h"
#include "core/resources/Resources.h"
#include "ui/root/UiRoot.h"

namespace {

wren::ui::UiRoot& mapRoot() {
  static wren::ui::UiRoot* r = [] {
    return new wren::ui::UiRoot({wren::Resources::directory(), nullptr, std::nullopt});
  }();
  return *r;
}

QByteArray mapWindow(bool withMap) {
  QByteArray qml = "import QtQuick\nimport Wren.Ui\nWindow { width: 1000; height: 500; color: Theme.base\n";
  if (withMap)
    qml +=
        "WorldMapView { anchors.fill: parent; connected: true; selectedId: 'p7'; homeLabel: false\n"
        "  pins: { const out = []; for (let i = 0; i < 100; ++i) out.push({id: 'p' + i, x: (i * 37 % 100) / 100,"
        " y: (i * 53 % 100) / 100, label: 'Place ' + i}); return out }\n"
        "  route: ({homeX: 0.3, homeY: 0.32, serverX: 0.07, serverY: 0.53, phase: 'connected'}) }\n";
  return qml + "}";
}

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// One iteration is one frame: an update is asked for and the time runs until that frame is swapped.
void frames(benchmark::State& state, bool withMap) {
  QQmlEngine engine;
  mapRoot().install(engine);
  QQmlComponent c(&engine);
  c.setData(mapWindow(withMap), QUrl());
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
  if (!window) {
    state.SkipWithError(qPrintable(c.errorString()));
    return;
  }
  int swapped = 0;
  QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { ++swapped; }, Qt::DirectConnection);
  window->show();
  QElapsedTimer warm;
  warm.start();
  while (swapped < 3 && warm.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  for (auto _ : state) {
    const int before = swapped;
    QElapsedTimer t;
    t.start();
    window->update();
    while (swapped == before && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}

void BM_EmptyFrame(benchmark::State& state) { frames(state, false); }
BENCHMARK(BM_EmptyFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

void BM_WorldMapFrame(benchmark::State& state) { frames(state, true); }
BENCHMARK(BM_WorldMapFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(60);

// The share of one core the gallery takes over a second of idling, with its orbs and pill animating.
void idle(benchmark::State& state, bool hidden) {
  wren::ui::GalleryRender gallery(mapRoot());
  if (!gallery.showAndWaitForFirstFrame()) {
    state.SkipWithError("no frame");
    return;
  }
  if (hidden) gallery.window()->hide();
  double share = 0;
  for (auto _ : state) {
    const double cpu = cpuSeconds();
    QElapsedTimer t;
    t.start();
    // A real event loop, which sleeps while there is nothing to do.
    QEventLoop loop;
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    share = (cpuSeconds() - cpu) / (static_cast<double>(t.nsecsElapsed()) / 1e9);
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
  state.counters["cpu_percent"] = share * 100;
}

void BM_GalleryIdleShown(benchmark::State& state) { idle(state, false); }
BENCHMARK(BM_GalleryIdleShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_GalleryIdleHidden(benchmark::State& state) { idle(state, true); }
BENCHMARK(BM_GalleryIdleHidden)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
