/*
 * Holds the app's observable state, loads it from stored settings, and starts the work that
 * follows changes of selection, network and tunnel. Setters announce a field before storing it,
 * and those for settings then write it to the settings store. Network and tunnel events become
 * tasks on the main executor, which reach the model through weak pointers and stop if it is gone.
 * The model has to be made with create(), which constructs it and then runs init().
 */
#include "app/model/AppModel.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "app/model/AppModelKeys_p.h"
#include "app/model/OrderedWrites_p.h"
#include "core/env/Environment.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Aborted.h"
#include "platform/json/Json.h"
#include "platform/net/NetworkPath.h"
#include "platform/settings/SettingsStore.h"

namespace wren {

namespace keys = modelkeys;

// These texts are what setAppearance stores, so changing one makes settings saved earlier
// unreadable. With no default label, a compiler can warn when a new appearance lacks a case.
std::string_view AppModel::rawValue(Appearance appearance) {
  switch (appearance) {
    case Appearance::dark: return "dark";
    case Appearance::light: return "light";
    case Appearance::system: break;
  }
  return "system";
}

// Searches with rawValue itself, so reading and writing cannot drift apart. The match is exact:
// "Dark" gives nullopt, and init then keeps `system`.
std::optional<AppModel::Appearance> AppModel::appearanceFromRawValue(std::string_view text) {
  for (auto a : allAppearances) {
    if (rawValue(a) == text) return a;
  }
  return std::nullopt;
}

// The table comes from the field list macro and is indexed by the enum's number, so it is right
// only while the enum has the same fields in the same order.
std::string_view AppModel::fieldName(Field field) {
  static constexpr std::string_view names[] = {
#define WREN_APP_MODEL_FIELD_NAME(Type, name, Name) #name,
      WREN_APP_MODEL_FIELDS(WREN_APP_MODEL_FIELD_NAME)
#undef WREN_APP_MODEL_FIELD_NAME
  };
  return names[static_cast<std::size_t>(field)];
}

const std::vector<AppModel::Field>& AppModel::allFields() {
  static const std::vector<Field> all = {
#define WREN_APP_MODEL_FIELD_ALL(Type, name, Name) Field::name,
      WREN_APP_MODEL_FIELDS(WREN_APP_MODEL_FIELD_ALL)
#undef WREN_APP_MODEL_FIELD_ALL
  };
  return all;
}

// Appends the build as a normalised number: "1.4" with "007" gives "1.4.7", and an empty version
// with "5" gives "0.5". A build that is not a whole number, such as "12a", leaves the version
// alone.
std::string AppModel::versionText(std::string_view shortVersion, std::optional<std::string_view> build) {
  std::string text = shortVersion.empty() ? std::string("0") : std::string(shortVersion);
  if (!build || build->empty()) return text;
  std::string_view b = *build;
  // A whole number: an optional sign and decimal digits that fit a signed 64-bit integer.
  std::string_view digits = b;
  // Safe to look at the front because an empty build has already returned. A lone sign leaves no
  // digits and is turned down by the next test.
  if (digits.front() == '+' || digits.front() == '-') digits.remove_prefix(1);
  if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return text;
  }
  std::int64_t n = 0;
  // from_chars accepts a leading minus but not a plus, so the plus is cut off first: "+7" is
  // parsed as "7", while "-7" stays whole.
  std::string_view parse = b.front() == '+' ? b.substr(1) : b;
  auto [end, ec] = std::from_chars(parse.data(), parse.data() + parse.size(), n);
  // Digits alone do not prove that the number fits: a value too large for 64 bits sets `ec`, and
  // the version is returned without a build.
  if (ec != std::errc() || end != parse.data() + parse.size()) return text;
  return text + "." + std::to_string(n);
}

// The list init falls back on when the stored one is missing, unreadable or empty.
const AppModel::Locations& AppModel::shippedLocations() {
  static const Locations list = {
      {"Šiauliai", "Lithuania", "🇱🇹", "online"},
      {"Frankfurt", "Germany", "🇩🇪", "online"},
      {"Tokyo", "Japan", "🇯🇵", "online"},
      {"Chicago", "United States", "🇺🇸", "online"},
  };
  return list;
}

// ---- construction ---------------------------------------------------------------------------------

namespace {

// Passed to `tasks_` as its handler: an exception that reaches it is dropped.
void swallow(std::exception_ptr) {}

}  // namespace

