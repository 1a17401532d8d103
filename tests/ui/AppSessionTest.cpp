// The client `wren` itself in the test's display session (its own X server and session bus), over the
// VPN-service simulator: it starts and shows its main window; a second start with a ruvoroz: address
// reaches the first and ends; and a quit with the VPN on and "keep the VPN on" off stops the tunnel
// before the client ends, within the bound, leaving the user's auto-connect choice alone.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "app/tunnel/TunnelState.h"
#include "platform/async/SystemClock.h"
#include "platform/settings/SettingsStore.h"
#include "platform/vpn/VpnServiceClient.h"
#include "platform/vpn/VpnSocket.h"
#include "support/IoRun.h"
#include "support/VpnSimPeer.h"

namespace wren::ui {
namespace appSessionTest {
namespace {

using namespace std::chrono_literals;

const char* const prefix = "test.wren.local";
const char* const provider = "test.wren.local.tunnel";

QString clientBinary() {
  return qEnvironmentVariable("WREN_BUILD_DIR") + QStringLiteral("/src/ui/wren");
}
// Each client runs in a network namespace of its own, as scripts/run-local runs it: only loopback, so
// no name lookup waits on a name server this machine may not reach. The display and the session bus
// are reached through their socket files.
QString netnsRunner() {
  return qEnvironmentVariable("WREN_BUILD_DIR") + QStringLiteral("/tests/wren_test_netns");
}

template <class F>
bool spin(F done, std::chrono::milliseconds limit) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limit.count()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// The client as a child process, with its log collected.
class Client {
 public:
  explicit Client(QStringList arguments = {}) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("wren.*.info=true"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    process_.start(netnsRunner(), QStringList{clientBinary()} + arguments);
  }
  ~Client() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  QProcess& process() { return process_; }
  QString log() {
    log_ += QString::fromUtf8(process_.readAll());
    return log_;
  }
  bool logSays(const QString& text, std::chrono::milliseconds limit) {
    return spin([&] { return log().contains(text); }, limit);
  }

 private:
  QProcess process_;
  QString log_;
};

bool ownsTheBusName() {
  return QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(prefix) +
                                                                        QStringLiteral(".Client"));
}

// Whether a window titled `title` is on the screen: made and mapped. A window made but not shown yet
// does not count (a close sent to it then would be lost when it is shown afterwards).
bool windowShown(const QString& title) {
  QProcess info;
  info.start(QStringLiteral("xwininfo"), {QStringLiteral("-name"), title});
  if (!info.waitForFinished(10000)) return false;
  return QString::fromUtf8(info.readAllStandardOutput()).contains(QStringLiteral("Map State: IsViewable"));
}

// Asks the window titled `title` to close, as a window manager's close button does
// (WM_DELETE_WINDOW). False when no such window was found.
bool askToClose(const std::string& title) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) return false;
  auto atom = [&](const char* name) {
    auto* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    xcb_atom_t a = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return a;
  };
  const xcb_atom_t protocols = atom("WM_PROTOCOLS");
  const xcb_atom_t deleteWindow = atom("WM_DELETE_WINDOW");
  xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  auto* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
  bool sent = false;
  if (tree) {
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !sent; ++i) {
      auto* name = xcb_get_property_reply(
          c, xcb_get_property(c, 0, children[i], XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256),
          nullptr);
      if (name) {
        std::string text(static_cast<const char*>(xcb_get_property_value(name)),
                         static_cast<std::size_t>(xcb_get_property_value_length(name)));
        if (text == title) {
          xcb_client_message_event_t event{};
          event.response_type = XCB_CLIENT_MESSAGE;
          event.format = 32;
          event.window = children[i];
          event.type = protocols;
          event.data.data32[0] = deleteWindow;
          event.data.data32[1] = XCB_CURRENT_TIME;
          xcb_send_event(c, 0, children[i], XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
          sent = true;
        }
        free(name);
      }
    }
    free(tree);
  }
  xcb_flush(c);
  xcb_disconnect(c);
  return sent;
}

class AppSession : public ::testing::Test {
 protected:
  AppSession() : sim(wren::test::VpnSimPeer::Options{.commands = {"connect-after 0.05", "stop-delay 0.4"}}) {
    // The client finds the service at its standard place in this session's runtime directory.
    auto socket = VpnSocket::defaultPath(prefix);
    VpnSocket::preparePrivateDirectory(socket.parent_path());
    std::filesystem::remove(socket);
    std::filesystem::create_symlink(sim.socketPath(), socket);
  }
  ~AppSession() override { std::filesystem::remove(VpnSocket::defaultPath(prefix)); }

  // Talks to the simulator as a second client of the same user.
  template <class T>
  T service(std::function<boost::asio::awaitable<T>(VpnServiceClient&)> op) {
    boost::asio::io_context io;
    VpnServiceClient::Options o;
    o.socketPath = sim.socketPath();
    o.requestTimeout = 5s;
    VpnServiceClient client(io.get_executor(), clock, o);
    return wren::test::runFor(io, op(client), 10000ms);
  }

