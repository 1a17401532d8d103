/*
 * Turns the app model into what the tray panel shows and turns the panel's input into model
 * actions or requests. Changes reach recompute(), which rebuilds the location rows, then emits the
 * signals that make the panel read its texts again. Keys and clicks end in pick(), in a toggle or
 * in a request signal; actions that the adapter runs pass through start(). The highlight is kept
 * as an id, not an index, so it survives a rebuild. Ticking governs both the one-second clock and
 * the hold on the other-VPN watch.
 */
#include "ui/tray/TrayPanelModel.h"

#include <QDateTime>
#include <QLocale>
#include <QVariantMap>

#include <algorithm>
#include <utility>

#include "app/othervpn/ForeignTunnelWatch.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"
#include "core/probe/LatencySignal.h"
#include "core/text/TextLookup.h"
#include "ui/connect/ConnectionDuration.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

const char* const fastestId = "fastest";

}  // namespace

TrayPanelModel::TrayPanelModel(QObject* parent) : ModelLook(parent) {
  clock_.setInterval(1000);
  connect(&clock_, &QTimer::timeout, this, &TrayPanelModel::clockTicked);
}

TrayPanelModel::~TrayPanelModel() {
  // Gives back a hold that is still recorded, since no later setTicking(false) can do it.
  if (held_) held_->drop();
}

void TrayPanelModel::setTicking(bool on) {
  if (on == ticking_) return;
  ticking_ = on;
  Q_EMIT tickingChanged();
  hookWatch();
  runClock();
}

// Ties the model to the current adapter's watch. The old connection goes first, or repeated calls
// would run recompute() several times for one change. The hold is asked for only while ticking and
// while there is a watch.
void TrayPanelModel::hookWatch() {
  if (watchConnection_) disconnect(watchConnection_);
  OtherVpnWatch* watch = adapter() ? adapter()->otherVpn() : nullptr;
  if (watch) watchConnection_ = connect(watch, &OtherVpnWatch::changed, this, &TrayPanelModel::recompute);
  OtherVpnWatch::keepHeld(held_, watch, ticking_ && watch);
}

bool TrayPanelModel::anotherVpn() const {
  const OtherVpnWatch* watch = adapter() ? adapter()->otherVpn() : nullptr;
  return watch && watch->anotherVPN();
}

// A failed tunnel with a message suppresses this row, because secondLine() shows that message
// instead.
bool TrayPanelModel::otherVpnRow() const {
  if (!anotherVpn()) return false;
  const auto s = tunnelShown();
  return !(s.is(TunnelState::Kind::failed) && !s.message.empty());
}

// A true anotherVpn() implies both an adapter and a watch, so the chained calls here and in the
// next getters need no null checks of their own.
QString TrayPanelModel::otherVpnLine() const { return anotherVpn() ? adapter()->otherVpn()->line() : QString(); }
QString TrayPanelModel::otherVpnOpenLabel() const {
  return anotherVpn() ? adapter()->otherVpn()->openLabel() : QString();
}
QString TrayPanelModel::otherVpnWhy() const { return anotherVpn() ? adapter()->otherVpn()->why() : QString(); }
QString TrayPanelModel::otherVpnMessage() const {
  return anotherVpn() ? QString::fromStdString(L(ForeignTunnelWatch::message)) : QString();
}

void TrayPanelModel::openOtherVpn() {
  if (anotherVpn()) adapter()->otherVpn()->openOther();
}

// Runs the clock only while the panel ticks and a connection start is known. It is called again
// from recompute(), since connecting or disconnecting changes the answer.
void TrayPanelModel::runClock() {
  const bool run = ticking_ && connectedSinceMs() > 0;
  if (run == clock_.isActive()) return;
  if (run) clock_.start();
  else clock_.stop();
  // Sent on starting and on stopping, so the time shown is renewed at once and not a second later.
  Q_EMIT clockTicked();
}

