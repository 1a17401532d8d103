// The application's own cost, measured on its real main window over both simulators (the end-to-end
// tests' rig): the first frame from the start of the process, signed out and signed in; the resident
// memory after idling with the window shown and with it hidden; the CPU it takes while hidden (every
// loop stopped); and the CPU of the orb's spinner, shown and hidden. The application runs once per
// process, so bench/ui/window runs this program once per figure inside one display session and network
// namespace, where the sign-in is kept between runs. The baseline is an empty Qt Quick window of the
// main window's size on the scene graph the client picks, measured the same way in the same session
// (its first frame from the start of its process, its memory and CPU after idling).
//   wren_bench_window sign-in             signs in as a newcomer and quits
//   wren_bench_window first-frame         prints "first_frame_ms <ms>" and whether a session was restored
//   wren_bench_window idle                prints "shown_rss_mib", "hidden_rss_mib", "hidden_cpu_pct" and
//                                         the resident memory by mapping ("smaps ...")
//   wren_bench_window spin                the connect page's orb spinning: "spin_shown_cpu_pct",
//                                         "spin_hidden_cpu_pct"
//   wren_bench_window empty-first-frame   the same figures for the empty window
//   wren_bench_window empty-idle
// Every mode prints "backend <software|opengl|default>" first.
// Option: --idle-seconds <s> (default 60), how long each idle figure waits in real time.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <ctime>
#include <vector>
#include <unistd.h>

#include "e2e/EndToEndRig.h"
#include "GalleryRender.h"
#include "ui/render/SceneGraphChoice.h"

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

// The resident memory by what is mapped: the heap and anonymous memory, the executable, and each
// library or file, largest first (everything under 0.5 MiB summed as "other").
void printSmaps() {
  std::ifstream smaps("/proc/self/smaps");
  std::map<std::string, double> kib;
  std::string line;
  std::string current;
  char exe[4096] = {};
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  const std::string self = n > 0 ? std::string(exe, static_cast<size_t>(n)) : std::string();
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') != std::string::npos &&
        line.find(':') > line.find(' ')) {
      std::istringstream fields(line);
      std::string range, perms, offset, dev, inode, path;
      fields >> range >> perms >> offset >> dev >> inode;
      std::getline(fields, path);
      path.erase(0, path.find_first_not_of(' '));
      if (path.empty()) current = "[anonymous]";
      else if (path == self) current = "[executable]";
      else if (path[0] == '/') current = path.substr(path.rfind('/') + 1);
      else current = path;
      continue;
    }
    if (line.rfind("Rss:", 0) == 0) kib[current] += std::atof(line.c_str() + 4);
  }
  std::vector<std::pair<double, std::string>> rows;
  double other = 0;
  double total = 0;
  for (const auto& [name, k] : kib) {
    total += k;
    if (k < 512) other += k;
    else rows.emplace_back(k, name);
  }
  std::sort(rows.rbegin(), rows.rend());
  for (const auto& [k, name] : rows) std::printf("smaps %-40s %8.1f MiB\n", name.c_str(), k / 1024.0);
  std::printf("smaps %-40s %8.1f MiB\nsmaps %-40s %8.1f MiB\n", "(others under 0.5 MiB)", other / 1024.0, "total",
              total / 1024.0);
}

// The scene graph windows are made with now (the software adaptation is a backend of its own; the
// graphics API then still names Qt's default).
bool drawsWithOpenGl() {
  return QQuickWindow::sceneGraphBackend() != QLatin1String("software") &&
         QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
}

const char* backendName() {
  if (QQuickWindow::sceneGraphBackend() == QLatin1String("software")) return "software";
  return QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL ? "opengl" : "default";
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
  printSmaps();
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

// The CPU the process takes over `seconds` of real time, in per cent of one core.
double cpuPercentOver(double seconds) {
  const double before = cpuSeconds();
  idle(seconds);
  return 100.0 * (cpuSeconds() - before) / seconds;
}

// The orb's spinner turning on the connect page, as while connecting: its CPU shown, then hidden. The
// spinner is switched on in place (the orb's own loader), so the figure is the spinner's on the page
// it turns on, not the tunnel's.
bool spinFigures(QQuickWindow& window, double seconds) {
  QQuickItem* spinner = nullptr;
  if (!e2e::waitFor([&] { return (spinner = e2e::visibleItem(window, "spinner")) != nullptr; }, std::chrono::seconds(20)))
    return false;
  idle(2);  // the page's start settles
  spinner->setProperty("active", true);
  idle(1);
  std::printf("spin_shown_cpu_pct %.4f\n", cpuPercentOver(seconds));
  window.hide();
  idle(2);
  std::printf("spin_hidden_cpu_pct %.4f\n", cpuPercentOver(seconds));
  return true;
}

// The baseline: an empty Qt Quick window of the main window's default size, on the scene graph the
// client would pick here.
int runEmpty(const std::string& mode, double seconds, const QElapsedTimer& sinceStart) {
  SceneGraphChoice::apply();
  if (drawsWithOpenGl()) GalleryRender::keepGlDriverLoaded();
  std::printf("backend %s\n", backendName());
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
  const bool known = mode == "sign-in" || mode == "first-frame" || mode == "idle" || mode == "spin" ||
                     mode == "empty-first-frame" || mode == "empty-idle";
  if (!known || !(seconds > 0)) {
    std::fprintf(stderr,
                 "usage: wren_bench_window sign-in | first-frame | idle | spin | empty-first-frame | empty-idle "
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
    // The client has chosen its scene graph by now (the GL driver stays loaded where it draws with it).
    if (drawsWithOpenGl()) GalleryRender::keepGlDriverLoaded();
    std::printf("backend %s\n", backendName());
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
    if (mode == "spin") {
      if (!spinFigures(window, seconds)) {
        std::fprintf(stderr, "no spinner on the page\n%s\n", qPrintable(e2e::describe(window)));
        failed = 1;
      }
      QCoreApplication::quit();
      return;
    }
    idleFigures(window, seconds);
    QCoreApplication::quit();
  };
  const int status = Application::run(options);
  std::fflush(stdout);
  return status != 0 ? status : failed;
}
