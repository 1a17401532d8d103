#pragma once
// The application's one way to quit: Ctrl+Q, the tray's and the panel's Quit, SIGTERM and SIGINT, the
// end of the desktop session and the model's own quit all come here.
//
// Unless the user keeps the VPN on after quitting, a tunnel that is up or busy is stopped first, and
// the quit waits for it to go down: one look right after the stop, then up to `passes` waits of
// `pass`, looking again after each but the last; after the last the application quits without
// looking. The stop goes to the tunnel controller itself, not through the model's disconnect, so the
// user's auto-connect choice ("user_turned_off") stays as it was for the next start.

#include <QObject>
#include <QPointer>
#include <boost/asio/any_io_executor.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "platform/async/Clock.h"
#include "platform/async/TaskSet.h"

class QSocketNotifier;

namespace wren {
class ModelTunnel;
}

namespace wren::ui {

class QuitRequest : public QObject {
  Q_OBJECT

 public:
  struct Timing {
    Clock::Duration pass = std::chrono::milliseconds(100);
    int passes = 30;
  };
  struct Deps {
    /// The main executor; the wait runs there.
    boost::asio::any_io_executor main;
    Clock& clock;
    /// The tunnel as the model sees it; null when there is none (the quit is never delayed then).
    ModelTunnel* tunnel = nullptr;
    /// Whether the VPN stays on after quitting ("mac_keep_vpn_on_quit", on when absent).
    std::function<bool()> keepVpnOn;
    Timing timing = {};
  };

  explicit QuitRequest(Deps deps, QObject* parent = nullptr);
  ~QuitRequest() override;

  /// Asks to quit. A request while one waits for the tunnel changes nothing. GUI thread.
  Q_INVOKABLE void request();
  /// A quit was requested (and `finished` is due or was emitted).
  bool requested() const { return requested_; }

  /// SIGTERM and SIGINT become `request()` on the GUI thread from now on (the handler only writes one
  /// byte to a socket the event loop watches). Once per process.
  void watchTerminationSignals();

  struct Shared;

 Q_SIGNALS:
  /// The application may end now; emitted once per request that gets through, from the event loop.
  void finished();

 private:
  void finish();

  Deps deps_;
  bool requested_ = false;
  QSocketNotifier* signalNotifier_ = nullptr;
  std::shared_ptr<Shared> shared_;
  TaskSet tasks_;  // last: destroyed (cancelled) first
};

}  // namespace wren::ui
