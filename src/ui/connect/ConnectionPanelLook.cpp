/*
 * Combines state cached by `recompute` with figures that a sampling task gathers in a shared
 * `RateSampler`. `recompute` is the hub: it compares the tunnel's on-state with `sampledOn_` and
 * calls `restart` when they differ. Clearing `sampledOn_` is how the other methods ask for a fresh
 * run, which then begins at the next `recompute`. The figure getters read the sampler on demand,
 * prompted by `sampled`.
 */
#include "ui/connect/ConnectionPanelLook.h"

#include <chrono>

#include "app/model/AppModel.h"
#include "core/format/ByteFormat.h"
#include "core/text/TextLookup.h"
#include "ui/adapter/ShellLook.h"
#include "ui/connect/ConnectionDuration.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
ConnectionPanelLook::ConnectionPanelLook(QObject* parent) : ModelLook(parent) {
  tick_.setInterval(1000);
  connect(&tick_, &QTimer::timeout, this, &ConnectionPanelLook::ticked);
  recompute();
}

ConnectionPanelLook::~ConnectionPanelLook() { sampling_.cancel(); }

std::string ConnectionPanelLook::addressFor(const TunnelState& tunnel, const std::optional<std::string>& ip) {
  if (tunnel.kind == TunnelState::Kind::connecting || tunnel.kind == TunnelState::Kind::reasserting) {
    return "Connecting\u2026";
  }
  return ip && !ip->empty() ? *ip : noFigure().toStdString();
}

QString ConnectionPanelLook::pingFor(bool on, std::optional<std::int64_t> ms) {
  return on && ms ? QString::number(*ms) + QStringLiteral(" ms") : noFigure();
}

void ConnectionPanelLook::adapterReplaced() {
  // Forces a restart even if the new adapter's tunnel has the same on-state as the old one.
  sampledOn_.reset();
}

void ConnectionPanelLook::setActive(bool on) {
  if (on == active_) return;
  active_ = on;
  // Has to come before `recompute`, which would otherwise see an unchanged on-state and neither
  // start nor stop the sampling.
  sampledOn_.reset();
  Q_EMIT activeChanged();
  recompute();
}

// Every change of the tunnel's on-state starts over from nothing shown.
void ConnectionPanelLook::restart() {
  // The old run is cancelled before the reset because both runs use the same sampler. The signal
  // follows even when no new run starts, so the view drops the old figures.
  sampling_.cancel();
  sampler_->reset();
  Q_EMIT sampled();
  if (!adapter() || !active_ || !adapter()->clock()) return;
  QPointer<ConnectionPanelLook> self(this);
  ModelTunnel& tunnel = adapter()->model().tunnel();
  // The task shares ownership of the sampler, and its callback holds only a QPointer, so a panel
  // destroyed during a run is not signalled. The tunnel is captured by reference and must outlive
  // the task.
  sampling_ = TaskHandle<void>::spawn(adapter()->model().executor(),
                                      RateSampler::run(
                                          sampler_, *adapter()->clock(), [&tunnel] { return tunnel.state().isOn(); },
                                          [&tunnel] { return tunnel.fetchCounters(); },
                                          [self] {
                                            if (self) Q_EMIT self->sampled();
                                          }));
}

QString ConnectionPanelLook::connectedFor() const {
  if (!adapter() || !on_) return noFigure();
  const auto since = adapter()->model().tunnel().connectedSince();
  if (!since) return noFigure();
  const auto now = adapter()->clock() ? adapter()->clock()->wallNow() : std::chrono::system_clock::now();
  return q(ConnectionDuration::text(std::chrono::duration<double>(now - *since).count()));
}

// Two conditions guard each figure: `on_` hides what the sampler holds once the tunnel is off, and
// the optional covers the time before a rate exists.
QString ConnectionPanelLook::rxText() const { return on_ && sampler_->rx() ? q(L(formatRate(*sampler_->rx()))) : noFigure(); }
QString ConnectionPanelLook::txText() const { return on_ && sampler_->tx() ? q(L(formatRate(*sampler_->tx()))) : noFigure(); }
QString ConnectionPanelLook::downloaded() const {
  return on_ && sampler_->totals() ? q(L(formatBytes(sampler_->totals()->rx))) : noFigure();
}
QString ConnectionPanelLook::uploaded() const {
  return on_ && sampler_->totals() ? q(L(formatBytes(sampler_->totals()->tx))) : noFigure();
}

void ConnectionPanelLook::recompute() {
  TunnelState tunnel = TunnelState::of(TunnelState::Kind::disconnected);
  std::optional<std::string> ip;
  std::optional<std::int64_t> ms;
  // Set first, so a missing adapter, server or server name does not leave the previous location
  // standing.
  location_ = noFigure();
  if (adapter()) {
    const auto& m = adapter()->model();
    tunnel = m.tunnel().state();
    ip = m.shownIP();
    ms = m.tunnelPingMs();
    if (auto server = m.selectedServer(); server && !server->name.empty()) location_ = q(L(server->name));
  }
  on_ = tunnel.isOn();
  const auto status = ShellLook::describe(tunnel.kind);
  statusWord_ = q(status.text);
  statusColour_ = q(status.colour);
  address_ = q(L(addressFor(tunnel, ip)));
  ping_ = pingFor(on_, ms);
  // An empty optional differs from both true and false, so a cleared `sampledOn_` restarts in
  // either state. If it holds true and the tunnel is still on, the run and its rates carry on
  // undisturbed.
  if (sampledOn_ != on_) {
    sampledOn_ = on_;
    restart();
  }
  const bool ticking = active_ && on_;
  // Acts only on a difference, since starting a running timer again would push back its next tick.
  if (ticking != tick_.isActive()) {
    if (ticking) tick_.start();
    else tick_.stop();
  }
  Q_EMIT changed();
  Q_EMIT ticked();
}

}  // namespace wren::ui
