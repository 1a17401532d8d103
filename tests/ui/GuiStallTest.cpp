// The GUI thread keeps turning while the other-VPN card does slow desktop work: opening the VPN
// settings through launchers that take their time (one that stays, and ones that fail late), and
// naming the other VPN through a NetworkManager that answers late. A timer on the GUI loop records
// its longest gap while each runs.
#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/othervpn/ForeignTunnel.h"
#include "app/othervpn/ForeignTunnelWatch.h"
#include "core/setup/VpnConfigurationMachine.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/SystemClock.h"
#include "platform/desktop/DesktopEntry.h"
#include "ui/adapter/EventLoopExecutor.h"
#include "ui/connect/OtherVpnWatch.h"
#include "ui/desktop/NetworkManagerNames.h"

namespace wren::ui {
namespace guiStallTest {
namespace {

using namespace std::chrono_literals;

// A stall the user would notice. The slow fakes below would hold the loop 400 ms and more.
constexpr qint64 kLongestStallMs = 50;

// The longest stretch in which the GUI loop did not serve a 2 ms timer, counting only the time the
// GUI thread itself spent on work or blocked in it: the time the thread waited for a processor (the
// scheduler's per-thread statistics) and the time the loop sat idle waiting for events (from its
// dispatcher's "about to block" to the next event it delivers) are left out. On a loaded machine the
// kernel may wake an idle loop tens of milliseconds after its timer was due, with the thread neither
// running nor queued; that is not a stall of the code under test.
class StallProbe : public QObject {
 public:
  StallProbe() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
      if (idleFrom_) return;
      idleQueuedFrom_ = queuedNs();
      idleFrom_ = now();
    });
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { endIdle(); });
    QCoreApplication::instance()->installEventFilter(this);
    timer_.setInterval(2);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      endIdle();
      const qint64 at = now();
      const qint64 queued = queuedNs();
      const qint64 busy = (at - last_) - (queued - lastQueued_) - (idleNs_ - lastIdle_);
      if (busy > longestNs_) {
        longestNs_ = busy;
        const qint64 ran = ranNs();
        longest_ = QStringLiteral("%1 ms busy: %2 ms between turns, %3 ms idle, %4 ms queued, %5 ms running")
                       .arg(busy / 1000000)
                       .arg((at - last_) / 1000000)
                       .arg((idleNs_ - lastIdle_) / 1000000)
                       .arg((queued - lastQueued_) / 1000000)
                       .arg((ran - lastRan_) / 1000000)
                       .toStdString();
      }
      lastRan_ = ranNs();
      lastQueued_ = queuedNs();
      lastIdle_ = idleNs_;
      last_ = now();
    });
    lastQueued_ = queuedNs();
    last_ = now();
    timer_.start();
  }
  ~StallProbe() override { QCoreApplication::instance()->removeEventFilter(this); }
  qint64 longestMs() const { return std::max<qint64>(0, longestNs_ / 1000000 - 2); }
  /// What the longest stretch was made of.
  const std::string& longest() const { return longest_; }

 protected:
  bool eventFilter(QObject*, QEvent*) override {
    endIdle();
    return false;
  }

 private:
  // Ends an idle stretch: its time less the part spent waiting on a run queue (counted as such).
  void endIdle() {
    if (!idleFrom_) return;
    const qint64 at = now();
    const qint64 queued = queuedNs();
    idleNs_ += std::max<qint64>(0, (at - idleFrom_) - (queued - idleQueuedFrom_));
    idleFrom_ = 0;
  }
  static qint64 now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Nanoseconds this thread spent on a processor.
  static qint64 ranNs() {
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    return stat.readAll().split(' ').value(0).trimmed().toLongLong();
  }
  // Nanoseconds this thread spent runnable but waiting on a run queue.
  static qint64 queuedNs() {
    QFile stat(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const auto fields = stat.readAll().split(' ');
    return fields.size() >= 2 ? fields[1].trimmed().toLongLong() : 0;
  }

  QTimer timer_;
  qint64 last_ = 0;
  qint64 lastQueued_ = 0;
  qint64 idleFrom_ = 0;
  qint64 idleQueuedFrom_ = 0;
  qint64 idleNs_ = 0;
  qint64 lastIdle_ = 0;
  qint64 lastRan_ = 0;
  qint64 longestNs_ = 0;
  std::string longest_;
};

