/*
 * Turns the app model, a search text and a region into maps QML can draw, and turns clicks into
 * model calls and tasks. Every input leads to recompute(), which takes one page from LocationCards
 * and derives the sections, chips and empty text from it, so these agree with one another; the
 * hero getters read that same stored page. Actions run the other way and look at the live model
 * instead of the page. The public actions and probe() return early when there is no adapter; go()
 * relies on its callers for that check.
 */
#include "ui/locations/LocationsLook.h"

#include <QVariantMap>

#include <algorithm>

#include "app/model/AppModel.h"
#include "core/geo/CountryName.h"
#include "core/text/TextLookup.h"
#include "ui/kit/QtText.h"

namespace wren::ui {
namespace {

QString lq(std::string_view text) { return QString::fromStdString(L(text)); }

// QML compares these strings, so they must stay in step with it. `none` leaves the switch and
// gives an empty string; without a default case, a compiler can warn when a new mark is not
// handled.
const char* markName(LocationCards::Mark mark) {
  switch (mark) {
    case LocationCards::Mark::backSoon:
      return "backSoon";
    case LocationCards::Mark::check:
      return "check";
    case LocationCards::Mark::bars:
      return "bars";
    case LocationCards::Mark::none:
      break;
  }
  return "";
}

// Both halves are needed: a signed-in user whose fleet is empty counts as "no", and open() then
// takes the sign-in path.
bool fleetShown(const AppModel& model) { return model.isSignedIn() && !model.fleet().empty(); }

// Busy counts as on, so a click while a connection is still being made is not taken for a fresh
// connect.
bool tunnelOnOrBusy(const AppModel& model) {
  const auto state = model.tunnel().state();
  return state.isOn() || state.isBusy();
}

}  // namespace

LocationsLook::LocationsLook(QObject* parent) : ModelLook(parent) {
  // The 300 s become 300,000 ms here; the timer itself starts only in setActive(true).
  timer_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(probeEvery));
  connect(&timer_, &QTimer::timeout, this, [this] { probe(true); });
  // Fills the "All" chip and the empty text at once, so QML has something to bind before an
  // adapter is set. During construction this virtual call reaches this class's own version.
  recompute();
}

void LocationsLook::adapterReplaced() {
  // If the page became active without an adapter, the probe in setActive() did nothing. Asking
  // here makes up for it, so the new adapter need not wait for the timer.
  if (active_) probe(false);
}

void LocationsLook::setQuery(const QString& query) {
  if (query == query_) return;
  query_ = query;
  // Sent before the rebuild: a handler that reads `sections` here still sees the old ones, and
  // must wait for changed().
  Q_EMIT queryChanged();
  recompute();
}

void LocationsLook::setRegion(int region) {
  // The chosen region is kept even while it holds no card: its chip comes back with it.
  const int next = Region::fromRaw(region) ? region : -1;
  // Compared after an unknown number has become -1, so such a number while "All" is chosen signals
  // nothing.
  if (next == region_) return;
  region_ = next;
  Q_EMIT regionChanged();
  recompute();
}

void LocationsLook::setActive(bool active) {
  if (active == active_) return;
  active_ = active;
  if (active_) {
    probe(false);
    // The first forced probe comes a full interval after the page is shown, and hiding and showing
    // it starts the count again.
    timer_.start();
  } else {
    timer_.stop();
  }
  Q_EMIT activeChanged();
}

void LocationsLook::setProbing(bool probing) {
  if (probing == probing_) return;
  probing_ = probing;
  Q_EMIT probingChanged();
}

QVariantMap LocationsLook::toMap(const LocationCards::Card& card) {
  const QString name = lq(countryName(card.country));
  const QString state = lq(LocationCards::stateText(card));
  const bool shownSelected = LocationCards::shownSelected(card);
  QString accessible = name + QStringLiteral(", ") + state;
  if (shownSelected) accessible += QStringLiteral(", selected");
  // A signal may have no grade; QML then gets -1 in place of the grade's number.
  const auto grade = card.signal.grade();
  return {{QStringLiteral("id"), q(card.id)},
          {QStringLiteral("flagCode"), q(LocationCards::flagCode(card))},
          {QStringLiteral("name"), name},
          {QStringLiteral("city"), q(card.city)},
          {QStringLiteral("stateText"), state},
          {QStringLiteral("online"), card.online},
          {QStringLiteral("warns"), LocationCards::warns(card)},
          {QStringLiteral("selected"), shownSelected},
          {QStringLiteral("mark"), QString::fromLatin1(markName(LocationCards::mark(card)))},
          {QStringLiteral("grade"), grade ? static_cast<int>(static_cast<LatencyGrade::Value>(*grade)) : -1},
          {QStringLiteral("gradeAlpha"), card.signal.alpha()},
          {QStringLiteral("opacity"), LocationCards::opacity(card)},
          {QStringLiteral("accessibleName"), accessible}};
}

