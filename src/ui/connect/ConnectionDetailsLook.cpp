/*
 * Feeds the details page from two sources. `recompute` copies the model's state into cached
 * members and emits `changed`, while the connected time and the byte counts are worked out when
 * QML reads them after `ticked` or `countersChanged`. The `tick_` timer only announces that the
 * connected time has moved on; a separate coroutine, started by `restartCounters`, fetches the
 * counters. Both run only while `active_` is set.
 */
#include "ui/connect/ConnectionDetailsLook.h"

#include <QClipboard>
#include <QGuiApplication>

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <chrono>

#include "app/model/AppModel.h"
#include "core/format/ByteFormat.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"
#include "core/text/TextLookup.h"
#include "ui/connect/ConnectionDuration.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

const char* const checking = "Checking\u2026";

bool settling(const TunnelState& s) {
  return s.kind == TunnelState::Kind::connecting || s.kind == TunnelState::Kind::reasserting;
}

}  // namespace

ConnectionDetailsLook::ConnectionDetailsLook(QObject* parent) : ModelLook(parent) {
  tick_.setInterval(1000);
  connect(&tick_, &QTimer::timeout, this, &ConnectionDetailsLook::ticked);
  // Fills the texts at once; without an adapter they are those of a disconnected tunnel. Called
  // from a constructor, the virtual call runs this class's own version.
  recompute();
}

ConnectionDetailsLook::~ConnectionDetailsLook() { counterTask_.cancel(); }

std::string ConnectionDetailsLook::addressFor(const TunnelState& tunnel, const std::optional<std::string>& ip) {
  return copyable(tunnel, ip) ? *ip : std::string(checking);
}

bool ConnectionDetailsLook::copyable(const TunnelState& tunnel, const std::optional<std::string>& ip) {
  // Settling wins over a known address: while connecting or reasserting, an address already held
  // is neither shown nor copied.
  return !settling(tunnel) && ip && !ip->empty();
}

std::string ConnectionDetailsLook::locationText(const std::string& name, const std::string& countryDisplay) {
  if (name.empty()) return countryDisplay;
  if (countryDisplay.empty()) return name;
  return name + ", " + countryDisplay;
}

void ConnectionDetailsLook::adapterReplaced() {
  restartCounters();
}

void ConnectionDetailsLook::setActive(bool on) {
  // Setting the same value again must not restart the running counter loop.
  if (on == active_) return;
  active_ = on;
  Q_EMIT activeChanged();
  restartCounters();
  recompute();
}

// Once a second while the page is shown: the counters when the tunnel is on; the last pair stays
// while it is off.
void ConnectionDetailsLook::restartCounters() {
  // Cancelling comes before the early return, so this call also serves to stop the loop when the
  // page goes inactive, and two loops are not left polling side by side.
  counterTask_.cancel();
  if (!adapter() || !active_ || !adapter()->clock()) return;
  QPointer<ConnectionDetailsLook> self(this);
  // The lambda captures nothing and takes its inputs as parameters: those live in the coroutine
  // frame, whereas captures would die with the temporary closure. The clock and the tunnel are
  // passed by reference and have to outlive the task.
  counterTask_ = TaskHandle<void>::spawn(
      adapter()->model().executor(),
      [](Clock& clock, ModelTunnel& tunnel, QPointer<ConnectionDetailsLook> self) -> boost::asio::awaitable<void> {
        for (;;) {
          auto cs = co_await boost::asio::this_coro::cancellation_state;
          if (cs.cancelled() != boost::asio::cancellation_type::none || !self) co_return;
          if (tunnel.state().isOn()) {
            auto reading = co_await tunnel.fetchCounters();
            cs = co_await boost::asio::this_coro::cancellation_state;
            // The page may have gone, or the task been cancelled, while the fetch was suspended,
            // so both are checked again before `self` is used.
            if (cs.cancelled() != boost::asio::cancellation_type::none || !self) co_return;
            self->counters_ = reading;
            Q_EMIT self->countersChanged();
          }
          try {
            co_await clock.sleep(std::chrono::seconds(1));
          } catch (const boost::system::system_error&) {
            // Cancellation is checked at the top.
          }
        }
      }(*adapter()->clock(), adapter()->model().tunnel(), self));
}

