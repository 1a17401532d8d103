/*
 * Turns the ways of quitting into one `finished` signal. `request` either finishes at once or
 * stops the tunnel and spawns `waitForTunnel`, which polls the tunnel's state and then calls back
 * into `finish`. Termination signals take the same path: the handler writes to a socket pair, and
 * its notifier calls `request` on the event loop.
 */
#include "ui/app/QuitRequest.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QLoggingCategory>
#include <QMetaObject>
#include <QSocketNotifier>
#include <csignal>

#include "app/model/ModelTunnel.h"

namespace wren::ui {
namespace {

Q_LOGGING_CATEGORY(lcQuit, "wren.quit")

int signalPipe[2] = {-1, -1};

extern "C" void onTerminationSignal(int) {
  const char byte = 1;
  // Only async-signal-safe calls here; a full socket already holds a request.
  [[maybe_unused]] auto written = ::write(signalPipe[0], &byte, 1);
}

bool upOrBusy(const ModelTunnel& tunnel) {
  return tunnel.state().isOn() || tunnel.state().isBusy();
}

}  // namespace

// What the wait needs, held by the task rather than the request object.
struct QuitRequest::Shared {
  // May be null here; `request` spawns the wait only when there is a tunnel, so `waitForTunnel`
  // dereferences it unchecked.
  ModelTunnel* tunnel;
  Clock& clock;
  Timing timing;
};

namespace {

boost::asio::awaitable<void> waitForTunnel(std::shared_ptr<QuitRequest::Shared> shared,
                                           std::function<void()> done) {
  // With the defaults this sleeps at most 30 times 100 ms, about 3 s, and looks at most 29 times.
  for (int pass = 1; pass <= shared->timing.passes; ++pass) {
    try {
      co_await shared->clock.sleep(shared->timing.pass);
    } catch (...) {
      // A wait cut short counts as a finished wait.
    }
    if (pass < shared->timing.passes && !upOrBusy(*shared->tunnel)) break;
  }
  done();
}

}  // namespace

QuitRequest::QuitRequest(Deps deps, QObject* parent)
    : QObject(parent),
      deps_(std::move(deps)),
      shared_(std::make_shared<Shared>(Shared{deps_.tunnel, deps_.clock, deps_.timing})),
      tasks_(deps_.main) {}

QuitRequest::~QuitRequest() = default;

void QuitRequest::request() {
  if (requested_) return;
  requested_ = true;
  // A missing callback counts as keeping the VPN on.
  const bool keep = !deps_.keepVpnOn || deps_.keepVpnOn();
  if (keep || !deps_.tunnel || !upOrBusy(*deps_.tunnel)) {
    finish();
    return;
  }
  qCInfo(lcQuit, "stopping the tunnel before quitting");
  deps_.tunnel->disconnect();
  if (!upOrBusy(*deps_.tunnel)) {
    finish();
    return;
  }
  QPointer<QuitRequest> self(this);
  tasks_.spawn(waitForTunnel(shared_, [self] {
    if (self) self->finish();
  }));
}

void QuitRequest::finish() {
  // Queued, so `finished` is never emitted while `request` is still running in its caller.
  QMetaObject::invokeMethod(this, &QuitRequest::finished, Qt::QueuedConnection);
}

void QuitRequest::watchTerminationSignals() {
  if (signalNotifier_ ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, signalPipe) != 0)
    return;
  signalNotifier_ = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, this);
  connect(signalNotifier_, &QSocketNotifier::activated, this, [this] {
    char buffer[16];
    // Empties the socket, so several signals become one request; the non-blocking read ends the
    // loop once nothing is left.
    while (::read(signalPipe[1], buffer, sizeof buffer) > 0) {
    }
    request();
  });
  // The handlers go in last, because they write to a socket that must already exist.
  struct sigaction action {};
  action.sa_handler = onTerminationSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace wren::ui