// `s` is taken apart by moves, so the default wake is built from `keychain_` and not from
// `s.keychain`, which is empty-handed by then. Members are initialised in the order of their
// declaration, so `keychain_` has to be declared before `wake_`.
AppModel::AppModel(Services s)
    : main_(s.main),
      env_(s.env),
      clock_(s.env.clock),
      api_(s.api),
      tunnel_(s.tunnel),
      system_(s.system),
      keychain_(std::move(s.keychain)),
      defaults_(s.defaults),
      tunnelUp_(std::move(s.tunnelUp)),
      groupDefaults_(s.groupDefaults),
      timing_(s.timing),
      latencyDial_(std::move(s.latencyDial)),
      resolveSites_(std::move(s.resolveSites)),
      skipWrites_(std::make_shared<modeldetail::OrderedWrites>()),
      localSitesWrites_(std::make_shared<modeldetail::OrderedWrites>()),
      fleetWrites_(std::make_shared<modeldetail::OrderedWrites>()),
      wake_(s.wake ? std::move(s.wake) : defaultWake(s.env, keychain_)),
      roundTrip_(std::move(s.roundTrip)),
      tasks_(s.main, swallow) {}

// Cancels the general tasks, then the jobs held in members of their own. A new job member has to
// be added here too. Entries of `provisioning_` stay in the map; only their jobs are cancelled.
void AppModel::cancelTasks() {
  tasks_.cancelAll();
  for (auto* task : {&latencyProbeTask_, &tryInsteadTask_, &browserSignInTask_, &pauseTask_, &syncTimer_,
                     &tunnelPingTask_, &knockTask_, &switchHoldTask_, &backgroundTimer_}) {
    task->cancel();
  }
  signOutJob_.cancel();
  leaseWarm_.cancel();
  for (auto& [id, job] : provisioning_) job.cancel();
}

// Removes the callback set in init, so a tunnel that outlives the model has nothing left to call.
AppModel::~AppModel() {
  tunnel_.onChange(nullptr);
}

// Two steps, because init needs weak_from_this(), which is empty until a shared_ptr owns the
// object. Called from the constructor, it would give the tunnel callback a pointer that never
// locks.
std::shared_ptr<AppModel> AppModel::create(Services services) {
  std::shared_ptr<AppModel> model(new AppModel(std::move(services)));
  model->init();
  return model;
}

void AppModel::init() {
  // The settings go straight into their fields: no reaction runs and nothing is announced.
  status_ = PlatformStatus::live();
  appearance_ = Appearance::system;
  if (auto text = defaults_.getString(keys::appearance)) {
    if (auto a = appearanceFromRawValue(*text)) appearance_ = *a;
  }
  killSwitch_ = defaults_.getBool(keys::killSwitch).value_or(false);
  onDemand_ = defaults_.getBool(keys::onDemand).value_or(false);
  // Kept as an optional: no choice made is a different state from a stored false.
  localSitesChoice_ = defaults_.getBool(keys::localSites);
  blockLan_ = defaults_.getBool(keys::blockLan).value_or(false);
  skipList_ = defaults_.getStrings(keys::skipVpn).value_or(Strings{});
  autoConnect_ = defaults_.getBool(keys::autoConnect).value_or(false);
  if (auto list = defaults_.getStrings(keys::favouritePlaces)) favourites_ = IdSet(list->begin(), list->end());
  autoConnectTo_ = defaults_.getString(keys::autoConnectTo).value_or("last");
  // A packet size is only taken when it is a whole number a plan can carry: 0, a text or a size
  // outside the offered range would make every tunnel fail to come up.
  packetSize_ = keys::packetSizeDefault;
  if (auto v = defaults_.get(keys::packetSize)) {
    std::optional<std::int64_t> n;
    if (auto* i = std::get_if<std::int64_t>(&*v)) n = *i;
    // A store may hand a number back as a double. 1400.0 equals its floor and goes on to the range
    // check, while 1400.5 does not. The limit on size comes before the cast, since casting a
    // double that does not fit is undefined.
    if (auto* d = std::get_if<double>(&*v); d && std::isfinite(*d) && std::floor(*d) == *d && std::abs(*d) < 1e9) {
      n = static_cast<std::int64_t>(*d);
    }
    if (n && *n >= keys::packetSizeMin && *n <= keys::packetSizeMax) packetSize_ = *n;
  }
  tab_ = Tab::connect;

  selectedServerId_ = defaults_.getString(keys::selectedServer);
  methods_ = SignInMethods{false, false, true, false};
  if (auto data = defaults_.getData(keys::methodsJson)) {
    try {
      // The assignment happens after decoding has succeeded, so a throw leaves the defaults above
      // in place.
      methods_ = json::decode<SignInMethods>(*data);
    } catch (const std::exception&) {
    }
  }

  // From here on through the setters. The keychain's records come with `restoreStored()`: a keyring
  // may keep a read waiting, and the main executor must not wait with it.
  Locations locations;
  if (auto data = defaults_.getData(keys::publicLocationsJson)) {
    try {
      locations = json::decodeList<PublicLocation>(asString(*data));
    } catch (const std::exception&) {
      locations.clear();
    }
  }
  setPublicLocations(locations.empty() ? shippedLocations() : std::move(locations));

  // The tunnel state current now causes no reaction; each later change does.
  lastTunnelState_ = tunnel_.state();
  // The callback is kept by the tunnel; a shared pointer in it would keep the model alive and its
  // destructor from running.
  std::weak_ptr<AppModel> weak = weak_from_this();
  tunnel_.onChange([weak] {
    if (auto self = weak.lock()) self->tunnelChanged();
  });
}

