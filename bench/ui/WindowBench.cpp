// The application's own cost, measured on its real main window over both simulators (the end-to-end
// tests' rig): the first frame from the start of the process, signed out and signed in; the resident
// memory after idling with the window shown and with it hidden; and the CPU it takes while hidden
// (every loop stopped). The application runs once per process, so bench/ui/window runs this program
// once per figure inside one display session and network namespace, where the sign-in is kept between
// runs. The baseline is an empty Qt Quick window of the main window's size, measured the same way in
// the same session (its first frame from the start of its process, its memory and CPU after idling).
//   wren_bench_window sign-in             signs in as a newcomer and quits
//   wren_bench_window first-frame         prints "first_frame_ms <ms> signed_in <0|1>"
//   wren_bench_window idle                prints "shown_rss_mib", "hidden_rss_mib", "hidden_cpu_pct"
//   wren_bench_window empty-first-frame   the same figures for the empty window
//   wren_bench_window empty-idle
// Option: --idle-seconds <s> (default 60), how long each idle figure waits in real time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "e2e/EndToEndRig.h"
#include "GalleryRender.h"

namespace {

using namespace wren::ui;

double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double cpuSeconds() {
  rusage use{};
  getrusage(RUSAGE_SELF, &use);
  return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

// Lets the event loop run for `seconds` of real time.
void idle(double seconds) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < static_cast<qint64>(seconds * 1000)) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
  }
}

// Waits up to a minute for the window's first frame; false when none came.
bool waitForFirstFrame(QQuickWindow& window) {
  auto frames = std::make_shared<int>(0);
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [frames] { ++*frames; });
  QElapsedTimer limit;
  limit.start();
  while (*frames == 0 && limit.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return *frames > 0;
}

// Resident memory after `seconds` with the window shown, then, hidden, the memory and the CPU the
// process took over another `seconds`.
void idleFigures(QQuickWindow& window, double seconds, const char* suffix) {
  idle(seconds);
  std::printf("shown_rss_mib %.1f%s\n", residentMiB(), suffix);
  window.hide();
  idle(2);  // the hide settles
  const double before = cpuSeconds();
  idle(seconds);
  const double used = cpuSeconds() - before;
  std::printf("hidden_rss_mib %.1f\nhidden_cpu_pct %.2f\n", residentMiB(), 100.0 * used / seconds);
}

// The baseline: an empty Qt Quick window of the main window's default size.
int runEmpty(const std::string& mode, double seconds, const QElapsedTimer& sinceStart) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nWindow { width: 720; height: 600; color: \"#101214\" }", QUrl());
  std::unique_ptr<QQuickWindow> window(qobject_cast<QQuickWindow*>(component.create()));
  if (!window) {
    std::fprintf(stderr, "no window: %s\n", qPrintable(component.errorString()));
    return 1;
  }
  window->show();
  if (!waitForFirstFrame(*window)) {
    std::fprintf(stderr, "no frame\n");
    return 1;
  }
  if (mode == "empty-first-frame") {
    std::printf("first_frame_ms %lld\n", static_cast<long long>(sinceStart.elapsed()));
    return 0;
  }
  idleFigures(*window, seconds, "");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  GalleryRender::keepGlDriverLoaded();
  QGuiApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  std::string mode;
  double seconds = 60.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--idle-seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg.rfind("--idle-seconds=", 0) == 0) {
      seconds = std::atof(arg.c_str() + std::strlen("--idle-seconds="));
    } else if (mode.empty()) {
      mode = arg;
    }
  }
  const bool known = mode == "sign-in" || mode == "first-frame" || mode == "idle" || mode == "empty-first-frame" ||
                     mode == "empty-idle";
  if (!known || !(seconds > 0)) {
    std::fprintf(stderr,
                 "usage: wren_bench_window sign-in | first-frame | idle | empty-first-frame | empty-idle "
                 "[--idle-seconds <s>]\n");
    return 2;
  }
  if (mode.rfind("empty-", 0) == 0) {
    const int status = runEmpty(mode, seconds, sinceStart);
    std::fflush(stdout);
    return status;
  }

  e2e::Peers peers;
  int failed = 0;
  Application::Options options = e2e::demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    if (mode == "sign-in") {
      e2e::signInAsNewcomer(window, adapter);
      if (::testing::Test::HasFatalFailure() || !adapter.signedIn()) failed = 1;
      QCoreApplication::quit();
      return;
    }
    // The first frame of this process's main window (the window is shown before `ready` runs).
    const qint64 waitedFrom = sinceStart.elapsed();
    if (!waitForFirstFrame(window)) {
      std::fprintf(stderr, "no frame\n");
      failed = 1;
      QCoreApplication::quit();
      return;
    }
    if (mode == "first-frame") {
      std::printf("first_frame_ms %lld signed_in %d (ready at %lld ms)\n", static_cast<long long>(sinceStart.elapsed()),
                  adapter.signedIn() ? 1 : 0, static_cast<long long>(waitedFrom));
      QCoreApplication::quit();
      return;
    }
    idleFigures(window, seconds, adapter.signedIn() ? " signed_in 1" : " signed_in 0");
    QCoreApplication::quit();
  };
  const int status = Application::run(options);
  std::fflush(stdout);
  return status != 0 ? status : failed;
}
