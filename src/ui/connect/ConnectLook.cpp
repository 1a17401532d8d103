/*
 * Keeps the connect page's texts, offer and location menu in step with the model. recompute()
 * gathers the facts, lets ConnectStatus word them, stores the results in fields and then emits
 * changed and ticked. setActive() gates the page's ongoing work: the hold on the other-VPN watch,
 * the one-second tick and the slow timer are wanted only for an active page. The slow timer feeds
 * back into recompute(), which starts a new one only when the shown state differs from slowFor_.
 * User actions reach the model through the adapter.
 */
#include "ui/connect/ConnectLook.h"

#include <QVariantMap>

#include <boost/asio/this_coro.hpp>
#include <chrono>

#include "app/model/AppModel.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"
#include "core/text/Fill.h"
#include "core/text/TextLookup.h"
#include "ui/connect/ConnectionDuration.h"
#include "ui/locations/WideLocations.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

std::string look(std::string_view s) { return L(s); }

}  // namespace

ConnectLook::ConnectLook(QObject* parent) : ModelLook(parent) {
  tick_.setInterval(1000);
  connect(&tick_, &QTimer::timeout, this, &ConnectLook::ticked);
  recompute();
}

ConnectLook::~ConnectLook() {
  slowTask_.cancel();
  if (held_) held_->drop();
}

QString ConnectLook::pauseTitle(int minutes) {
  // Only 60 has its own wording: 15 gives 15 min, and 120 gives 120 min.
  if (minutes == 60) return q(L("1 hour"));
  return q(L("{0} min")).replace(QStringLiteral("{0}"), QString::number(minutes));
}

QString ConnectLook::orbHelpFor(const TunnelState& state) {
  if (state.isOn()) return QStringLiteral("Disconnect (Ctrl+K)");
  if (state.isBusy()) return QStringLiteral("Cancel (Ctrl+K)");
  return QStringLiteral("Connect (Ctrl+K)");
}

QString ConnectLook::connectedLineFor(const TunnelState& shown, std::optional<Clock::WallTime> since, Clock::WallTime now) {
  if (!shown.isOn() || !since) return {};
  // Both are wall times; a start at 10:00:00 read at 10:01:05 passes 65 seconds on.
  return q(L("Connected") + " " + ConnectionDuration::text(std::chrono::duration<double>(now - *since).count()));
}

void ConnectLook::adapterReplaced() {
  OtherVpnWatch::keepHeld(held_, nullptr, false);
  hookWatch();
}

OtherVpnWatch* ConnectLook::otherVpn() const { return adapter() ? adapter()->otherVpn() : nullptr; }

void ConnectLook::setActive(bool on) {
  if (on == active_) return;
  active_ = on;
  hookWatch();
  Q_EMIT activeChanged();
  slowFor_.reset();  // a page shown again starts its slow flag afresh
  recompute();
}

void ConnectLook::hookWatch() {
  // Dropping the earlier connection keeps recompute() from being hooked up twice or to a replaced
  // adapter's watch.
  if (watchConnection_) disconnect(watchConnection_);
  auto* watch = otherVpn();
  if (watch) watchConnection_ = connect(watch, &OtherVpnWatch::changed, this, &ConnectLook::recompute);
  OtherVpnWatch::keepHeld(held_, watch, active_ && watch);
}

void ConnectLook::restartSlow() {
  // The flag is cleared before the check, so leaving a settling state or the page also ends slow.
  slowTask_.cancel();
  slow_ = false;
  if (!adapter() || !active_ || !adapter()->clock() || !slowFor_ || !ConnectStatus::settling(*slowFor_)) return;
  Clock& clock = *adapter()->clock();
  QPointer<ConnectLook> self(this);
  // The values go in as parameters, not captures, because the lambda is a temporary and its
  // captures would be gone once the coroutine resumes. The clock stays a reference and must
  // outlive the wait.
  slowTask_ = TaskHandle<void>::spawn(adapter()->model().executor(), [](Clock& clock, QPointer<ConnectLook> self) -> boost::asio::awaitable<void> {
    co_await clock.sleep(std::chrono::duration_cast<Clock::Duration>(
        std::chrono::duration<double>(ConnectStatus::slowAfterSeconds)));
    auto cs = co_await boost::asio::this_coro::cancellation_state;
    // A cancelled wait belongs to an earlier state, and self is null once the page is destroyed;
    // neither may set the flag.
    if (cs.cancelled() != boost::asio::cancellation_type::none || !self) co_return;
    self->slow_ = true;
    self->recompute();
  }(clock, self));
}

QString ConnectLook::connectedLine() const {
  if (!adapter()) return {};
  const auto& m = adapter()->model();
  const auto now = adapter()->clock() ? adapter()->clock()->wallNow() : std::chrono::system_clock::now();
  return connectedLineFor(m.shownState(), m.tunnel().connectedSince(), now);
}