QString TrayPanelModel::connectedTime() const {
  const double since = connectedSinceMs();
  if (since <= 0) return {};
  // Both times are in milliseconds since the epoch; a connection made 65000 ms ago gives 65
  // seconds.
  return duration((static_cast<double>(QDateTime::currentMSecsSinceEpoch()) - since) / 1000);
}

void TrayPanelModel::adapterReplaced() {
  // Ends the hold on the old adapter's watch before hookWatch() takes one on the new adapter's, if
  // ticking asks for it.
  OtherVpnWatch::keepHeld(held_, nullptr, false);
  hookWatch();
}

void TrayPanelModel::setSetupFacts(std::function<TraySetupFacts()> facts) {
  facts_ = std::move(facts);
  recompute();
}

TraySetupFacts TrayPanelModel::setup() const { return facts_ ? facts_() : TraySetupFacts{}; }

// Gives the same answer as the set-up part of the tray icon's attention rule, so the button offers
// set-up when the icon asks for it. Signed out, only the install place counts; signed in, a set-up
// that is not ready counts once the extension's state is known.
bool TrayPanelModel::setupPending() const {
  const auto facts = setup();
  return !(facts.isInApplications && (!signedIn() || facts.isReady || facts.extensionUnknown));
}

TunnelState TrayPanelModel::tunnelShown() const { return adapter() ? adapter()->model().shownState() : TunnelState{}; }

// Rebuilds the rows from the model, or leaves them empty without an adapter. A signed-in user with
// a fleet gets the fastest row and then the servers; otherwise the public locations are listed,
// with no fastest row and no selection.
void TrayPanelModel::recompute() {
  entries_.clear();
  if (adapter()) {
    const AppModel& m = adapter()->model();
    if (m.isSignedIn() && !m.fleet().empty()) {
      Entry fastest;
      fastest.id = fastestId;
      fastest.fastest = true;
      entries_.push_back(std::move(fastest));
      const auto selected = m.selectedServer();
      for (const FleetServer& s : m.fleet()) {
        Entry e;
        e.id = s.id;
        e.country = s.country;
        e.flag = s.flag;
        e.city = s.name;
        e.down = !s.isOnline();
        e.selected = selected && selected->id == s.id;
        const auto measured = m.latency().find(s.id);
        // A server without a measurement passes an empty value along with its estimate. When the
        // result is no grade or an unknown one, e.grade stays empty and the row shows no bars.
        const auto signal = LatencySignal::State::resolve(
            measured == m.latency().end() ? std::nullopt : std::optional<std::int64_t>(measured->second),
            m.latencyStale().contains(s.id), s.estMs);
        if (auto grade = signal.grade(); grade && *grade != LatencyGrade::unknown) e.grade = static_cast<int>(*grade);
        entries_.push_back(std::move(e));
      }
    } else {
      for (const PublicLocation& l : m.publicLocations()) {
        Entry e;
        e.id = l.id();
        e.country = l.country;
        e.flag = l.flag;
        e.city = l.name;
        // A busy location still counts as available; a status other than these two marks the row
        // as down.
        e.down = l.status != "online" && l.status != "busy";
        entries_.push_back(std::move(e));
      }
    }
  }
  // The highlight names a location; when that location is gone there is nothing to highlight.
  if (highlighted_ && !indexOf(*highlighted_)) highlighted_.reset();
  // The finished rows are compared with those last announced, so a model change that leaves them
  // alike does not make the list reload. The signals below go out regardless, since titles and
  // toggles may have changed.
  if (auto rows = buildEntries(); rows != shownEntries_) {
    shownEntries_ = std::move(rows);
    Q_EMIT entriesChanged();
  }
  runClock();
  Q_EMIT changed();
  Q_EMIT clockTicked();
}

std::optional<std::size_t> TrayPanelModel::indexOf(const std::string& id) const {
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (entries_[i].id == id) return i;
  }
  return std::nullopt;
}