// Tasks started here are held by `tasks_`, which is how cancelTasks reaches them.
void AppModel::spawn(boost::asio::awaitable<void> task) { tasks_.spawn(main_, std::move(task)); }

Clock::WallTime AppModel::now() const { return clock_.wallNow(); }

// ---- observers and fields ------------------------------------------------------------------------

void AppModel::addObserver(AppModelObserver* observer) {
  // Null and repeated observers are ignored, so each is told once per change. The pointers are not
  // owned: an observer must be removed before it is destroyed.
  if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) {
    observers_.push_back(observer);
  }
}

void AppModel::removeObserver(AppModelObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

void AppModel::willChange(Field field) {
  // A copy: an observer may remove itself while told.
  auto observers = observers_;
  // An observer taken off by another during this round is still in the copy and is still told, so
  // it must live until the round ends.
  for (auto* o : observers) o->willChange(field);
}

// Observers are told first, so one that reads the field in willChange sees the old value. Nothing
// compares old and new: setting an equal value is announced too.
#define WREN_APP_MODEL_PLAIN_SETTER(Type, name, Name) \
  void AppModel::set##Name(Type value) {              \
    willChange(Field::name);                          \
    name##_ = std::move(value);                       \
  }
// The save comes last because saveSetting reads the member and not the argument. A field given
// this setter also needs a case there.
#define WREN_APP_MODEL_SETTING_SETTER(Type, name, Name) \
  void AppModel::set##Name(Type value) {                \
    willChange(Field::name);                            \
    name##_ = std::move(value);                         \
    saveSetting(Field::name);                           \
  }

