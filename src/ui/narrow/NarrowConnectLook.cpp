/*
 * Turns the model's state into the variant maps and strings that the narrow connect screen binds
 * to. recompute reads the model, stores the facts, builds every map from the NarrowConnect rules
 * and ends with tick, which writes the duration and traffic figures. Setters that change size or
 * look call recompute, while a one-second clock calls only tick and askCounters as long as the
 * session is shown. Taps go back to the model through the adapter and do nothing when there is
 * none.
 */
#include "ui/narrow/NarrowConnectLook.h"

#include "app/model/AppModel.h"
#include "core/design/Quiet.h"
#include "core/format/ByteFormat.h"
#include "core/geo/CountryFlagArtwork.h"
#include "core/geo/CountryName.h"
#include "core/text/TextLookup.h"
#include "ui/connect/ConnectionDuration.h"
#include "ui/kit/QtText.h"

namespace wren::ui {

namespace {

std::string lookup(std::string_view s) { return L(s); }

// speed travels as the enum's number, so none, bars and ping arrive as 0, 1 and 2 and their order
// in the enum matters. A missing ping becomes an invalid QVariant rather than 0, which would read
// as a measured time.
QVariantMap placeMap(const NarrowConnect::Place& p) {
  return {{QStringLiteral("code"), q(p.code)},
          {QStringLiteral("title"), q(p.title)},
          {QStringLiteral("titleLookup"), p.titleLookup},
          {QStringLiteral("subtitle"), q(p.subtitle)},
          {QStringLiteral("down"), p.down},
          {QStringLiteral("speed"), static_cast<int>(p.speed)},
          {QStringLiteral("fill"), p.fill},
          {QStringLiteral("amber"), p.amber},
          {QStringLiteral("ms"), p.ms ? QVariant(static_cast<qlonglong>(*p.ms)) : QVariant()}};
}

QVariantMap badgeMap(bool live) {
  const auto b = NarrowConnect::ipBadge(live);
  return {{QStringLiteral("icon"), QString::fromLatin1(b.icon)},
          {QStringLiteral("fill"), QString::fromLatin1(b.fill)},
          {QStringLiteral("fillOpacity"), b.fillOpacity},
          {QStringLiteral("ring"), QString::fromLatin1(b.ring)},
          {QStringLiteral("ringOpacity"), b.ringOpacity},
          {QStringLiteral("ink"), QString::fromLatin1(b.ink)}};
}

// The accessible name carries the unavailable state in words, since the flag and the name alone do
// not tell it.
QVariantMap countryChip(const std::string& country, const std::string& flag, bool down) {
  const std::string name = countryName(country);
  return {{QStringLiteral("code"), q(CountryFlagArtwork::code(country, flag))},
          {QStringLiteral("name"), q(name)},
          {QStringLiteral("down"), down},
          {QStringLiteral("accessibleName"), q(down ? name + ", unavailable" : name)}};
}

}  // namespace

NarrowConnectLook::NarrowConnectLook(QObject* parent) : ModelLook(parent), quiet_(Quiet::on()), newLook_(NewLook::on) {
  clock_.setInterval(1000);
  // Each second first redraws with the counters at hand, then asks for new ones; their answer
  // calls tick again when it arrives.
  connect(&clock_, &QTimer::timeout, this, [this] {
    tick();
    askCounters();
  });
  // Fills the maps at once, so that bindings find values before the first change.
  recompute();
}

NarrowConnectLook::~NarrowConnectLook() = default;

// Each generated setter returns early on an equal value, then rebuilds everything, as these inputs
// feed the maps built in recompute.
#define WREN_NARROW_SETTER(Type, name, member)  \
  void NarrowConnectLook::name(Type value) {    \
    if (member == value) return;                \
    member = value;                             \
    recompute();                                \
  }
WREN_NARROW_SETTER(qreal, setWidth, width_)
WREN_NARROW_SETTER(qreal, setHeight, height_)
WREN_NARROW_SETTER(bool, setLargeText, largeText_)
WREN_NARROW_SETTER(bool, setQuiet, quiet_)
WREN_NARROW_SETTER(bool, setNewLook, newLook_)
WREN_NARROW_SETTER(bool, setShowDetails, showDetails_)
#undef WREN_NARROW_SETTER

void NarrowConnectLook::setStripShown(bool shown) {
  if (shown == stripShown_) return;
  stripShown_ = shown;
  // Dropping the frozen order lets the strip take a new one from the latest ranking when it shows
  // again. The recompute below does that, because stripShown_ is already set.
  if (!shown) strip_.reset();
  Q_EMIT stripShownChanged();
  recompute();
}

void NarrowConnectLook::setSessionShown(bool shown) {
  if (shown == sessionShown_) return;
  sessionShown_ = shown;
  // Cleared in both directions, so a session view that opens again starts blank instead of showing
  // old figures.
  counters_.reset();
  if (shown) {
    clock_.start();
    tick();
    askCounters();
  } else {
    clock_.stop();
    // With the clock stopped, this last tick is what puts the cleared counters into the shown
    // texts.
    tick();
  }
  Q_EMIT sessionShownChanged();
}

void NarrowConnectLook::setCountersWanted(bool on) {
  if (on == countersWanted_) return;
  countersWanted_ = on;
  // The shown texts still hold the old figures here; they go blank with the next tick.
  if (!on) counters_.reset();
  Q_EMIT sessionShownChanged();
  if (on) askCounters();
}

// Starts from the shared hero_ map and adds what depends on the arrangement, so hero_, facts_ and
// paused_ must be up to date before this runs. A width of 0 stands for none given.
QVariantMap NarrowConnectLook::heroOf(bool tablet, bool wide, qreal width, bool leading, bool newLook) const {
  QVariantMap out = hero_;
  const auto size = NarrowConnect::hero(height_, tablet, wide, width, largeText_, newLook);
  out[QStringLiteral("compact")] = size.compact;
  out[QStringLiteral("diameter")] = size.diameter;
  out[QStringLiteral("title")] = q(NarrowConnect::title(facts_, paused_, leading, quiet_));
  // A failed state gives up the address line even in the leading arrangement.
  out[QStringLiteral("addressLine")] = leading && facts_.shown.kind != TunnelState::Kind::failed;
  out[QStringLiteral("newLook")] = newLook;
  // The new look's centred line takes the sub-line's place (not the failure card's) when a width is given.
  const bool line = newLook && !leading && width > 0;
  // Without the line the value is an invalid QVariant, which differs from an empty string: empty
  // means the line has its place but no text.
  out[QStringLiteral("line")] =
      line ? QVariant(q(NarrowConnect::newLookLine(facts_, hero_.value(QStringLiteral("detail")).toString().toStdString())))
           : QVariant();
  return out;
}

void NarrowConnectLook::placeHeroes() {
  // All five arrangements are filled in on every pass. Regular counts as tablet from 600, so a
  // width of 610 takes the tablet size, while a narrower regular column under large text takes the
  // phone's sizing.
  heroes_ = {{QStringLiteral("phone"), heroOf(false, false, width_, true, false)},
             {QStringLiteral("quiet"), heroOf(false, false, width_, false, false)},
             {QStringLiteral("regular"), heroOf(width_ >= 600, false, 0, false, false)},
             {QStringLiteral("wide"), heroOf(false, true, 0, false, false)},
             {QStringLiteral("new"), heroOf(false, false, width_, false, true)}};
  newColumn_ = {{QStringLiteral("gap"), NarrowConnect::newLookGap(height_)},
                {QStringLiteral("busy"), NarrowConnect::ipIsNew(facts_.shown)}};
}

void NarrowConnectLook::recompute() {
  if (!adapter()) {
    // Without a model: a signed-out model's look, with no location yet.
    hero_ = {{QStringLiteral("detail"), QStringLiteral("Tap Connect to sign in")}, {QStringLiteral("failed"), false}};
    facts_ = {};
    addressTitle_ = QStringLiteral("Current IP");
    address_ = q(NarrowConnect::currentAddress(facts_.shown, std::nullopt));
    badge_ = badgeMap(false);
    // Empty facts go through the same rules as real ones, giving the prompt to choose a location
    // and no bars.
    tile_ = placeMap(NarrowConnect::tile({}));
    card_ = placeMap(NarrowConnect::card({}));
    chips_.clear();
    newChips_.clear();
    wideChips_.clear();
    publicChips_.clear();
    placeHeroes();
    Q_EMIT changed();
    return;
  }
  AppModel& model = adapter()->model();
  signedIn_ = model.isSignedIn();
  facts_ = ConnectStatus::facts(model, false, false);
  // These two facts are filled in only for the state whose sub-line uses them: the pause text
  // while on, the configuration while disconnected.
  if (facts_.shown.isOn()) facts_.pausedText = model.pausedText();
  if (facts_.shown.kind == TunnelState::Kind::disconnected) facts_.hasConfig = model.hasConfig();
  shownKind_ = static_cast<int>(facts_.shown.kind);
  paused_ = NarrowConnect::paused(facts_.shown, model.pausedUntil().has_value());

  const std::string detail = NarrowConnect::detail(facts_, lookup);
  const bool failed = facts_.shown.kind == TunnelState::Kind::failed;
  QVariantMap hero{{QStringLiteral("detail"), q(detail)},
                   {QStringLiteral("failed"), failed && !detail.empty()},
                   {QStringLiteral("offer"), QString()},
                   {QStringLiteral("offerFailure"), false}};
  // An offer needs its state and a server to go with it. takeOffer tests the same conditions
  // again, so the two must change together, or the button would connect elsewhere than it says.
  if (failed && facts_.shown.unreachable && facts_.fallbackServer) {
    hero[QStringLiteral("offer")] = q(countryName(facts_.fallbackServer->country));
    hero[QStringLiteral("offerFailure")] = true;
  } else if (facts_.shown.kind == TunnelState::Kind::connecting && facts_.tryInsteadServer) {
    hero[QStringLiteral("offer")] = q(countryName(facts_.tryInsteadServer->country));
  }
  hero_ = hero;

  // A paused tunnel still counts as on, so ipIsNew alone would label its address as the new one.
  const bool live = NarrowConnect::ipIsNew(facts_.shown) && !paused_;
  addressTitle_ = live ? QStringLiteral("Your IP now") : QStringLiteral("Current IP");
  address_ = q(NarrowConnect::currentAddress(facts_.shown, model.shownIP()));
  badge_ = badgeMap(live);

  const auto place = NarrowConnect::placeFacts(model);
  tile_ = placeMap(NarrowConnect::tile(place));
  card_ = placeMap(NarrowConnect::card(place));

  const auto selected = model.selectedServer();
  const std::optional<std::string> selectedId = selected ? std::optional<std::string>(selected->id) : std::nullopt;
  chips_.clear();
  newChips_.clear();
  wideChips_.clear();
  publicChips_.clear();
  if (signedIn_) {
    const auto ranking = NarrowChipStrip::rank(model.fleet(), selectedId, model.latency(), model.latencyStale());
    const bool any = selected || !ranking.sorted.empty();
    // Settling comes before chips, which uses a frozen order only if it was taken for this
    // selection. A hidden strip is not settled, so no order freezes while it is off the screen.
    if (any && stripShown_) strip_.settle(selectedId, ranking);
    for (const FleetServer& s : strip_.chips(selected, ranking)) {
      const bool current = selectedId && s.id == *selectedId;
      const std::string label = s.name + ", " + countryName(s.country) + (current ? ", selected" : "");
      const QVariantMap chip{{QStringLiteral("id"), q(s.id)},
                             {QStringLiteral("name"), q(s.name)},
                             {QStringLiteral("code"), q(CountryFlagArtwork::code(s.country, s.flag))},
                             {QStringLiteral("down"), !s.isOnline()},
                             {QStringLiteral("current"), current},
                             {QStringLiteral("accessibleName"), q(label)}};
      chips_.append(chip);
      // The new look leaves the selected server out of its row.
      if (!current) newChips_.append(chip);
    }
    // The wide row keeps plain fleet order, without the ranking or the freeze, and leaves out the
    // selected server.
    for (const FleetServer& s : model.fleet()) {
      if (selectedId && s.id == *selectedId) continue;
      QVariantMap chip = countryChip(s.country, s.flag, !s.isOnline());
      chip[QStringLiteral("id")] = q(s.id);
      wideChips_.append(chip);
    }
  } else {
    const auto& list = model.publicLocations();
    // Starts at 1 because the first public location is already shown as the place when no server
    // is selected. An empty list is fine, as 1 < 0 fails at once.
    for (std::size_t i = 1; i < list.size(); ++i)
      publicChips_.append(countryChip(list[i].country, list[i].flag, list[i].status != "online"));
    wideChips_ = publicChips_;
  }

  // Has to follow the facts, the pause flag and hero_, all of which heroOf reads.
  placeHeroes();

  // Off or paused leaves no start time, so tick shows a duration of 0 seconds.
  since_.reset();
  if (facts_.shown.isOn() && !paused_) since_ = model.tunnel().connectedSince();
  tick();
  Q_EMIT changed();
}

// The duration is worked out from the start time on every call rather than counted up, so a late
// or missed tick loses nothing. Counters that are absent show the noFigure text instead of zero
// bytes.
void NarrowConnectLook::tick() {
  const double seconds =
      since_ ? std::chrono::duration<double>(std::chrono::system_clock::now() - *since_).count() : 0;
  elapsed_ = q(ConnectionDuration::text(seconds));
  down_ = counters_ ? q(formatBytes(counters_->rx)) : noFigure();
  up_ = counters_ ? q(formatBytes(counters_->tx)) : noFigure();
  Q_EMIT ticked();
}

void NarrowConnectLook::askCounters() {
  // asking_ allows one request at a time, so an answer slower than a second does not let the clock
  // pile up more.
  if (!adapter() || !sessionShown_ || !countersWanted_ || asking_) return;
  asking_ = true;
  // The answer may come after this object is gone. The guarded pointer turns null then, and it has
  // to be tested after the wait, before any member is touched.
  QPointer<NarrowConnectLook> self(this);
  adapter()->run([self](AppModel& m) -> boost::asio::awaitable<void> {
    auto counters = co_await m.tunnel().fetchCounters();
    if (!self) co_return;
    self->asking_ = false;
    // A missing answer blanks the counters until the next good one.
    self->counters_ = self->sessionShown_ && self->countersWanted_ ? counters : std::nullopt;
    self->tick();
  });
}

void NarrowConnectLook::toggle() {
  if (!adapter()) return;
  // Tested first because a paused tunnel is still on: pressing the button then resumes it instead
  // of toggling it.
  if (paused_) {
    adapter()->run([](AppModel& m) { return m.resume(); });
    return;
  }
  adapter()->run([](AppModel& m) { return m.toggle(); });
}

void NarrowConnectLook::takeOffer() {
  if (!adapter()) return;
  std::optional<FleetServer> server;
  if (facts_.shown.kind == TunnelState::Kind::failed && facts_.shown.unreachable) server = facts_.fallbackServer;
  if (facts_.shown.kind == TunnelState::Kind::connecting) server = facts_.tryInsteadServer;
  if (!server) return;
  // The id is copied into the closure, as the local server ends with this function.
  adapter()->run([id = server->id](AppModel& m) { return m.connect(id); });
}

void NarrowConnectLook::chipTapped(const QString& id) {
  if (!adapter()) return;
  AppModel& model = adapter()->model();
  const std::string key = id.toStdString();
  const auto selected = model.selectedServer();
  // A tap on the server already selected changes nothing.
  if (selected && selected->id == key) return;
  for (const FleetServer& s : model.fleet()) {
    if (s.id != key) continue;
    // An offline server is not selected; the notice gives its country and reason instead. An id no
    // longer in the fleet matches nothing, and the tap is dropped.
    if (!s.isOnline()) {
      model.setNotice(AppModel::Notice::locationDown(countryName(s.country), s.unavailableReason().value_or("")));
      return;
    }
    adapter()->run([key](AppModel& m) { return m.select(key); });
    return;
  }
}

// Hands the id straight to select, without the checks chipTapped makes for the current or an
// offline server.
void NarrowConnectLook::wideChipTapped(const QString& id) {
  if (adapter()) adapter()->run([key = id.toStdString()](AppModel& m) { return m.select(key); });
}

// A public location cannot be picked while signed out, so whichever chip is tapped the result is a
// pending sign-in, and no id is passed.
void NarrowConnectLook::publicChipTapped() {
  if (adapter()) adapter()->model().setPendingAction(AppModel::PendingAction::signIn());
}

void NarrowConnectLook::openLocations() {
  if (adapter()) adapter()->model().setTab(AppModel::Tab::locations);
}

}  // namespace wren::ui
