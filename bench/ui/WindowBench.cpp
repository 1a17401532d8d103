// The application's own cost, measured on its real main window over both simulators (the end-to-end
// tests' rig): the first frame from the start of the process, signed out and signed in; the resident
// memory after idling shown; the CPU it takes idling shown and focused, shown with the focus on
// another application, unmapped (as on another virtual desktop) and minimised; and the same
// while a real connection attempt is held in its connecting state by the VPN-service simulator. The
// application runs once per process, so bench/ui/window runs this program once per figure inside one
// display session and network namespace, where the sign-in is kept between runs.
// The baseline is a bare Qt Quick program (bench/ui/BareWindow.cpp, linking Qt Quick alone) started
// by this program as a child on the same platform and scene graph, and measured the same way: its CPU
// and memory are read from the kernel by process id for both, and what a window manager or another
// application does to a window (taking the focus, unmapping, minimising) is done for both by a second
// X connection of this program's own.
//   wren_bench_window sign-in                   signs in as a newcomer and quits
//   wren_bench_window first-frame               prints "first_frame_ms <ms>" and whether a session was restored
//   wren_bench_window idle                      prints "shown_rss_mib", the resident memory by mapping
//                                               ("smaps ..."), "focused_cpu_pct", "unfocused_cpu_pct",
//                                               "unmapped_cpu_pct", "minimised_cpu_pct"
//   wren_bench_window connect                   the same CPU figures while connecting, prefixed "connect_"
//   wren_bench_window trace                     the TCP connections opened and the store writes (by strace)
//                                               over --idle-seconds with the focus, then with it elsewhere
//   wren_bench_window bare-first-frame <program>   the bare program's first frame
//   wren_bench_window bare-idle <program>          the bare program's idle figures
// Every mode prints "backend <software|opengl|default>" first.
// Option: --idle-seconds <s> (default 60), how long each CPU figure takes in real time.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>
#include <csignal>
#include <sys/types.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "app/model/AppModel.h"
#include "e2e/EndToEndRig.h"
#include "GalleryRender.h"
#include "ui/render/SceneGraphChoice.h"

namespace {

using namespace wren::ui;

double residentMiB(pid_t pid) {
  std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
  long size = 0;
  long resident = 0;
  statm >> size >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The CPU time of every thread of the process, to the nanosecond (the kernel keeps a clock per
// process that any process of the same user may read).
double cpuSeconds(pid_t pid) {
  clockid_t clock{};
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return 0;
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// The resident memory by what is mapped: the heap and anonymous memory, the executable, and each
// library or file, largest first (everything under 0.5 MiB summed as "other").
void printSmaps(pid_t pid) {
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream smaps(proc + "/smaps");
  std::map<std::string, double> kib;
  std::string line;
  std::string current;
  char exe[4096] = {};
  const ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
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

// Another X client, doing to a window what a window manager and another application do: take the
// focus to a window of its own, unmap the window (as a move to another virtual desktop does), minimise
// it (the window manager's iconic state, then the unmap) and bring it back.
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(c_)) throw std::runtime_error("no X connection");
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
    wmState_ = atom("WM_STATE");
    pidAtom_ = atom("_NET_WM_PID");
    // The other application's window: small, in a corner away from the measured one.
    decoy_ = xcb_generate_id(c_);
    xcb_create_window(c_, XCB_COPY_FROM_PARENT, decoy_, screen_->root, static_cast<int16_t>(screen_->width_in_pixels - 20),
                      static_cast<int16_t>(screen_->height_in_pixels - 20), 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, 0, nullptr);
    xcb_map_window(c_, decoy_);
    xcb_flush(c_);
  }
  ~OtherClient() { xcb_disconnect(c_); }
  OtherClient(const OtherClient&) = delete;
  OtherClient& operator=(const OtherClient&) = delete;

  // The mapped top-level window of that process, if it has one yet.
  std::optional<xcb_window_t> windowOf(pid_t pid) {
    std::optional<xcb_window_t> found;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, screen_->root), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
      xcb_get_window_attributes_reply_t* attributes =
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, children[i]), nullptr);
      const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
      free(attributes);
      if (!viewable) continue;
      xcb_get_property_reply_t* property =
          xcb_get_property_reply(c_, xcb_get_property(c_, 0, children[i], pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
      if (property && xcb_get_property_value_length(property) == 4 &&
          *static_cast<const uint32_t*>(xcb_get_property_value(property)) == static_cast<uint32_t>(pid)) {
        found = children[i];
      }
      free(property);
    }
    free(tree);
    return found;
  }