QString ConnectionDetailsLook::connectedFor() const {
  // `figuresShown_` dates from the last `recompute`, but the connected date is read afresh and may
  // have gone since, hence the second check.
  if (!adapter() || !figuresShown_) return {};
  const auto since = adapter()->model().tunnel().connectedSince();
  if (!since) return {};
  const auto now = adapter()->clock() ? adapter()->clock()->wallNow() : std::chrono::system_clock::now();
  return q(ConnectionDuration::text(std::chrono::duration<double>(now - *since).count()));
}

QString ConnectionDetailsLook::downloaded() const {
  return counters_ ? q(L(formatBytes(counters_->rx))) : noFigure();
}

QString ConnectionDetailsLook::uploaded() const {
  return counters_ ? q(L(formatBytes(counters_->tx))) : noFigure();
}

void ConnectionDetailsLook::recompute() {
  TunnelState tunnel = TunnelState::of(TunnelState::Kind::disconnected);
  std::optional<std::string> ip;
  std::optional<FleetServer> server;
  std::optional<Clock::WallTime> since;
  if (adapter()) {
    const auto& m = adapter()->model();
    tunnel = m.tunnel().state();
    ip = m.shownIP();
    server = m.selectedServer();
    since = m.tunnel().connectedSince();
  }
  tunnelOn_ = tunnel.isOn();
  headline_ = q(L(tunnelOn_ ? "Websites see" : "Websites see your real IP"));
  canCopy_ = copyable(tunnel, ip);
  // Gives the same choice as `addressFor`, split up so that only the placeholder goes through the
  // lookup and a real address does not.
  address_ = canCopy_ ? q(*ip) : q(L(checking));
  // A selected server is where traffic leaves only while the tunnel is on. `exitText_` below names
  // its country in either state.
  hasLocation_ = tunnelOn_ && server.has_value();
  if (hasLocation_) {
    locationCode_ = q(CountryFlagArtwork::code(server->country, server->flag));
    locationLine_ = q(locationText(L(server->name), countryName(server->country)));
  } else {
    locationCode_.clear();
    locationLine_ = q(L("Your network"));
  }
  exitText_ = server ? q(countryName(server->country)) : q(L("Location"));
  figuresShown_ = tunnelOn_ && since.has_value();
  // The timer is touched only when it has to change, because starting a running QTimer begins its
  // interval again and would delay the next tick.
  if (figuresShown_ && active_ != tick_.isActive()) {
    if (active_) tick_.start();
    else tick_.stop();
  } else if (!figuresShown_) {
    tick_.stop();
  }
  Q_EMIT changed();
  // `connectedFor` notifies through `ticked`, so it needs this signal to appear or clear without
  // waiting for the timer.
  Q_EMIT ticked();
}

void ConnectionDetailsLook::copy() {
  // Only a real address: never "Checking…" or an empty line.
  if (!canCopy_) return;
  if (auto* clipboard = QGuiApplication::clipboard()) clipboard->setText(address_);
  ++copies_;
  if (copies_ == 1) Q_EMIT copiedChanged();
  // Each tap has its own 1.5 s; the mark goes with the first one's end.
  QTimer::singleShot(copiedMs, this, [this] {
    // With taps at 0 s and 1 s the count reaches 2; the first timer clears it at 1.5 s and
    // signals, and the second, at 2.5 s, finds 0 and stays silent.
    const bool was = copied();
    copies_ = 0;
    if (was) Q_EMIT copiedChanged();
  });
}

}  // namespace wren::ui