// Another VPN changes the connected title to "Not protected", and dotTone() goes from mint to
// amber for the same reason.
QString TrayPanelModel::title() const {
  const auto s = tunnelShown();
  switch (s.kind) {
    case TunnelState::Kind::disconnected: return signedIn() ? QStringLiteral("Not connected") : QStringLiteral("Signed out");
    case TunnelState::Kind::connecting:
    case TunnelState::Kind::reasserting: return QStringLiteral("Connecting…");
    case TunnelState::Kind::connected: return anotherVpn() ? QStringLiteral("Not protected") : QStringLiteral("Protected");
    case TunnelState::Kind::disconnecting: return QStringLiteral("Disconnecting…");
    case TunnelState::Kind::failed: return QStringLiteral("Not connected");
  }
  return {};
}

QString TrayPanelModel::dotTone() const {
  switch (tunnelShown().kind) {
    case TunnelState::Kind::disconnected: return QStringLiteral("textFaint");
    case TunnelState::Kind::connected: return anotherVpn() ? QStringLiteral("amber") : QStringLiteral("mint");
    case TunnelState::Kind::failed: return QStringLiteral("rose");
    default: return QStringLiteral("amber");
  }
}

// Picks one line by priority: a failure message first, then nothing when the other-VPN row is
// shown, then a text that fits the tunnel's state. The address is the fallback when disconnected
// without a pause, connected without a switch, or failed without a message.
QString TrayPanelModel::secondLine() const {
  if (!adapter()) return {};
  const AppModel& m = adapter()->model();
  const auto s = tunnelShown();
  if (s.is(TunnelState::Kind::failed) && !s.message.empty()) return q(s.message);
  if (otherVpnRow()) return {};
  auto address = [&]() -> QString {
    if (!m.whoami()) return m.isSignedIn() ? QStringLiteral("Checking your address…") : QString();
    const WhoAmI& w = *m.whoami();
    // The model's shownIP() wins over the address in the lookup result, and the country name falls
    // back to one derived from the code. With no place at all, the separator is left out too.
    const QString ip = q(m.shownIP().value_or(w.ip));
    const QString place = q(w.countryName.empty() ? countryName(w.country) : w.countryName);
    return place.isEmpty() ? ip : ip + QStringLiteral(" · ") + place;
  };
  switch (s.kind) {
    case TunnelState::Kind::disconnected:
      // The model's texts are looked up as templates first, then filled.
      if (auto paused = m.pausedText()) return q(*paused);
      return address();
    case TunnelState::Kind::connecting:
    case TunnelState::Kind::reasserting: return QStringLiteral("Getting a new address…");
    case TunnelState::Kind::connected:
      if (auto switching = m.switchingText()) return q(*switching);
      return address();
    case TunnelState::Kind::disconnecting: return {};
    case TunnelState::Kind::failed: return address();
  }
  return {};
}

QString TrayPanelModel::secondTone() const {
  const auto s = tunnelShown();
  return s.is(TunnelState::Kind::failed) && !s.message.empty() ? QStringLiteral("rose") : QStringLiteral("textDim");
}

// Zero stands for "no running connection", and runClock() and connectedTime() test for it. The
// shown state decides whether there is one, while the start time comes from the tunnel itself.
double TrayPanelModel::connectedSinceMs() const {
  if (!adapter() || !tunnelShown().isOn()) return 0;
  const auto since = adapter()->model().tunnel().connectedSince();
  if (!since) return 0;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::milliseconds>(since->time_since_epoch()).count());
}

QString TrayPanelModel::duration(double seconds) {
  return QString::fromStdString(ConnectionDuration::text(seconds));
}