  wren::test::VpnSimPeer sim;
  SystemClock clock;
};

TEST_F(AppSession, StartsShowsTheWindowAndASecondStartWithAnAddressReachesIt) {
  Client first;
  ASSERT_TRUE(spin([] { return ownsTheBusName(); }, 120000ms)) << first.log().toStdString();
  // The main window opens on the Connect section and takes its title.
  ASSERT_TRUE(spin([] { return windowShown(QStringLiteral("Connect")); }, 60000ms))
      << first.log().toStdString();

  Client second({QStringLiteral("RuvoROZ://open")});
  ASSERT_TRUE(second.process().waitForFinished(120000));
  EXPECT_EQ(second.process().exitCode(), 0) << second.log().toStdString();
  EXPECT_TRUE(
      first.logSays(QStringLiteral("asked for the main window by another start with an address"), 30000ms))
      << first.log().toStdString();
  EXPECT_EQ(first.process().state(), QProcess::Running);

  // A plain second start only activates.
  Client third;
  ASSERT_TRUE(third.process().waitForFinished(120000));
  EXPECT_EQ(third.process().exitCode(), 0);

  first.process().terminate();
  ASSERT_TRUE(first.process().waitForFinished(60000));
  EXPECT_EQ(first.process().exitCode(), 0) << first.log().toStdString();
  EXPECT_FALSE(ownsTheBusName()) << "the name goes with the client";
}

TEST_F(AppSession, WithoutATrayHostClosingTheMainWindowQuits) {
  // No StatusNotifierWatcher answers on this bus: the main window is the only way back to the app.
  Client app;
  ASSERT_TRUE(spin([] { return windowShown(QStringLiteral("Connect")); }, 120000ms))
      << app.log().toStdString();
  // Closed as a window manager's close button does; asked again while the app runs, since the X server
  // (no window manager here) may hand the first request over before the client reads its window.
  bool ended = false;
  for (int i = 0; i < 30 && !ended; ++i) {
    askToClose("Connect");
    ended = app.process().waitForFinished(2000);
  }
  ASSERT_TRUE(ended) << "an app without a window and without a tray icon ends\n" << app.log().toStdString();
  EXPECT_EQ(app.process().exitCode(), 0) << app.log().toStdString();
}

TEST_F(AppSession, QuitWithTheVpnOnAndKeepOnOffStopsTheTunnelWithinTheBound) {
  {
    auto settings = SettingsStore::standard(prefix);
    ASSERT_TRUE(settings);
    settings->set("mac_keep_vpn_on_quit", false);
  }
  service<void>([](VpnServiceClient& c) -> boost::asio::awaitable<void> {
    VpnConfiguration configuration;
    configuration.providerIdentifier = provider;
    configuration.serverAddress = "Sim 1";
    configuration.localizedDescription = "Wren";
    configuration.enabled = true;
    co_await c.saveConfiguration(configuration);
    co_await c.start(provider, {});
  });
  ASSERT_TRUE(spin(
      [&] {
        return service<VpnConnectionInfo>([](VpnServiceClient& c) { return c.connectionInfo(provider); })
            .is(VpnStatus::connected);
      },
      10000ms));

  Client app;
  const QString connected =
      QStringLiteral("tunnel state %1").arg(static_cast<int>(TunnelState::Kind::connected));
  ASSERT_TRUE(app.logSays(connected, 120000ms)) << app.log().toStdString();

  QElapsedTimer t;
  t.start();
  app.process().terminate();
  ASSERT_TRUE(app.process().waitForFinished(60000));
  const auto took = t.elapsed();
  EXPECT_EQ(app.process().exitCode(), 0) << app.log().toStdString();
  EXPECT_TRUE(app.log().contains(QStringLiteral("stopping the tunnel before quitting")))
      << app.log().toStdString();
  // The wait ends once the tunnel is down (0.4 s here), at the latest after 30 x 0.1 s; the rest is
  // the client's own teardown on a loaded machine.
  EXPECT_LT(took, 3000 + 20000);
  for (const auto& line : app.log().split(QLatin1Char('\n'))) {
    if (line.contains(QStringLiteral("ended after"))) std::cout << line.toStdString() << "\n";
  }
  auto info = service<VpnConnectionInfo>([](VpnServiceClient& c) { return c.connectionInfo(provider); });
  EXPECT_TRUE(info.is(VpnStatus::disconnected)) << info.status;
  auto settings = SettingsStore::standard(prefix);
  EXPECT_FALSE(settings->getBool("user_turned_off").value_or(false))
      << "auto-connect stays as the user left it";
}

}  // namespace
}  // namespace appSessionTest
}  // namespace wren::ui