  void focus(xcb_window_t window) {
    xcb_set_input_focus(c_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    xcb_flush(c_);
  }
  void focusElsewhere() { focus(decoy_); }
  void unmap(xcb_window_t window) {
    xcb_unmap_window(c_, window);
    xcb_flush(c_);
  }
  void minimise(xcb_window_t window) {
    setWmState(window, 3);  // iconic
    unmap(window);
  }
  // Back in sight with the focus, from either.
  void restore(xcb_window_t window) {
    setWmState(window, 1);  // normal
    xcb_map_window(c_, window);
    focus(window);
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    free(reply);
    return a;
  }
  void setWmState(xcb_window_t window, uint32_t state) {
    const uint32_t data[2] = {state, XCB_WINDOW_NONE};
    xcb_change_property(c_, XCB_PROP_MODE_REPLACE, window, wmState_, wmState_, 32, 2, data);
    xcb_flush(c_);
  }

  xcb_connection_t* c_;
  xcb_screen_t* screen_ = nullptr;
  xcb_atom_t wmState_ = XCB_ATOM_NONE;
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
  xcb_window_t decoy_ = 0;
};

// The CPU the process takes over `seconds` of real time, in per cent of one core.
double cpuPercentOver(pid_t pid, double seconds) {
  QElapsedTimer elapsed;
  elapsed.start();
  const double before = cpuSeconds(pid);
  idle(seconds);
  const double used = cpuSeconds(pid) - before;
  // An event loop returns at once while the application quits: the figure is then not an idle one.
  if (static_cast<double>(elapsed.elapsed()) < 900.0 * seconds) {
    std::fprintf(stderr, "the idle ended early: the application quit\n");
    std::exit(1);
  }
  return 100.0 * used / seconds;
}

// What is measured: a process and its main window; `held` says whether the state measured still
// holds (the connection attempt still connecting).
struct Subject {
  pid_t pid = 0;
  xcb_window_t window = 0;
  std::function<bool()> held;
};

// The CPU figures, each after 2 s for the change to settle: shown with the focus, shown with the focus
// on another application, unmapped, and minimised.
void cpuFigures(OtherClient& x, const Subject& s, double seconds, const std::string& prefix) {
  // WREN_BENCH_STRACE=<folder>: each figure's system calls, for finding what wakes the process;
  // WREN_BENCH_PERF=<folder>: each figure's profile (perf record). Either costs CPU itself: the
  // figures of such a run are not the process's own.
  const QString straceDir = qEnvironmentVariable("WREN_BENCH_STRACE");
  const QString perfDir = qEnvironmentVariable("WREN_BENCH_PERF");
  auto figure = [&](const char* name) {
    idle(2);
    std::unique_ptr<QProcess> strace;
    const QString file = QString::fromStdString(prefix) + QLatin1String(name);
    if (!straceDir.isEmpty() || !perfDir.isEmpty()) {
      strace = std::make_unique<QProcess>();
      if (!straceDir.isEmpty()) {
        strace->start(QStringLiteral("strace"),
                      {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-ttt"), QStringLiteral("-o"),
                       straceDir + QStringLiteral("/") + file + QStringLiteral(".trace"), QStringLiteral("-p"),
                       QString::number(s.pid)});
      } else {
        strace->start(QStringLiteral("perf"), {QStringLiteral("record"), QStringLiteral("-q"), QStringLiteral("-g"),
                                               QStringLiteral("-o"), perfDir + QStringLiteral("/") + file + QStringLiteral(".data"),
                                               QStringLiteral("-p"), QString::number(s.pid)});
      }
      strace->waitForStarted(10000);
      idle(1);
    }
    std::printf("%s%s_cpu_pct %.4f\n", prefix.c_str(), name, cpuPercentOver(s.pid, seconds));
    if (strace) {
      ::kill(static_cast<pid_t>(strace->processId()), SIGINT);
      strace->waitForFinished(20000);
    }
    if (s.held) std::printf("%s%s_held %d\n", prefix.c_str(), name, s.held() ? 1 : 0);
    std::fflush(stdout);
  };
  x.focus(s.window);
  figure("focused");
  x.focusElsewhere();
  figure("unfocused");
  x.unmap(s.window);
  figure("unmapped");
  x.restore(s.window);
  idle(2);
  x.minimise(s.window);
  figure("minimised");
  x.restore(s.window);
}

// What runs now in the application's windows: every object whose "running" or "ticking" is set
// (animations, timers, the kit's clocks), by the names of it and its parents ("running ..." lines):
// what a figure that should be still is spent on.
void printRunning() {
  for (QWindow* w : QGuiApplication::topLevelWindows()) {
    for (QObject* o : w->findChildren<QObject*>()) {
      if (!(o->property("running").toBool() && !o->property("paused").toBool()) && !o->property("ticking").toBool())
        continue;
      QString where;
      for (QObject* up = o; up && where.size() < 300; up = up->parent())
        where += QLatin1Char('/') +
                 (up->objectName().isEmpty() ? QString::fromLatin1(up->metaObject()->className()) : up->objectName());
      std::printf("running %s\n", qPrintable(where));
    }
  }
}

// The idle figures: the resident memory after `seconds` shown with the focus, then the CPU figures.
void idleFigures(OtherClient& x, const Subject& s, double seconds) {
  x.focus(s.window);
  idle(seconds);
  std::printf("shown_rss_mib %.1f\n", residentMiB(s.pid));
  printSmaps(s.pid);
  cpuFigures(x, s, seconds, "");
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


// What the process does to the network and the disk over `seconds` with the focus and then `seconds`
// with the focus on another application, counted by strace attached to it: the TCP connections it
// opens (connect calls on IPv4 or IPv6 stream sockets), and its store writes (renames of a written file
// over the stored one, and fsync calls). Prints "trace_<focused|unfocused>_<connects|renames|fsyncs>"
// and the files renamed over.
bool traceFigures(OtherClient& x, const Subject& s, double seconds) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("trace"));
  QProcess strace;
  strace.setProcessChannelMode(QProcess::ForwardedChannels);
  strace.start(QStringLiteral("strace"),
               {QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-ttt"), QStringLiteral("-e"), QStringLiteral("trace=socket,connect,rename,renameat,renameat2,fsync,fdatasync"), QStringLiteral("-o"), path, QStringLiteral("-p"),
                QString::number(s.pid)});
  if (!strace.waitForStarted(10000)) {
    std::fprintf(stderr, "strace did not start\n");
    return false;
  }
  x.focus(s.window);
  idle(3);  // strace attaches to every thread; the focus settles
  auto wallNow = [] {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
  };
  const double focusedFrom = wallNow();
  idle(seconds);
  const double focusedTo = wallNow();
  x.focusElsewhere();
  idle(2);
  const double unfocusedFrom = wallNow();
  idle(seconds);
  const double unfocusedTo = wallNow();
  strace.terminate();
  strace.waitForFinished(10000);
  struct Counts {
    int connects = 0;
    int renames = 0;
    int fsyncs = 0;
    std::map<std::string, int> renamed;
  };
  Counts focused;
  Counts unfocused;
  std::ifstream trace(path.toStdString());
  std::string line;
  std::map<std::string, bool> streams;  // each socket's descriptor: whether it is a stream socket
  while (std::getline(trace, line)) {
    std::istringstream fields(line);
    long pid = 0;
    double when = 0;
    std::string call;
    fields >> pid >> when >> call;
    if (call.rfind("socket(", 0) == 0) {
      const auto equals = line.rfind("= ");
      if (equals != std::string::npos) streams[line.substr(equals + 2)] = line.find("SOCK_STREAM") != std::string::npos;
      continue;
    }
    Counts* counts = when >= focusedFrom && when < focusedTo       ? &focused
                     : when >= unfocusedFrom && when < unfocusedTo ? &unfocused
                                                                   : nullptr;
    if (!counts) continue;
    if (call.rfind("connect(", 0) == 0) {
      const std::string fd = call.substr(8, call.find(',') - 8);
      if (line.find("AF_INET") != std::string::npos && streams[fd]) ++counts->connects;
    } else if (call.rfind("rename", 0) == 0) {
      ++counts->renames;
      const auto end = line.rfind('"');
      const auto start = end == std::string::npos ? end : line.rfind('"', end - 1);
      if (start != std::string::npos) {
        const std::string target = line.substr(start + 1, end - start - 1);
        ++counts->renamed[target.substr(target.rfind('/') + 1)];
      }
    } else if (call.rfind("fsync(", 0) == 0 || call.rfind("fdatasync(", 0) == 0) {
      ++counts->fsyncs;
    }
  }
  for (const auto& [name, counts] : {std::pair<const char*, const Counts&>{"focused", focused}, {"unfocused", unfocused}}) {
    std::printf("trace_%s_connects %d\ntrace_%s_renames %d\ntrace_%s_fsyncs %d\n", name, counts.connects, name,
                counts.renames, name, counts.fsyncs);
    for (const auto& [file, n] : counts.renamed) std::printf("trace_%s_renamed %s %d\n", name, file.c_str(), n);
  }
  std::printf("trace_seconds %.0f\n", seconds);
  return true;
}