// The order is the rule: unfinished set-up hides sign-in, and both hide the tunnel's actions. A
// signed-out app outside its install place therefore gives "setup", not "signIn". mainLabel(),
// mainSolid() and pressMain() all follow this answer.
QString TrayPanelModel::mainKind() const {
  if (setupPending()) return QStringLiteral("setup");
  if (!signedIn()) return QStringLiteral("signIn");
  const auto s = tunnelShown();
  if (s.isOn()) return QStringLiteral("disconnect");
  if (s.isBusy()) return QStringLiteral("cancel");
  return QStringLiteral("connect");
}

QString TrayPanelModel::mainLabel() const {
  const QString kind = mainKind();
  if (kind == QLatin1String("setup")) return QStringLiteral("Finish setting up");
  if (kind == QLatin1String("signIn")) return QStringLiteral("Sign in");
  if (kind == QLatin1String("disconnect")) return QStringLiteral("Disconnect");
  if (kind == QLatin1String("cancel")) return QStringLiteral("Cancel");
  return QStringLiteral("Connect");
}

bool TrayPanelModel::mainSolid() const {
  const QString kind = mainKind();
  return kind != QLatin1String("disconnect") && kind != QLatin1String("cancel");
}

bool TrayPanelModel::canPause() const {
  if (!adapter()) return false;
  const AppModel& m = adapter()->model();
  // Reads the tunnel's own state, not shownState(), so a pause is offered only while the tunnel is
  // really on. The kill switch or a pause already running rules it out.
  return m.isSignedIn() && !m.killSwitch() && m.tunnel().state().isOn() && !m.pausedUntil();
}

QString TrayPanelModel::locationsHeading() const {
  return signedIn() ? QStringLiteral("Location") : QStringLiteral("Locations");
}

QStringList TrayPanelModel::litIds() const {
  QStringList out;
  if (highlighted_) out << q(*highlighted_);
  // The pointer lights only rows that click() would accept, whereas the keyboard highlight may
  // rest on an unavailable one. A hovered id whose row is gone is not found and lights nothing.
  if (const auto i = indexOf(hovered_.toStdString()); i && (entries_[*i].fastest || !entries_[*i].down)) out << hovered_;
  return out;
}

QVariantList TrayPanelModel::buildEntries() const {
  QVariantList out;
  const bool on = tunnelShown().isOn();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    QVariantMap row;
    const QString id = q(e.id);
    const bool enabled = e.fastest || !e.down;
    const std::string code = e.fastest ? std::string() : CountryFlagArtwork::code(e.country, e.flag);
    const QString name = e.fastest ? QStringLiteral("Fastest location") : q(countryName(code));
    row[QStringLiteral("id")] = id;
    row[QStringLiteral("fastest")] = e.fastest;
    row[QStringLiteral("country")] = q(code);
    row[QStringLiteral("city")] = q(e.city);
    row[QStringLiteral("name")] = name;
    row[QStringLiteral("down")] = e.down;
    row[QStringLiteral("enabled")] = enabled;
    row[QStringLiteral("selected")] = e.selected;
    // Selected alone is not enough: a chosen server becomes active only while the tunnel is shown
    // as on.
    row[QStringLiteral("active")] = !e.fastest && e.selected && on;
    // The first match wins, so a selected server that goes down shows "unavailable" in place of
    // its check, and the selected row gives up its bars for the check.
    QString trailing;
    if (e.fastest) trailing = QStringLiteral("shortcut");
    else if (e.down) trailing = QStringLiteral("unavailable");
    else if (e.selected) trailing = QStringLiteral("check");
    else if (e.grade) trailing = QStringLiteral("bars");
    row[QStringLiteral("trailing")] = trailing;
    row[QStringLiteral("grade")] = e.grade.value_or(static_cast<int>(LatencyGrade::unknown));
    row[QStringLiteral("accessibleName")] =
        e.fastest ? name : name + QStringLiteral(", ") + q(e.city) + (e.down ? QStringLiteral(", unavailable") : QString());
    out.append(row);
  }
  return out;
}

int TrayPanelModel::listHeight() const {
  // The list shrinks with few rows, down to zero for none, and stops growing at visibleRows rows.
  return rowHeight * static_cast<int>(std::min<std::size_t>(entries_.size(), visibleRows));
}