void LocationsLook::recompute() {
  const std::string query = query_.toStdString();
  const auto chosen = region_ >= 0 ? Region::fromRaw(region_) : std::nullopt;
  if (adapter()) {
    page_ = LocationCards::page(adapter()->model(), query, chosen);
  } else {
    // Resetting the page keeps cards and a hero pick of an earlier model from staying on screen.
    page_ = {};
  }
  sections_.clear();
  for (const auto& section : page_.groups) {
    QVariantList cards;
    cards.reserve(static_cast<qsizetype>(section.cards.size()));
    for (const auto& card : section.cards) cards.push_back(toMap(card));
    sections_.push_back(QVariantMap{{QStringLiteral("title"), lq(section.title)},
                                    {QStringLiteral("count"), static_cast<int>(section.cards.size())},
                                    {QStringLiteral("cards"), cards}});
  }
  chips_.clear();
  // The marking follows shownRegion(), not `region_`. When it is empty "All" is marked, and since
  // an empty optional equals no region, no other chip is marked along with it.
  const auto shown = LocationCards::shownRegion(chosen, page_.present);
  chips_.push_back(QVariantMap{{QStringLiteral("region"), -1},
                               {QStringLiteral("title"), lq("All")},
                               {QStringLiteral("selected"), !shown.has_value()}});
  for (auto region : page_.present) {
    chips_.push_back(QVariantMap{{QStringLiteral("region"), static_cast<int>(region)},
                                 {QStringLiteral("title"), lq(Region::label(region))},
                                 {QStringLiteral("selected"), shown == region}});
  }
  showChips_ = LocationCards::showChips(query, page_.present);
  emptyText_ = page_.cards.empty()
                   ? q(LocationCards::emptyMessage(query, adapter() && adapter()->model().isSignedIn()))
                   : QString();
  // Sent on every pass without comparing, because showPing and heroConnected read the model live
  // and depend on this signal to be read again.
  Q_EMIT changed();
}

QString LocationsLook::heroTitle() const {
  if (page_.best) return lq(countryName(page_.best->country));
  return lq("Fastest location");
}

QString LocationsLook::heroSubtitle() const {
  if (page_.best) return lq(page_.best->name);
  const bool signedIn = adapter() && adapter()->model().isSignedIn();
  return lq(signedIn ? "Best available connection" : "Sign in to find a connection");
}

// flagCode() takes a card, so a temporary one carries the pick's country and flag. The hero thus
// gets its flag by the same rule as the cards.
QString LocationsLook::heroFlag() const {
  if (!page_.best) return {};
  LocationCards::Card card;
  card.country = page_.best->country;
  card.flag = page_.best->flag;
  return q(LocationCards::flagCode(card));
}

// True only when the selected server is the hero's pick and the tunnel is on; a busy tunnel, or
// one on another server, gives false.
bool LocationsLook::heroConnected() const {
  if (!adapter() || !page_.best) return false;
  const AppModel& model = adapter()->model();
  const auto selected = model.selectedServer();
  return selected && selected->id == page_.best->id && model.tunnel().state().isOn();
}

void LocationsLook::open(const QString& id) {
  if (!adapter()) return;
  AppModel& model = adapter()->model();
  // Read afresh: the model may have changed since the last recompute reached QML.
  const auto cards = LocationCards::all(model);
  const std::string key = id.toStdString();
  const auto it = std::find_if(cards.begin(), cards.end(), [&](const auto& c) { return c.id == key; });
  if (it == cards.end()) return;
  // Tested before sign-in, so a signed-out user who clicks an offline location gets the notice and
  // not a sign-in request.
  if (!it->online) {
    model.setNotice(AppModel::Notice::locationDown(countryName(it->country), it->reason.value_or("")));
    return;
  }
  if (!fleetShown(model)) {
    model.setPendingAction(AppModel::PendingAction::signIn());
    return;
  }
  // The server is already in use or on its way, so only the tab changes. A selected card with the
  // tunnel off falls through to go() and connects.
  if (it->selected && tunnelOnOrBusy(model)) {
    model.setTab(AppModel::Tab::connect);
    return;
  }
  go(it->id);
}

// Needs an adapter. The task takes its own copy of `id`, because the callers pass a field of a
// local that is gone once they return.
void LocationsLook::go(const std::string& id) {
  adapter()->model().setTab(AppModel::Tab::connect);
  // The tunnel's state is read when the task runs: a switch while on or busy, else a connect.
  adapter()->run([id](AppModel& m) { return tunnelOnOrBusy(m) ? m.select(id) : m.connect(id); });
}

void LocationsLook::connectFastest() {
  if (!adapter()) return;
  if (const auto pick = LocationCards::best(adapter()->model())) {
    go(pick->id);
    return;
  }
  // With no pick the model gets no id, and the tab is not switched here.
  adapter()->run([](AppModel& m) { return m.connect(std::nullopt); });
}

void LocationsLook::probe(bool force) {
  if (!adapter()) return;
  adapter()->run([force](AppModel& m) { return m.probeLatencies(force); });
}

namespace {

// `look` and `done` are taken by value so that they live in the coroutine's frame across both
// waits; a reference to the caller's locals would dangle.
boost::asio::awaitable<void> refreshThenProbe(AppModel& model, QPointer<LocationsLook> look,
                                              std::function<void(LocationsLook&)> done) {
  // The button comes back however the sync or the probe ends.
  struct Done {
    QPointer<LocationsLook> look;
    std::function<void(LocationsLook&)> done;
    ~Done() {
      // The page may have been destroyed during the waits; the QPointer is then null and the
      // callback is skipped.
      if (look) done(*look);
    }
  } guard{std::move(look), std::move(done)};
  // The sync comes first so that the probe works on the model as the sync left it. If the sync
  // throws, the probe is skipped but the guard still runs.
  co_await model.syncNow(true);
  co_await model.probeLatencies(true);
}

}  // namespace

void LocationsLook::refreshPing() {
  if (!adapter() || probing_) return;
  // Set before the task is handed over, so a second click is ignored even if the task has not
  // begun. Without an adapter it is never set, as nothing would clear it.
  setProbing(true);
  QPointer<LocationsLook> self(this);
  adapter()->run([self](AppModel& m) {
    return refreshThenProbe(m, self, [](LocationsLook& look) { look.setProbing(false); });
  });
}

}  // namespace wren::ui
