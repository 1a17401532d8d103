// The design kit's cost on the scene graph the client picks (WREN_SCENE_GRAPH=software|opengl picks
// one; bench/ui/backends runs both side by side on two cores): the gallery's first frame against an
// empty window's, the resident memory after the first frame, and one appearance switch (token change
// to drawn frame). Each run's label names the scene graph.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <fstream>
#include <unistd.h>

#include "GalleryRender.h"
#include "core/resources/Resources.h"
#include "ui/root/UiRoot.h"
#include "ui/theme/Theme.h"

namespace {

wren::ui::UiRoot& root() {
  static wren::ui::UiRoot* r = [] {
    auto* made = new wren::ui::UiRoot({wren::Resources::directory(), nullptr, std::nullopt});
    if (made->sceneGraph() != wren::ui::SceneGraphChoice::Backend::Software) wren::ui::GalleryRender::keepGlDriverLoaded();
    return made;
  }();
  return *r;
}

const char* backendName() {
  return root().sceneGraph() == wren::ui::SceneGraphChoice::Backend::Software ? "software" : "opengl";
}

double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

bool waitForFrame(QQuickWindow& /*window*/, int& frames) {
  const int before = frames;
  QElapsedTimer t;
  t.start();
  while (frames == before && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  return frames > before;
}

// The baseline: a window of the module with nothing but the page background.
void BM_EmptyWindowFirstFrame(benchmark::State& state) {
  state.SetLabel(backendName());
  bool first = true;
  for (auto _ : state) {
    QQmlEngine engine;
    root().install(engine);
    QQmlComponent c(&engine);
    c.setData("import QtQuick\nimport Wren.Ui\nWindow { width: 1280; height: 980; color: Theme.base }", QUrl());
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(c.create()));
    int frames = 0;
    QObject::connect(window.get(), &QQuickWindow::frameSwapped, window.get(), [&] { ++frames; }, Qt::DirectConnection);
    window->show();
    if (!waitForFrame(*window, frames)) state.SkipWithError("no frame");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    // Resident memory with one window up, after its first frame (run this benchmark alone, in a
    // fresh process, for the empty window's idle figure).
    if (first) state.counters["rss_MiB"] = residentMiB();
    first = false;
  }
}
BENCHMARK(BM_EmptyWindowFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_GalleryFirstFrame(benchmark::State& state) {
  state.SetLabel(backendName());
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    wren::ui::GalleryRender gallery(root());
    if (!gallery.showAndWaitForFirstFrame()) state.SkipWithError("no frame");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
    state.counters["rss_MiB"] = residentMiB();
  }
}
BENCHMARK(BM_GalleryFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AppearanceSwitch(benchmark::State& state) {
  wren::ui::GalleryRender gallery(root());
  if (!gallery.showAndWaitForFirstFrame()) state.SkipWithError("no frame");
  bool dark = false;
  for (auto _ : state) {
    dark = !dark;
    QElapsedTimer t;
    t.start();
    if (!gallery.switchAppearance(dark)) state.SkipWithError("no frame");
    state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_AppearanceSwitch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