int TrayPanelModel::highlightedIndex() const {
  if (!highlighted_) return -1;
  const auto i = indexOf(*highlighted_);
  return i ? static_cast<int>(*i) : -1;
}

void TrayPanelModel::setHovered(const QString& id) {
  if (id == hovered_) return;
  hovered_ = id;
  Q_EMIT changed();
}

bool TrayPanelModel::signedIn() const { return adapter() && adapter()->model().isSignedIn(); }
bool TrayPanelModel::killSwitch() const { return adapter() && adapter()->model().killSwitch(); }
bool TrayPanelModel::autoConnect() const { return adapter() && adapter()->model().autoConnect(); }
bool TrayPanelModel::blockTrackers() const {
  return adapter() && adapter()->model().account() && adapter()->model().account()->dnsBlocking;
}
bool TrayPanelModel::blockTrackersEnabled() const { return adapter() && !adapter()->model().busy(); }
bool TrayPanelModel::attention() const { return adapter() && adapter()->model().notice().has_value(); }

QString TrayPanelModel::avatar() const {
  if (adapter() && adapter()->model().account() && adapter()->model().account()->email) {
    // Takes the first letter or digit, so an address that starts with "_k" gives "K"; with none,
    // or no address, the "W" below is used.
    for (const QChar c : q(*adapter()->model().account()->email)) {
      if (c.isLetterOrNumber()) return c.toUpper();
    }
  }
  return QStringLiteral("W");
}

QString TrayPanelModel::accountLabel() const {
  if (adapter() && adapter()->model().account() && adapter()->model().account()->email) {
    return q(*adapter()->model().account()->email);
  }
  return QStringLiteral("Account");
}

// The result tells the caller whether the key was used up. Escape uses it up only when it clears a
// highlight; otherwise it asks for the panel to close and returns false.
bool TrayPanelModel::key(int key) {
  switch (key) {
    case Qt::Key_Down: move(1); return true;
    case Qt::Key_Up: move(-1); return true;
    case Qt::Key_Escape: return escape();
    case Qt::Key_Return:
    case Qt::Key_Enter: pressMain(); return true;
    default: return false;
  }
}

void TrayPanelModel::move(int step) {
  const auto n = static_cast<long>(entries_.size());
  if (n == 0) return;
  const auto at = highlighted_ ? indexOf(*highlighted_) : std::nullopt;
  long target = 0;
  // With five rows and no highlight, Down starts at row 0 and Up at row 4. From row 4 a further
  // Down gives 5, which the clamp brings back to 4, so the ends do not wrap.
  if (!at) target = step < 1 ? n - 1 : 0;
  else target = static_cast<long>(*at) + step;
  target = std::clamp(target, 0L, n - 1);
  highlighted_ = entries_[static_cast<std::size_t>(target)].id;
  Q_EMIT changed();
}

bool TrayPanelModel::escape() {
  if (highlighted_) {
    highlighted_.reset();
    Q_EMIT changed();
    return true;
  }
  Q_EMIT closeRequested();
  return false;
}

// Set-up and sign-in come before any highlighted row; the highlight counts only once primary() is
// reached.
void TrayPanelModel::pressMain() {
  if (!adapter()) return;
  const QString kind = mainKind();
  if (kind == QLatin1String("setup")) {
    // Sent before the request for the main window, so the set-up pages are already asked for when
    // that window opens.
    Q_EMIT setupRequested();
    Q_EMIT openMainRequested();
  } else if (kind == QLatin1String("signIn")) {
    Q_EMIT openMainRequested();
    adapter()->model().setPendingAction(AppModel::PendingAction::signIn());
  } else {
    primary();
  }
}