WREN_APP_MODEL_PLAIN_SETTER(PlatformStatus, status, Status)
WREN_APP_MODEL_PLAIN_SETTER(SignInMethods, methods, Methods)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<Account>, account, Account)
WREN_APP_MODEL_PLAIN_SETTER(Fleet, fleet, Fleet)
WREN_APP_MODEL_PLAIN_SETTER(LatencyMap, latency, Latency)
WREN_APP_MODEL_PLAIN_SETTER(IdSet, latencyStale, LatencyStale)
WREN_APP_MODEL_PLAIN_SETTER(Locations, publicLocations, PublicLocations)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<WhoAmI>, whoami, Whoami)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<std::string>, homeCountry, HomeCountry)
WREN_APP_MODEL_PLAIN_SETTER(bool, exitHidden, ExitHidden)
WREN_APP_MODEL_PLAIN_SETTER(bool, hasConfig, HasConfig)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<DeviceSlots>, deviceSlots, DeviceSlots)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<std::string>, connectDetail, ConnectDetail)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<FleetServer>, tryInsteadServer, TryInsteadServer)
WREN_APP_MODEL_PLAIN_SETTER(bool, setupFailed, SetupFailed)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<Notice>, notice, Notice)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<PendingAction>, pendingAction, PendingAction)
WREN_APP_MODEL_PLAIN_SETTER(Tab, tab, Tab)
WREN_APP_MODEL_PLAIN_SETTER(bool, showDisclosure, ShowDisclosure)
WREN_APP_MODEL_PLAIN_SETTER(bool, busy, Busy)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<BrowserSignIn>, browserSignIn, BrowserSignIn)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<std::string>, browserSignInError, BrowserSignInError)
WREN_APP_MODEL_PLAIN_SETTER(bool, showWelcome, ShowWelcome)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<std::string>, localCountry, LocalCountry)
WREN_APP_MODEL_PLAIN_SETTER(IdSet, roadsThatWorked, RoadsThatWorked)
WREN_APP_MODEL_SETTING_SETTER(std::optional<bool>, localSitesChoice, LocalSitesChoice)
WREN_APP_MODEL_SETTING_SETTER(Strings, skipList, SkipList)
WREN_APP_MODEL_SETTING_SETTER(bool, autoConnect, AutoConnect)
WREN_APP_MODEL_SETTING_SETTER(IdSet, favourites, Favourites)
WREN_APP_MODEL_SETTING_SETTER(std::string, autoConnectTo, AutoConnectTo)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<AutoMoved>, autoMoved, AutoMoved)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<WallTime>, pausedUntil, PausedUntil)
WREN_APP_MODEL_SETTING_SETTER(std::int64_t, packetSize, PacketSize)
WREN_APP_MODEL_PLAIN_SETTER(bool, starting, Starting)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<std::int64_t>, tunnelPingMs, TunnelPingMs)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<std::string>, signInStep, SignInStep)
WREN_APP_MODEL_PLAIN_SETTER(std::optional<std::string>, switchingTo, SwitchingTo)
WREN_APP_MODEL_PLAIN_SETTER(bool, switchHeld, SwitchHeld)

#undef WREN_APP_MODEL_PLAIN_SETTER
#undef WREN_APP_MODEL_SETTING_SETTER

void AppModel::setSelectedServerId(std::optional<std::string> value) {
  willChange(Field::selectedServerId);
  // The old id is kept so that reactSelection can tell a real change from the same id set again.
  auto previous = std::exchange(selectedServerId_, std::move(value));
  reactSelection(previous);
}

// Stores and applies the look at once. init writes the field directly and so does neither.
void AppModel::setAppearance(Appearance value) {
  willChange(Field::appearance);
  appearance_ = value;
  defaults_.set(keys::appearance, std::string(rawValue(value)));
  system_.applyAppearance(value);
}

void AppModel::reactSelection(const std::optional<std::string>& previous) {
  if (selectedServerId_) {
    defaults_.set(keys::selectedServer, *selectedServerId_);
  } else {
    defaults_.remove(keys::selectedServer);
  }
  // The setting is written even for an equal id, but the ping is restarted only when the selection
  // really changed, and then only if a ping task or a reading exists.
  if (previous == selectedServerId_) return;
  if (!tunnelPingTask_ && !tunnelPingMs_) return;
  stopTunnelPing();
  startTunnelPing();
}

void AppModel::saveSetting(Field field) {
  switch (field) {
    case Field::killSwitch: defaults_.set(keys::killSwitch, killSwitch_); break;
    case Field::onDemand: defaults_.set(keys::onDemand, onDemand_); break;
    case Field::blockLan: defaults_.set(keys::blockLan, blockLan_); break;
    case Field::localSitesChoice:
      if (localSitesChoice_) {
        defaults_.set(keys::localSites, *localSitesChoice_);
      } else {
        // Removing the key lets the next start read "no choice" again; storing false would turn it
        // into a choice.
        defaults_.remove(keys::localSites);
      }
      break;
    case Field::skipList: defaults_.set(keys::skipVpn, skipList_); break;
    case Field::autoConnect: defaults_.set(keys::autoConnect, autoConnect_); break;
    case Field::favourites: defaults_.set(keys::favouritePlaces, Strings(favourites_.begin(), favourites_.end())); break;
    case Field::autoConnectTo: defaults_.set(keys::autoConnectTo, autoConnectTo_); break;
    case Field::packetSize: defaults_.set(keys::packetSize, packetSize_); break;
    // A field without a case is silently not saved.
    default: break;
  }
}

// ---- computed -------------------------------------------------------------------------------------

std::optional<FleetServer> AppModel::selectedServer() const {
  // Gives a copy of the chosen server, or the first one when the id is unset or not in the fleet:
  // with servers a and b and "c" selected, the answer is a. The stored selection is not changed by
  // this.
  if (fleet_.empty()) return std::nullopt;
  if (selectedServerId_) {
    for (const auto& s : fleet_) {
      if (s.id == *selectedServerId_) return s;
    }
  }
  return fleet_.front();
}

