/*
 * Turns the app model's state into the values the side column shows and passes its actions on to
 * the model. `recompute` is the centre: it ranks the locations into `rows_`, copies the card and
 * switch values, then decides from the tunnel's on-state whether sampling must restart.
 * `restartSampling` spawns a `RateSampler` run that fills the shared `sampler_`, and the rate
 * texts read it only while `tunnelOn_` is set. `adapterReplaced` and `setActive` empty
 * `sampledOn_`, which forces such a restart. The switch setters write to the model alone; the
 * cached copies follow at the next recompute.
 */
#include "ui/connect/DashboardSideLook.h"

#include <QVariantMap>

#include "app/model/AppModel.h"
#include "app/othervpn/ForeignTunnelWatch.h"
#include "core/format/ByteFormat.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"
#include "core/text/TextLookup.h"
#include "ui/locations/WideLocations.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
DashboardSideLook::DashboardSideLook(QObject* parent) : ModelLook(parent) { recompute(); }

DashboardSideLook::~DashboardSideLook() { sampling_.cancel(); }

QString DashboardSideLook::addressFor(const TunnelState& shown, const std::optional<std::string>& ip) {
  if (shown.kind == TunnelState::Kind::connecting || shown.kind == TunnelState::Kind::reasserting) {
    return QStringLiteral("\u2026");
  }
  // An empty string counts as no address, and `addressFaint` recognises the result by comparing it
  // with `noFigure()`.
  return ip && !ip->empty() ? q(*ip) : noFigure();
}

QString DashboardSideLook::rateText(std::optional<double> bytesPerSecond) {
  return bytesPerSecond ? q(L(formatRate(*bytesPerSecond))) : noFigure();
}

void DashboardSideLook::adapterReplaced() {
  // Drop the old watch's connection first, or a watch that outlives its adapter would go on
  // triggering recomputes here.
  if (watchConnection_) disconnect(watchConnection_);
  if (auto* watch = adapter() ? adapter()->otherVpn() : nullptr) {
    watchConnection_ = connect(watch, &OtherVpnWatch::changed, this, &DashboardSideLook::recompute);
  }
  // An empty value equals neither true nor false, so the next recompute with an adapter restarts
  // the sampling against the new model.
  sampledOn_.reset();
}

void DashboardSideLook::setActive(bool on) {
  if (on == active_) return;
  active_ = on;
  // A list that leaves the screen forgets its frozen order.
  if (!on) order_.release();
  sampledOn_.reset();
  Q_EMIT activeChanged();
  recompute();
}

// Only the tunnel's own on-state (not the shown state) restarts the sampling; every restart clears
// the speeds first.
void DashboardSideLook::restartSampling() {
  // Cancel before the reset: a cancelled run checks for that after each wait and writes nothing
  // more, so the cleared speeds stay cleared.
  sampling_.cancel();
  sampler_->reset();
  Q_EMIT ratesChanged();
  if (!adapter() || !active_ || !adapter()->clock()) return;
  QPointer<DashboardSideLook> self(this);
  // The model's tunnel: the adapter's model outlives its views' tasks.
  ModelTunnel& tunnel = adapter()->model().tunnel();
  // The run shares ownership of `sampler_` and reaches this object only through `self`, so it may
  // finish winding down after the object is gone.
  sampling_ = TaskHandle<void>::spawn(
      adapter()->model().executor(),
      RateSampler::run(
          sampler_, *adapter()->clock(), [&tunnel] { return tunnel.state().isOn(); },
          [&tunnel] { return tunnel.fetchCounters(); },
          [self] {
            if (self) Q_EMIT self->ratesChanged();
          }));
}

QString DashboardSideLook::rxText() const { return tunnelOn_ ? rateText(sampler_->rx()) : noFigure(); }
QString DashboardSideLook::txText() const { return tunnelOn_ ? rateText(sampler_->tx()) : noFigure(); }
// One speed stands for both, since the sampler sets rx and tx together, from the second answered
// reading on.
bool DashboardSideLook::ratesKnown() const { return tunnelOn_ && sampler_->rx().has_value(); }
QString DashboardSideLook::rxAccessible() const {
  return q(L("Download")) + QLatin1Char(' ') + (ratesKnown() ? rxText() : q(L("none")));
}
QString DashboardSideLook::txAccessible() const {
  return q(L("Upload")) + QLatin1Char(' ') + (ratesKnown() ? txText() : q(L("none")));
}