// A highlighted row turns the main button into a choice of that location; with none, the button
// toggles the tunnel.
void TrayPanelModel::primary() {
  if (!adapter()) return;
  if (highlighted_ && indexOf(*highlighted_)) {
    pick(q(*highlighted_));
    return;
  }
  start(QStringLiteral("toggle"), [](AppModel& m) { return m.toggle(); });
}

void TrayPanelModel::click(const QString& id) {
  const auto i = indexOf(id.toStdString());
  if (!i) return;
  const Entry& e = entries_[*i];
  if (!e.fastest && e.down) return;
  pick(id);
}

void TrayPanelModel::pick(const QString& id) {
  if (!adapter()) return;
  const auto i = indexOf(id.toStdString());
  if (!i) return;
  // A copy, because the signal and the actions below can lead to recompute(), which clears
  // entries_ and would leave a reference dangling.
  const Entry entry = entries_[*i];
  // The highlight is spent by the choice, so the next Enter acts on the tunnel and does not pick
  // the same row again.
  if (highlighted_) {
    highlighted_.reset();
    Q_EMIT changed();
  }
  AppModel& m = adapter()->model();
  if (entry.fastest) {
    start(QStringLiteral("fastest"), [](AppModel& model) { return model.selectFastest(); });
  } else if (!m.isSignedIn()) {
    Q_EMIT openMainRequested();
    m.setPendingAction(AppModel::PendingAction::signIn());
  } else if (!m.fleet().empty()) {
    // The action takes its own copy of the id, as it may run after this call has returned.
    start(QStringLiteral("select ") + q(entry.id), [serverId = entry.id](AppModel& model) { return model.select(serverId); });
  } else {
    m.setPendingAction(AppModel::PendingAction::signIn());
  }
}

// Hands the action to the adapter first and announces it afterwards; the name is only a label for
// listeners and does not affect what runs.
void TrayPanelModel::start(const QString& name, ModelAdapter::Action action) {
  adapter()->run(std::move(action));
  Q_EMIT actionStarted(name);
}

void TrayPanelModel::pause() {
  // Checks again at the moment of the press, since the tunnel may have changed after the panel
  // last drew the button.
  if (!adapter() || !canPause()) return;
  start(QStringLiteral("pause"), [](AppModel& m) { return m.pause(quickPauseMinutes); });
}

void TrayPanelModel::setKillSwitch(bool on) {
  if (adapter()) adapter()->model().setKillSwitch(on);
}

void TrayPanelModel::setAutoConnect(bool on) {
  if (adapter()) adapter()->model().setAutoConnect(on);
}

void TrayPanelModel::setBlockTrackers(bool on) {
  if (!adapter()) return;
  start(QStringLiteral("dnsBlocking"), [on](AppModel& m) { return m.setDnsBlocking(on); });
}

void TrayPanelModel::openAll() {
  Q_EMIT openMainRequested();
  if (adapter()) adapter()->model().setTab(AppModel::Tab::locations);
}

void TrayPanelModel::openAccount() {
  if (!adapter()) return;
  // Read before the signal, whose handlers run at once and could change the sign-in state; the
  // choice below must rest on what the user saw when clicking.
  const bool was = adapter()->model().isSignedIn();
  Q_EMIT openMainRequested();
  if (was) adapter()->model().setTab(AppModel::Tab::account);
  else adapter()->model().setPendingAction(AppModel::PendingAction::signIn());
}

void TrayPanelModel::openMain() { Q_EMIT openMainRequested(); }
void TrayPanelModel::openSettings() { Q_EMIT settingsRequested(); }
void TrayPanelModel::quit() { Q_EMIT quitRequested(); }

// Prepares each opening: clears the old highlight, so Enter acts on the tunnel first, and starts a
// sync so the rows and texts can catch up while the panel is open.
void TrayPanelModel::shown() {
  if (highlighted_) {
    highlighted_.reset();
    Q_EMIT changed();
  }
  if (adapter()) start(QStringLiteral("sync"), [](AppModel& m) { return m.syncNow(false); });
}

}  // namespace wren::ui
