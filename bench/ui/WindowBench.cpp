// The application's own cost, measured on its real main window over both simulators (the end-to-end
// tests' rig): the first frame from the start of the process, signed out and signed in; the resident
// memory after idling with the window shown and with it hidden; and the CPU it takes while hidden
// (every loop stopped). The application runs once per process, so bench/ui/window runs this program
// once per figure inside one display session and network namespace, where the sign-in is kept between
// runs. The baseline is an empty Qt Quick window of the main window's size, measured the same way in
// the same session (its first frame from the start of its process, its memory and CPU after idling).
//   wren_bench_window sign-in             signs in as a newcomer and quits
//   wren_bench_window first-frame         prints "first_frame_ms <ms>" and whether a session was restored
//   wren_bench_window idle                prints "shown_rss_mib", "hidden_rss_mib", "hidden_cpu_pct"
//   wren_bench_window empty-first-frame   the same figures for the empty window
//   wren_bench_window empty-idle
// Option: --idle-seconds <s> (default 60), how long each idle figure waits in real time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <ctime>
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

// The CPU time of every thread of the process, to the nanosecond.
double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Lets the event loop run for `seconds` of real time, sleeping while it has nothing to do (a loop of
// processEvents calls returns at once when no event is pending, and would itself be the CPU figure).
void idle(double seconds) {
  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
}

// Waits up to a minute for the window's first frame; false when none came.
bool waitForFirstFrame(QQuickWindow& window) {
  bool swapped = false;
  QEventLoop loop;
  QTimer::singleShot(60000, &loop, &QEventLoop::quit);
  const auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
    swapped = true;
    loop.quit();
  }, Qt::QueuedConnection);
  loop.exec();
  QObject::disconnect(connection);
  return swapped;
}

// Resident memory after `seconds` with the window shown, then, hidden, the memory and the CPU the
// process took over another `seconds`.
void idleFigures(QQuickWindow& window, double seconds) {
  idle(seconds);
  std::printf("shown_rss_mib %.1f\n", residentMiB());
  window.hide();
  idle(2);  // the hide settles
  const double before = cpuSeconds();
  idle(seconds);
  const double used = cpuSeconds() - before;
  std::printf("hidden_rss_mib %.1f\nhidden_cpu_pct %.4f (%.4f s of CPU in %.0f s)\n", residentMiB(), 100.0 * used / seconds,
              used, seconds);
}

// The simulator's release record names a newer build: its update page may come up over the sign-in
// page at any point of the first start. It is put off whenever it shows.
bool putOffUpdate(QQuickWindow& window) {
  QQuickItem* page = e2e::visibleItem(window, "updatePage");
  if (!page) return false;
  auto* later = page->findChild<QQuickItem*>(QStringLiteral("secondary"));
  if (!later || !later->isVisible()) return false;
  e2e::click(window, later);
  e2e::waitFor([&] { return e2e::visibleItem(window, "updatePage") == nullptr; }, std::chrono::seconds(20));
  return true;
}

// Signs in as a newcomer through the simulator's demo approval, as the end-to-end tests do, putting
// off the update page wherever it comes up; then walks the set-up to the shell.
bool signIn(QQuickWindow& window, ModelAdapter& adapter) {
  using namespace std::chrono_literals;
  if (!QTest::qWaitForWindowExposed(&window, 60000)) return false;
  window.requestActivate();
  QQuickItem* footer = nullptr;
  if (!e2e::waitFor([&] {
        putOffUpdate(window);
        return (footer = e2e::visibleItem(window, "accountFooter")) != nullptr;
      }, 30s)) {
    return false;
  }
  e2e::click(window, footer);
  QQuickItem* button = nullptr;
  if (!e2e::waitFor([&] {
        putOffUpdate(window);
        return (button = e2e::visibleItem(window, "signIn")) != nullptr && button->isEnabled() &&
               !e2e::visibleItem(window, "updatePage");
      }, 30s)) {
    return false;
  }
  // The page's sign-in, started as its button starts it: the click itself is the end-to-end tests'
  // business, and here an update page that comes up under the pointer could take it.
  adapter.signInLook()->start();
  if (!e2e::waitFor([&] {
        putOffUpdate(window);
        return adapter.signedIn();
      }, 60s)) {
    return false;
  }
  if (!e2e::waitFor([&] { return !adapter.model().fleet().empty(); }, 30s)) return false;
  // The set-up's pages, answered as they come, until the shell shows uncovered.
  return e2e::waitFor([&] {
    putOffUpdate(window);
    e2e::answerSetUpPage(window);
    return e2e::visibleItem(window, "shell") != nullptr && e2e::visibleItem(window, "fullPage") == nullptr &&
           e2e::visibleItem(window, "allowStep") == nullptr;
  }, 90s);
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
  idleFigures(*window, seconds);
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

  // The simulators start first, in this process: their start is not the application's, and is taken
  // off its first-frame figure.
  const qint64 beforePeers = sinceStart.elapsed();
  e2e::Peers peers;
  const qint64 peersMs = sinceStart.elapsed() - beforePeers;
  int failed = 0;
  Application::Options options = e2e::demoOptions();
  options.ready = [&](QQuickWindow& window, ModelAdapter& adapter) {
    if (mode == "sign-in") {
      if (!signIn(window, adapter) || !adapter.signedIn()) {
        std::fprintf(stderr, "the sign-in did not finish\n%s\n", qPrintable(e2e::describe(window)));
        failed = 1;
      }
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
      const qint64 firstFrame = sinceStart.elapsed() - peersMs;
      const bool signedInAtFrame = adapter.signedIn();
      // Whether this start has a session to restore: the stored sign-in is read after the first frame.
      e2e::waitFor([&] { return adapter.signedIn(); }, std::chrono::seconds(10));
      std::printf("first_frame_ms %lld signed_in_at_frame %d session %d (ready at %lld ms; the simulators' %lld ms "
                  "not counted)\n",
                  static_cast<long long>(firstFrame), signedInAtFrame ? 1 : 0, adapter.signedIn() ? 1 : 0,
                  static_cast<long long>(waitedFrom - peersMs), static_cast<long long>(peersMs));
      QCoreApplication::quit();
      return;
    }
    e2e::waitFor([&] { return adapter.signedIn(); }, std::chrono::seconds(10));
    std::printf("session %d\n", adapter.signedIn() ? 1 : 0);
    idleFigures(window, seconds);
    QCoreApplication::quit();
  };
  const int status = Application::run(options);
  std::fflush(stdout);
  return status != 0 ? status : failed;
}