void DashboardSideLook::recompute() {
  rows_.clear();
  shown_.clear();
  if (!adapter()) {
    Q_EMIT changed();
    return;
  }
  auto& m = adapter()->model();
  const auto selectedId = m.selectedServer() ? std::optional(m.selectedServer()->id) : std::nullopt;
  const auto items = WideLocations::items(m);
  const auto ranked = QuickLocationOrder::rank(items, [&m](const std::string& id) -> std::optional<std::int64_t> {
    const auto signal = m.signal(id);
    // No signal means no latency, which sorts the item last and keeps the order from being frozen.
    if (signal.kind() == LatencySignal::State::Kind::none) return std::nullopt;
    return signal.ms();
  });
  // An inactive look freezes no order; `setActive(false)` has released the old one, so `rows`
  // falls back to the plain ranking.
  if (active_) order_.update(selectedId, ranked);
  shown_ = order_.rows(selectedId, ranked);
  for (const auto& item : shown_) {
    const auto signal = m.signal(item.id);
    const auto grade = signal.grade();
    const std::string country = countryName(item.country);
    QVariantMap row;
    row[QStringLiteral("id")] = q(item.id);
    row[QStringLiteral("code")] = q(CountryFlagArtwork::code(item.country, item.flag ? std::optional<std::string_view>(*item.flag) : std::nullopt));
    row[QStringLiteral("country")] = q(L(country));
    row[QStringLiteral("city")] = q(L(item.city));
    row[QStringLiteral("help")] = q(L(country) + " \u00b7 " + L(item.city));
    row[QStringLiteral("grade")] = grade ? static_cast<int>(*grade) : -1;
    row[QStringLiteral("alpha")] = signal.alpha();
    row[QStringLiteral("selected")] = item.selected;
    rows_.push_back(row);
  }

  const auto shown = m.shownState();
  const bool another = adapter()->otherVpn() && adapter()->otherVpn()->anotherVPN();
  cardShown_ = m.isSignedIn();
  address_ = addressFor(shown, m.shownIP());
  showRates_ = shown.isOn() && !another;
  pingText_ = shown.isOn() && m.tunnelPingMs() ? QString::number(*m.tunnelPingMs()) + QStringLiteral(" ms") : QString();
  warning_ = q(L(another ? ForeignTunnelWatch::shortText : std::string_view("Not protected")));
  warningAmber_ = another;
  killSwitch_ = m.killSwitch();
  autoConnect_ = m.autoConnect();
  localSitesShown_ = m.localSitesCountry().has_value();
  localSitesOn_ = m.localSitesOn();

  const bool on = m.tunnel().state().isOn();
  const bool wasOn = tunnelOn_;
  // Set before `restartSampling`, whose `ratesChanged` makes the rate getters read it.
  tunnelOn_ = on;
  if (sampledOn_ != on) {
    sampledOn_ = on;
    restartSampling();
  } else if (wasOn != on) {
    Q_EMIT ratesChanged();
  }
  Q_EMIT changed();
}

void DashboardSideLook::setKillSwitch(bool on) {
  if (adapter()) adapter()->model().setKillSwitch(on);
}

void DashboardSideLook::setAutoConnect(bool on) {
  if (adapter()) adapter()->model().setAutoConnect(on);
}

// Asks the model for the kill switch instead of the cached `killSwitch_`, which is only as fresh
// as the last recompute.
void DashboardSideLook::setLocalSitesOn(bool on) {
  // An explicit choice; a disabled line cannot be flipped.
  if (adapter() && !adapter()->model().killSwitch()) adapter()->model().setLocalSitesChoice(on);
}

void DashboardSideLook::choose(const QString& id) {
  if (!adapter()) return;
  // Search the rows last built: `WideLocations::choose` takes the whole item, and an id no longer
  // among them does nothing.
  for (const auto& item : shown_) {
    if (item.id == id.toStdString()) {
      WideLocations::choose(item, *adapter());
      return;
    }
  }
}

void DashboardSideLook::showAllLocations() {
  if (adapter()) adapter()->model().setTab(AppModel::Tab::locations);
}

}  // namespace wren::ui
