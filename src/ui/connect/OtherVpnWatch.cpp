/*
 * Gives QML one face on a `ForeignTunnelWatch`: the getters read from it directly, and its change
 * callback becomes `changed`. `hold` and `drop` count the views and start or cancel the watch's
 * task at the first and last of them. `openOther` either runs the hooks in place or spawns them
 * onto the pool, and both routes end in `opened`, which sets the failure flag that `openFailure`
 * reads.
 */
#include "ui/connect/OtherVpnWatch.h"

#include <QMetaObject>
#include <QPointer>

#include "app/othervpn/ForeignTunnelWatch.h"
#include "core/text/TextLookup.h"
#include "platform/async/BlockingPool.h"

namespace wren::ui {

OtherVpnWatch::OtherVpnWatch(ForeignTunnelWatch& watch, boost::asio::any_io_executor main, Hooks hooks, QObject* parent)
    : QObject(parent), watch_(watch), main_(std::move(main)), hooks_(std::move(hooks)) {
  watch_.onChange([self = QPointer<OtherVpnWatch>(this)] {
    if (self) Q_EMIT self->changed();
  });
}

OtherVpnWatch::~OtherVpnWatch() {
  // Clears the callback in `watch_`, which is held by reference and so must still exist here.
  watch_.onChange({});
  task_.cancel();
  openTask_.cancel();
}

bool OtherVpnWatch::anotherVPN() const { return watch_.anotherVPN(); }
QString OtherVpnWatch::line() const { return QString::fromStdString(watch_.line()); }
QString OtherVpnWatch::why() const { return QString::fromStdString(L(ForeignTunnelWatch::why)); }
QString OtherVpnWatch::openLabel() const { return QString::fromStdString(watch_.openLabel()); }

void OtherVpnWatch::hold() {
  if (holders_++ > 0) return;
  task_ = TaskHandle<void>::spawn(main_, watch_.watch());
  Q_EMIT watchingChanged();
}

void OtherVpnWatch::drop() {
  // An unmatched drop is ignored, so the count cannot go negative and swallow a later hold.
  if (holders_ == 0) return;
  if (--holders_ > 0) return;
  task_.cancel();
  Q_EMIT watchingChanged();
}

namespace {

using Launch = std::function<bool(const std::vector<std::string>&)>;
using OpenSettings = std::function<bool(const std::string&)>;

// Starts the other VPN's program or the settings on the pool (each launcher waits to see the program
// stay), then reports on the GUI thread.
boost::asio::awaitable<void> openOn(BlockingPool& pool, std::optional<ForeignTunnel::Other> other, Launch launch,
                                    OpenSettings openSettings, std::function<void(bool)> done) {
  auto run = [other = std::move(other), launch = std::move(launch), openSettings = std::move(openSettings)] {
    return ForeignTunnelWatch::open(other, launch, openSettings);
  };
  auto opening = offload(pool, std::move(run));
  const bool ok = co_await std::move(opening);
  done(ok);
}

}  // namespace

void OtherVpnWatch::openOther() {
  // Just the pool route sets `opening_`; until `opened` clears it, further presses do nothing.
  if (opening_) return;
  if (!hooks_.pool) {
    opened(watch_.openOther(hooks_.launch, hooks_.openSettings));
    return;
  }
  opening_ = true;
  Q_EMIT changed();
  auto done = [self = QPointer<OtherVpnWatch>(this)](bool ok) {
    if (self) self->opened(ok);
  };
  openTask_ = TaskHandle<void>::spawn(
      main_, openOn(*hooks_.pool, watch_.other(), hooks_.launch, hooks_.openSettings, std::move(done)));
}

void OtherVpnWatch::opened(bool ok) {
  const bool wasOpening = opening_;
  opening_ = false;
  const bool failed = !ok;
  // Stay silent when nothing visible changed: an in-place success after a success emits nothing,
  // but a pool run still does, as `opening` went back to false.
  if (failed == openFailed_ && !wasOpening) return;
  openFailed_ = failed;
  Q_EMIT changed();
}

QString OtherVpnWatch::openFailure() const {
  if (!openFailed_) return {};
  return QString::fromStdString(L("No settings app opened. Turn the other VPN off in your system's network settings."));
}

void OtherVpnWatch::keepHeld(QPointer<OtherVpnWatch>& held, OtherVpnWatch* watch, bool want) {
  // Asking again for the watch already held takes neither branch, so a view counts once however
  // often it calls.
  if (want && watch && held != watch) {
    if (held) held->drop();
    watch->hold();
    held = watch;
  } else if (!want && held) {
    held->drop();
    held = nullptr;
  }
}

}  // namespace wren::ui
