// The application's own cost, measured on its real main window over both simulators (the end-to-end
// tests' rig): the first frame from the start of the process, signed out and signed in; the resident
// memory after idling with the window shown and with it hidden; and the CPU it takes while hidden
// (every loop stopped). The application runs once per process, so bench/ui/window runs this program
// once per figure inside one display session and network namespace, where the sign-in is kept between
// runs; the empty window's figures come from wren_bench_ui's baseline in the same session.
//   wren_bench_window sign-in          signs in as a newcomer and quits
//   wren_bench_window first-frame      prints "first_frame_ms <ms> signed_in <0|1>"
//   wren_bench_window idle <seconds>   prints "shown_rss_mib", "hidden_rss_mib", "hidden_cpu_pct"
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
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

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  GalleryRender::keepGlDriverLoaded();
  QGuiApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  const std::string mode = argc > 1 ? argv[1] : "";
  const double seconds = argc > 2 ? std::atof(argv[2]) : 60.0;
  if (mode != "sign-in" && mode != "first-frame" && mode != "idle") {
    std::fprintf(stderr, "usage: wren_bench_window sign-in | first-frame | idle <seconds>\n");
    return 2;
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
    auto frames = std::make_shared<int>(0);
    QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [frames] { ++*frames; });
    // The first frame of this process's main window (the window is shown before `ready` runs).
    const qint64 waitedFrom = sinceStart.elapsed();
    QElapsedTimer limit;
    limit.start();
    while (*frames == 0 && limit.elapsed() < 60000) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (*frames == 0) {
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
    idle(seconds);
    std::printf("shown_rss_mib %.1f signed_in %d\n", residentMiB(), adapter.signedIn() ? 1 : 0);
    window.hide();
    idle(2);  // the hide settles
    const double before = cpuSeconds();
    idle(seconds);
    const double used = cpuSeconds() - before;
    std::printf("hidden_rss_mib %.1f\nhidden_cpu_pct %.2f\n", residentMiB(), 100.0 * used / seconds);
    QCoreApplication::quit();
  };
  const int status = Application::run(options);
  std::fflush(stdout);
  return status != 0 ? status : failed;
}