void ConnectLook::recompute() {
  ConnectStatus::Facts f;
  if (adapter()) {
    const auto& m = adapter()->model();
    const auto shown = m.shownState();
    if (slowFor_ != shown) {
      // Set before restartSlow(), which reads it. When the slow timer calls back with the state
      // unchanged, this block is skipped, so the flag survives and no second timer starts. The
      // facts below take slow_, so they come after.
      slowFor_ = shown;
      restartSlow();
    }
    const bool another = otherVpn() && otherVpn()->anotherVPN();
    f = ConnectStatus::facts(m, another, slow_);
  } else {
    f.shown = TunnelState::of(TunnelState::Kind::disconnected);
  }
  title_ = q(L(ConnectStatus::title(f)));
  detail_ = q(ConnectStatus::detail(f, look));
  switch (ConnectStatus::hint(f)) {
    case ConnectStatus::Hint::otherVpn: hint_ = QStringLiteral("otherVpn"); break;
    case ConnectStatus::Hint::detail: hint_ = QStringLiteral("detail"); break;
    case ConnectStatus::Hint::none: hint_.clear(); break;
  }
  failed_ = ConnectStatus::failed(f);
  const auto offered = ConnectStatus::offered(f);
  offerId_ = offered ? std::optional(offered->id) : std::nullopt;
  offerText_ = offered ? q(ConnectStatus::offerText(*offered, look)) : QString();
  orbKind_ = static_cast<int>(f.shown.kind);
  orbHelp_ = orbHelpFor(f.shown);

  // The location menu.
  std::string country, name;
  std::optional<std::string> flag;
  menuItems_.clear();
  menuFastest_ = false;
  canPause_ = false;
  if (adapter()) {
    const auto& m = adapter()->model();
    const auto selected = m.selectedServer();
    const auto& places = m.publicLocations();
    if (selected) {
      country = selected->country;
      name = selected->name;
      flag = selected->flag;
    } else if (!places.empty()) {
      // With nothing selected the menu shows the first public location, and with none at all a
      // prompt to choose.
      country = places.front().country;
      name = places.front().name;
      flag = places.front().flag;
    }
    menuFastest_ = m.isSignedIn();
    for (const auto& item : WideLocations::items(m)) {
      QVariantMap row;
      row[QStringLiteral("id")] = q(item.id);
      row[QStringLiteral("text")] = q(L(countryName(item.country)) + " \u00b7 " + L(item.city));
      row[QStringLiteral("checked")] = item.selected;
      row[QStringLiteral("enabled")] = !item.down;
      menuItems_.push_back(row);
    }
    canPause_ = m.canPause();
  }
  menuCode_ = q(CountryFlagArtwork::code(country, flag ? std::optional<std::string_view>(*flag) : std::nullopt));
  menuTitle_ = q(country.empty() ? L("Choose a location") : L(countryName(country)));
  menuSubtitle_ = name.empty() ? QString() : q(L(name));
  menuAccessible_ = q(wren::fill(L("Location: {0} {1}"), {country.empty() ? L("none") : countryName(country), name}));

  const bool ticking = active_ && !connectedLine().isEmpty();
  // start() on a running timer begins its second again, so frequent recomputes could hold the tick
  // back; it is touched only on a change.
  if (ticking != tick_.isActive()) {
    if (ticking) tick_.start();
    else tick_.stop();
  }
  Q_EMIT changed();
  Q_EMIT ticked();
}

void ConnectLook::toggle() {
  if (!adapter()) return;
  adapter()->run([](AppModel& m) { return m.toggle(); });
}

void ConnectLook::takeOffer() {
  if (!adapter() || !offerId_) return;
  // The id is copied into the task, so a later recompute that changes offerId_ does not affect it.
  adapter()->run([id = *offerId_](AppModel& m) { return m.connect(id); });
}

void ConnectLook::chooseFastest() {
  if (adapter()) adapter()->selectFastest();
}

void ConnectLook::choose(const QString& id) {
  if (!adapter()) return;
  const std::string wanted = id.toStdString();
  // The rows are read again, not taken from the menu, so a place that went down since is refused
  // and an unknown id does nothing.
  for (const auto& item : WideLocations::items(adapter()->model())) {
    if (item.id != wanted) continue;
    if (item.down) return;
    WideLocations::choose(item, *adapter());
    return;
  }
}

void ConnectLook::showAllLocations() {
  if (adapter()) adapter()->model().setTab(AppModel::Tab::locations);
}

void ConnectLook::pause(int minutes) {
  if (!adapter() || !canPause_) return;
  adapter()->run([minutes](AppModel& m) { return m.pause(minutes); });
}

}  // namespace wren::ui
