#pragma once
// The application: the composition root's whole run. It builds the environment object, the executors
// (the main one posts to the Qt event loop; the network io_context runs on threads of its own), the
// API client, the tunnel controller over the VPN-service socket, the app model and its one QObject
// adapter, opens the main window with the adapter as its property, starts the model once per process,
// runs the event loop and tears everything down in order. `wren`'s main calls it; the end-to-end test
// runs it in its own process.

#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QQuickWindow;

namespace wren::ui {

class ModelAdapter;
class SingleInstance;

class Application {
 public:
  struct Options {
    /// Started by the session's autostart entry.
    bool launchedAtLogin = false;
    /// An address given at start; a ruvoroz: one brings the main window forward.
    QString address;
    bool quitAfterFirstFrame = false;
    /// The program that opens web pages where no desktop portal answers.
    QString browser = QStringLiteral("xdg-open");
    /// The session's instance name this process owns, if any: later starts' requests arrive there,
    /// and it is given up before a relaunch.
    SingleInstance* instance = nullptr;
    /// The other full-route tunnel links the other-VPN watch finds, in place of this network
    /// namespace's routing state (a test's stand-in for another VPN); none reads the routing state.
    std::function<std::vector<std::string>()> otherTunnels;
    /// Starts the application again once this run has ended (after a reset); none: a new process of
    /// this executable.
    std::function<void()> relaunch;
    /// Called once from the event loop after the main window was made.
    std::function<void(QQuickWindow&, ModelAdapter&)> ready;
  };

  /// Runs the application to its end and returns the exit status. GUI thread, after the
  /// QGuiApplication exists; once per process.
  static int run(const Options& options);
};

}  // namespace wren::ui