// Waits for `done` by turning the GUI loop, which idles in its dispatcher between events (the probe's
// timer wakes it every 2 ms). QTest::qWaitFor sleeps 10 ms on the thread between its turns, and that
// sleep is the harness's, not a stall of the code under test.
bool loopUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer waited;
  waited.start();
  QTimer wake;
  wake.start(5);
  while (!done()) {
    if (waited.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

// Settings entries for every link the card tries, in a data folder of the test's own, and launchers
// that are shell scripts: `stays` sleeps past the settle time, `fails` sleeps, then fails.
class SlowLaunchers {
 public:
  SlowLaunchers() : oldData_(qgetenv("XDG_DATA_HOME")) {
    QDir(dir_.path()).mkpath(QStringLiteral("applications"));
    for (const auto& id : VpnSettings::settingsLinks()) {
      QFile entry(dir_.filePath(QStringLiteral("applications/") + QString::fromStdString(id)));
      EXPECT_TRUE(entry.open(QIODevice::WriteOnly));
      entry.write("[Desktop Entry]\nType=Application\nName=Network\nExec=true\n");
    }
    qputenv("XDG_DATA_HOME", dir_.path().toLocal8Bit());
  }
  ~SlowLaunchers() { qputenv("XDG_DATA_HOME", oldData_); }

  // A launcher that sleeps `seconds`, then ends with `status`.
  static DesktopEntry::Launcher sleeping(const char* seconds, int status) {
    return {{"/bin/sh", "-c", std::string("sleep ") + seconds + "; exit " + std::to_string(status), "launcher"}, false};
  }

 private:
  QTemporaryDir dir_;
  QByteArray oldData_;
};

struct OpenCase {
  const char* name;
  std::vector<DesktopEntry::Launcher> launchers;
  // How long a launcher must keep running to count as opened.
  std::chrono::milliseconds settle;
  bool opens;
};

TEST(GuiStall, OpeningTheVpnSettingsThroughSlowLaunchers) {
  SlowLaunchers entries;
  EventLoopContext main;
  BlockingPool pool;
  SystemClock clock;
  ForeignTunnelWatch foreign(clock, &pool, ForeignTunnelWatch::Sources{});
  const OpenCase cases[] = {
      // The launcher keeps running past the settle time: counted as opened once it has been seen to stay.
      {"stays", {SlowLaunchers::sleeping("2", 0)}, 400ms, true},
      // Both launchers fail late, for each entry in turn.
      // Each fails well inside the settle time, however long a loaded machine takes to start it.
      {"both fail", {SlowLaunchers::sleeping("0.15", 1), SlowLaunchers::sleeping("0.15", 1)}, 5000ms, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OtherVpnWatch watch(foreign, main.get_executor(),
                        OtherVpnWatch::Hooks{
                            .launch = {},
                            .openSettings =
                                [launchers = c.launchers, settle = c.settle](const std::string& id) {
                                  return DesktopEntry::launch(id, settle, launchers);
                                },
                            .pool = &pool,
                        });
    QElapsedTimer took;
    took.start();
    StallProbe probe;
    watch.openOther();
    EXPECT_TRUE(watch.opening());
    ASSERT_TRUE(loopUntil([&] { return !watch.opening(); }, 20000));
    EXPECT_EQ(watch.openFailure().isEmpty(), c.opens);
    EXPECT_GE(took.elapsed(), 150) << "the fake was slow";
    EXPECT_LT(probe.longestMs(), kLongestStallMs) << probe.longest();
  }
}

// NetworkManager's interface over a stand-in on the session bus that answers each call 150 ms late
// (from its own main loop: it stays free to take the next call).
const char* const kSlowNetworkManager = R"PY(
import sys
from gi.repository import Gio, GLib
xml = '''<node>
<interface name="org.freedesktop.NetworkManager"><method name="GetDeviceByIpIface">
<arg type="s" direction="in"/><arg type="o" direction="out"/></method></interface>
<interface name="org.freedesktop.DBus.Properties"><method name="Get"><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="v" direction="out"/></method></interface></node>'''
info = Gio.DBusNodeInfo.new_for_xml(xml)
def answer(inv, value):
    GLib.timeout_add(150, lambda: (inv.return_value(value), False)[1])
def call(conn, sender, path, iface, method, params, inv):
    if method == 'GetDeviceByIpIface':
        answer(inv, GLib.Variant('(o)', ('/nm/Devices/1',)))
    elif path == '/nm/Devices/1':
        answer(inv, GLib.Variant('(v)', (GLib.Variant('o', '/nm/Active/1'),)))
    else:
        answer(inv, GLib.Variant('(v)', (GLib.Variant('s', 'Office WireGuard'),)))
def acquired(conn, name):
    for path in ('/org/freedesktop/NetworkManager', '/nm/Devices/1', '/nm/Active/1'):
        for i in info.interfaces:
            conn.register_object(path, i, call, None, None)
def owned(conn, name):
    print('ready', flush=True)
Gio.bus_own_name(Gio.BusType.SESSION, sys.argv[1], 0, acquired, owned, lambda *a: loop.quit())
loop = GLib.MainLoop()
GLib.io_add_watch(0, GLib.IO_HUP, lambda *a: loop.quit())
loop.run()
)PY";

TEST(GuiStall, NamingTheOtherVpnThroughALateNetworkManager) {
  const QString service = QStringLiteral("wren.test.SlowNetworkManager");
  QProcess standIn;
  standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  standIn.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kSlowNetworkManager), service});
  ASSERT_TRUE(standIn.waitForStarted(10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return standIn.canReadLine() || standIn.state() != QProcess::Running; }, 20000));
  ASSERT_EQ(standIn.readLine().trimmed(), "ready");

  NetworkManagerNames names(QDBusConnection::sessionBus(), 2000, service);
  ASSERT_EQ(names.connectionName("wg0"), std::optional<std::string>("Office WireGuard")) << "the stand-in answers";

  EventLoopContext main;
  BlockingPool pool;
  SystemClock clock;
  std::atomic<int> identified = 0;
  ForeignTunnelWatch foreign(clock, &pool,
                             ForeignTunnelWatch::Sources{
                                 .ownAddress = {},
                                 .busy = [] { return false; },
                                 .detect = [](const std::optional<std::string>&,
                                              bool) { return std::vector<std::string>{"wg0"}; },
                                 .identify =
                                     [&identified, hook = names.hook()](const std::vector<std::string>& links) {
                                       ++identified;
                                       return ForeignTunnel::identify(links, hook, {}, "");
                                     },
                             },
                             ForeignTunnelWatch::Timing{.period = 20ms});
  OtherVpnWatch watch(foreign, main.get_executor(), {});
  StallProbe probe;
  watch.hold();
  // Raised on the third pass, then named on each pass after: two lookups of three late calls each.
  ASSERT_TRUE(loopUntil([&] { return watch.anotherVPN() && identified >= 2; }, 20000));
  watch.drop();
  EXPECT_EQ(watch.line().toStdString(), "Turn off your other VPN app \u00b7 Office WireGuard");
  EXPECT_LT(probe.longestMs(), kLongestStallMs) << probe.longest();
  ASSERT_TRUE(loopUntil([&] { return pool.inFlight() == 0; }, 20000));
  standIn.closeWriteChannel();
  EXPECT_TRUE(standIn.waitForFinished(10000));
}

}  // namespace
}  // namespace guiStallTest
}  // namespace wren::ui