// A real connection attempt to the first location, held in its connecting state: the VPN-service
// simulator answers the start but reports the tunnel up only after a day. The first connect of a
// profile asks for the privacy disclosure first; its Continue carries the connect on.
bool startConnecting(QQuickWindow& window, ModelAdapter& adapter, e2e::Peers& peers) {
  using namespace std::chrono_literals;
  if (!e2e::waitFor([&] { return !adapter.model().fleet().empty(); }, 30s)) return false;
  peers.vpn.command("connect-after 86400");
  const auto id = adapter.model().fleet().front().id;
  adapter.run([id](wren::AppModel& m) { return m.select(id); });
  if (!e2e::waitFor([&] { return adapter.model().selectedServerId() == id; }, 30s)) return false;
  adapter.toggleConnection();
  QQuickItem* accept = nullptr;
  e2e::waitFor([&] { return adapter.tunnelBusy() || (accept = e2e::visibleItem(window, "continueButton")) != nullptr; },
               20s);
  if (accept && !adapter.tunnelBusy()) e2e::click(window, accept);
  return e2e::waitFor([&] { return adapter.tunnelBusy() && !adapter.tunnelOn(); }, 30s);
}

// The bare program, started as a child on the scene graph the client picks here, and measured from
// outside like the client.
int runBare(const std::string& mode, const std::string& program, double seconds) {
  using wren::ui::SceneGraphChoice;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  switch (SceneGraphChoice::decide(SceneGraphChoice::gather()).backend) {
    case SceneGraphChoice::Backend::Software: environment.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software")); break;
    case SceneGraphChoice::Backend::OpenGl: environment.insert(QStringLiteral("QSG_RHI_BACKEND"), QStringLiteral("opengl")); break;
    case SceneGraphChoice::Backend::QtDefault: break;
  }
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  child.start(QString::fromStdString(program), {});
  if (!child.waitForStarted(30000)) {
    std::fprintf(stderr, "%s did not start\n", program.c_str());
    return 1;
  }
  bool framed = false;
  QElapsedTimer waited;
  waited.start();
  while (!framed && waited.elapsed() < 60000 && child.state() == QProcess::Running) {
    if (!child.canReadLine()) child.waitForReadyRead(1000);
    while (child.canReadLine()) {
      const QByteArray line = child.readLine().trimmed();
      if (line.startsWith("backend ")) std::printf("%s\n", line.constData());
      if (line.startsWith("first_frame_ms ")) {
        if (mode == "bare-first-frame") std::printf("%s\n", line.constData());
        framed = true;
      }
    }
  }
  int status = framed ? 0 : 1;
  if (!framed) std::fprintf(stderr, "no frame from %s\n", program.c_str());
  if (framed && mode == "bare-idle") {
    OtherClient x;
    const auto pid = static_cast<pid_t>(child.processId());
    std::optional<xcb_window_t> window;
    e2e::waitFor([&] { return (window = x.windowOf(pid)).has_value(); }, std::chrono::seconds(30));
    if (!window) {
      std::fprintf(stderr, "no window of %s\n", program.c_str());
      status = 1;
    } else {
      idleFigures(x, Subject{.pid = pid, .window = *window}, seconds);
    }
  }
  child.kill();
  child.waitForFinished(10000);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer sinceStart;
  sinceStart.start();
  QGuiApplication app(argc, argv);
  QGuiApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  std::vector<std::string> words;
  double seconds = 60.0;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--idle-seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
    } else if (arg.rfind("--idle-seconds=", 0) == 0) {
      seconds = std::atof(arg.c_str() + std::strlen("--idle-seconds="));
    } else {
      words.push_back(arg);
    }
  }
  const std::string mode = words.empty() ? std::string() : words.front();
  const bool bare = (mode == "bare-first-frame" || mode == "bare-idle") && words.size() == 2;
  const bool known = bare || ((mode == "sign-in" || mode == "first-frame" || mode == "idle" || mode == "connect" ||
                               mode == "trace") &&
                              words.size() == 1);
  if (!known || !(seconds > 0)) {
    std::fprintf(stderr,
                 "usage: wren_bench_window sign-in | first-frame | idle | connect | trace | bare-first-frame <program> | "
                 "bare-idle <program> [--idle-seconds <s>]\n");
    return 2;
  }
  if (bare) {
    const int status = runBare(mode, words[1], seconds);
    std::fflush(stdout);
    return status;
  }

  // The simulators start first, in this process: their start is not the application's, and is taken
  // off its first-frame figure.
  const qint64 beforePeers = sinceStart.elapsed();
  // The service keeps its accounts in the session's home, so each run finds the sign-in of the first
  // one known (a fresh service would end the stored session at the first sync).
  wren::test::ServiceSimulator::Options serviceOptions;
  serviceOptions.stateFile = (QDir::homePath() + QStringLiteral("/wren-bench-service-state.json")).toStdString();
  e2e::Peers peers(serviceOptions);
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
    // The simulators are fresh in each run: the update they offer and the set-up's configuration page
    // (the VPN service has no configuration yet) come over the shell at each start, and their pages
    // animate. Both are answered as a user does, until the shell has shown uncovered for 3 s, so the
    // figures are the shell's.
    auto uncovered = [&] {
      putOffUpdate(window);
      e2e::answerSetUpPage(window);
      return e2e::visibleItem(window, "shell") != nullptr && e2e::visibleItem(window, "fullPage") == nullptr &&
             e2e::visibleItem(window, "allowStep") == nullptr;
    };
    bool settled = false;
    for (int round = 0; round < 10 && !settled; ++round) {
      if (!e2e::waitFor(uncovered, std::chrono::seconds(30))) break;
      idle(3);
      settled = uncovered();
    }
    if (!settled) {
      std::fprintf(stderr, "the shell did not show uncovered\n%s\n", qPrintable(e2e::describe(window)));
      failed = 1;
      QCoreApplication::quit();
      return;
    }
    OtherClient x;
    // No hidden figure: with no tray host in this session (a host in this process would have to answer
    // the client's own blocking call), hiding the main window quits the client.
    Subject self{.pid = getpid(), .window = static_cast<xcb_window_t>(window.winId())};
    x.focus(self.window);
    idle(2);
    printRunning();
    if (mode == "trace") {
      if (!traceFigures(x, self, seconds)) failed = 1;
      QCoreApplication::quit();
      return;
    }
    if (mode == "connect") {
      x.focus(self.window);
      if (!startConnecting(window, adapter, peers)) {
        std::fprintf(stderr, "the connection attempt did not start\n%s\n", qPrintable(e2e::describe(window)));
        failed = 1;
        QCoreApplication::quit();
        return;
      }
      self.held = [&adapter] { return adapter.tunnelBusy() && !adapter.tunnelOn(); };
      cpuFigures(x, self, seconds, "connect_");
      QCoreApplication::quit();
      return;
    }
    idleFigures(x, self, seconds);
    QCoreApplication::quit();
  };
  const int status = Application::run(options);
  std::fflush(stdout);
  return status != 0 ? status : failed;
}