// The stored method wins over what the account says; "email" is the answer when neither settles
// it.
std::string AppModel::signInMethod() const {
  if (auto stored = defaults_.getString(keys::signInMethod)) return *stored;
  if (account_ && account_->viaGoogle) return "google";
  return "email";
}

// Reading the keychain may block, so it is handed to the blocking executor. The lambda has its own
// copy of `keychain_` and does not use the model.
boost::asio::awaitable<bool> AppModel::configSaved() const {
  return modeldetail::keychainWork(env_.blocking, [k = keychain_] { return SharedStore::loadPlan(k).has_value(); });
}

std::optional<std::string> AppModel::shownIP() const {
  if (!whoami_) return std::nullopt;
  return whoami_->ip;
}

bool AppModel::disclosureAccepted() const { return defaults_.getBool(keys::disclosureAccepted).value_or(false); }

// ---- path and tunnel state --------------------------------------------------------------------------

boost::asio::awaitable<void> AppModel::pathTask(std::weak_ptr<AppModel> weak, std::string label, bool otherVpn) {
  // Copied out in the inner scope so that the strong pointer is released before the wait;
  // otherwise a sleeping task would keep the model alive. The clock is used through a plain
  // pointer, so it must outlive the wait.
  Clock::Duration delay{};
  Clock* clock = nullptr;
  {
    auto self = weak.lock();
    if (!self || !self->pathChanged(std::move(label), otherVpn)) co_return;
    delay = self->timing_.networkChangeDelay;
    clock = &self->clock_;
  }
  try {
    co_await clock->sleep(delay);
  } catch (const boost::system::system_error&) {
    // An interrupted wait does not stop the re-probe; a model that is gone does.
  }
  auto self = weak.lock();
  if (!self) co_return;
  // `self` is held through the probe, so the model cannot go away halfway.
  co_await self->probeLatencies(true);
}

// Records the network and says whether latencies must be measured again. From "home" to "cafe"
// with two latencies known, both ids become stale and the answer is true; with none known it is
// false, though the roads are still reloaded.
bool AppModel::pathChanged(std::string label, bool otherVpn) {
  std::string old = networkLabel_;
  // The first label ever, or the same one again, is no move to another network. The VPN flag is
  // still updated, but nothing is measured.
  if (old.empty() || old == label) {
    networkLabel_ = std::move(label);
    otherVpnOn_ = otherVpn;
    return false;
  }
  bool measured = !latency_.empty();
  networkLabel_ = std::move(label);
  otherVpnOn_ = otherVpn;
  // The roads remembered are per network.
  spawn(roadsTask(weak_from_this()));
  if (!measured) return false;
  IdSet stale;
  // The old figures stay in `latency_`; their ids are only marked.
  for (const auto& [id, ms] : latency_) stale.insert(id);
  setLatencyStale(std::move(stale));
  return true;
}

boost::asio::awaitable<void> AppModel::tunnelTask(std::weak_ptr<AppModel> weak, TunnelState state) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->tunnelStateChanged(std::move(state));
}

void AppModel::tunnelChanged() {
  const TunnelState& state = tunnel_.state();
  // Tunnels may report without a real change; an equal state starts no second task.
  if (lastTunnelState_ && *lastTunnelState_ == state) return;
  lastTunnelState_ = state;
  // The task gets its own copy of the state, since `state` refers to the tunnel's and may have
  // changed by the time it runs.
  spawn(tunnelTask(weak_from_this(), state));
}

void AppModel::networkPathChanged(const net::NetworkPath& path) {
  // Any thread: nothing of the model is read here.
  std::string label = path.label();
  bool otherVpn = path.tunnelUp();
  std::weak_ptr<AppModel> weak = weak_from_this();
  // Label and flag are taken from `path` beforehand, because the reference may be gone when this
  // runs. The lambda is mutable so that the label can be moved out of it.
  boost::asio::post(main_, [weak, label = std::move(label), otherVpn]() mutable {
    auto self = weak.lock();
    if (!self) return;
    // `self` is used just to spawn; the task gets the weak pointer, so that its wait does not hold
    // the model.
    self->spawn(pathTask(weak, std::move(label), otherVpn));
  });
}

}  // namespace wren
