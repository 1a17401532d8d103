#pragma once
// The client's one state object: everything a screen shows, the settings the user changes, and the
// actions screens, menus and timers ask for. Every screen, the tray panel and the snapshot tool draw
// this one object.
//
// How it is laid out
// ------------------
// The published fields are one list (`WREN_APP_MODEL_FIELDS`): each has a getter, a setter and a case
// of `AppModel::Field`. A setter tells the observers first (also when the value is equal), then
// stores, then runs the field's reaction (a setting saves itself; the selection and the appearance do
// more). Containers are replaced whole. The bookkeeping of the actions is private.
//
// The model reaches its neighbours only through the narrow interfaces it is handed (`ModelApi`,
// `ModelTunnel`, `ModelSystem`), the keychain and settings stores, and the environment's clock, path
// monitor and blocking pool. The composition root builds those; tests build the same model over
// fakes, and `AppModelScenes` puts it into any state the screens draw without the network.
//
// Executor: every member runs on the main executor given at construction. Asynchronous actions
// suspend while they await the API client, the tunnel controller or a sleep, and resume on the main
// executor; across a suspension any field may have changed.
//
// Lifetime: the model is made with `create` and held by `std::shared_ptr`. Work that outlives a call
// (loops, one-shot reactions, the sign-out job) holds it weakly and does nothing once it is gone;
// destroying the model cancels that work. The neighbours must outlive the model's tasks.
//
// The members are defined in several files by topic:
//   AppModel.cpp          construction, the fields, settings and their reactions, computed state
//   AppModelStart.cpp     start-up, activation, timers, outcome and hop report
//   AppModelSync.cpp      the sync and what it publishes
//   AppModelGate.cpp      the service gate and the session end
//   AppModelWhoAmI.cpp    who-am-I
//   AppModelSession.cpp   sign-in and its commit, the key pair, sign-out, deletion and reset
//   AppModelDevices.cpp   devices and tracker blocking
//   AppModelProtection.cpp   the kill switch, on demand and local-network rules
//   AppModelLocalSites.cpp   local sites: the choice, the network's country, the provider's instruction
//   AppModelSplitTunnel.cpp  the split-tunnel list and the kill switch turned off for it
//   AppModelProbe.cpp        latency passes, signals, the fastest and the fallback location
//   AppModelAutoConnect.cpp  auto-connect, the automatic move's choice, favourites
//   AppModelRegister.cpp  registration, tunnel plans and the registration errors
//   AppModelLeases.cpp    leases and the plans of the other locations
//   AppModelConnect.cpp   the connect road and the dialling of a plan
//   AppModelTunnelState.cpp  the reactions to the tunnel's state, the tunnel ping and the knock
//   AppModelPause.cpp     pause, disconnect, toggle, selection and switching

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/signin/BrowserSignIn.h"
#include "app/model/ModelApi.h"
#include "app/model/ModelSystem.h"
#include "app/model/ModelTunnel.h"
#include "app/tunnel/TunnelState.h"
#include "core/probe/LatencyProbe.h"
#include "core/probe/LatencySignal.h"
#include "core/api/ApiError.h"
#include "core/records/Account.h"
#include "core/records/DeviceProfile.h"
#include "core/records/DeviceSlots.h"
#include "core/records/FleetServer.h"
#include "core/records/PlatformStatus.h"
#include "core/records/PublicLocation.h"
#include "core/records/SignInMethods.h"
#include "core/records/WhoAmI.h"
#include "core/store/Keychain.h"
#include "core/tunnel/TunnelPlan.h"
#include "platform/async/Clock.h"
#include "platform/async/OnceEvent.h"
#include "platform/async/SharedTask.h"
#include "platform/async/TaskHandle.h"
#include "platform/async/TaskSet.h"

namespace wren {

struct Environment;
class SettingsStore;
class BlockingPool;
class AppModelObserver;

namespace net {
struct NetworkPath;
}
namespace modeldetail {
struct OrderedWrites;
}

/// Every published field: (type, name, Name). Types with commas are the aliases of `AppModel`.
#define WREN_APP_MODEL_FIELDS(X)                                 \
  X(PlatformStatus, status, Status)                              \
  X(SignInMethods, methods, Methods)                             \
  X(std::optional<Account>, account, Account)                    \
  X(Fleet, fleet, Fleet)                                         \
  X(LatencyMap, latency, Latency)                                \
  X(IdSet, latencyStale, LatencyStale)                           \
  X(Locations, publicLocations, PublicLocations)                 \
  X(std::optional<WhoAmI>, whoami, Whoami)                       \
  X(std::optional<std::string>, homeCountry, HomeCountry)        \
  X(bool, exitHidden, ExitHidden)                                \
  X(bool, hasConfig, HasConfig)                                  \
  X(std::optional<DeviceSlots>, deviceSlots, DeviceSlots)        \
  X(std::optional<std::string>, connectDetail, ConnectDetail)    \
  X(std::optional<FleetServer>, tryInsteadServer, TryInsteadServer) \
  X(bool, setupFailed, SetupFailed)                              \
  X(std::optional<std::string>, selectedServerId, SelectedServerId) \
  X(std::optional<Notice>, notice, Notice)                       \
  X(std::optional<PendingAction>, pendingAction, PendingAction)  \
  X(Tab, tab, Tab)                                               \
  X(bool, showDisclosure, ShowDisclosure)                        \
  X(bool, busy, Busy)                                            \
  X(std::optional<BrowserSignIn>, browserSignIn, BrowserSignIn)  \
  X(std::optional<std::string>, browserSignInError, BrowserSignInError) \
  X(Appearance, appearance, Appearance)                          \
  X(bool, showWelcome, ShowWelcome)                              \
  X(bool, killSwitch, KillSwitch)                                \
  X(bool, onDemand, OnDemand)                                    \
  X(std::optional<bool>, localSitesChoice, LocalSitesChoice)     \
  X(bool, blockLan, BlockLan)                                    \
  X(Strings, skipList, SkipList)                                 \
  X(bool, autoConnect, AutoConnect)                              \
  X(IdSet, favourites, Favourites)                               \
  X(std::string, autoConnectTo, AutoConnectTo)                   \
  X(std::optional<AutoMoved>, autoMoved, AutoMoved)              \
  X(std::optional<WallTime>, pausedUntil, PausedUntil)           \
  X(std::int64_t, packetSize, PacketSize)                        \
  X(bool, starting, Starting)                                    \
  X(std::optional<std::int64_t>, tunnelPingMs, TunnelPingMs)     \
  X(std::optional<std::string>, signInStep, SignInStep)          \
  X(std::optional<std::string>, switchingTo, SwitchingTo)        \
  X(bool, switchHeld, SwitchHeld)                                \
  X(std::optional<std::string>, localCountry, LocalCountry)      \
  X(IdSet, roadsThatWorked, RoadsThatWorked)

class AppModel : public std::enable_shared_from_this<AppModel> {
 public:
  using WallTime = std::chrono::system_clock::time_point;
  using Fleet = std::vector<FleetServer>;
  using Locations = std::vector<PublicLocation>;
  using LatencyMap = std::map<std::string, std::int64_t>;
  using IdSet = std::set<std::string>;
  using Strings = std::vector<std::string>;

  // ---- nested types ---------------------------------------------------------------------------

  /// The section the main window shows.
  enum class Tab { connect, locations, protection, account, skip };

  /// The theme choice; raw values "system", "dark", "light".
  using Appearance = ModelAppearance;
  static std::string_view rawValue(Appearance appearance);
  /// Exactly the three raw values (case-sensitive); nothing for any other text.
  static std::optional<Appearance> appearanceFromRawValue(std::string_view text);
  static constexpr Appearance allAppearances[] = {Appearance::system, Appearance::dark, Appearance::light};

  /// The one notice the app shows at a time. Titles are stored in English; the pages look them up.
  struct Notice {
    struct LocationDown {
      std::string name;
      std::string reason;
      friend bool operator==(const LocationDown&, const LocationDown&) = default;
    };
    struct Maintenance {
      std::string title;
      std::string message;
      std::optional<std::string> until;
      friend bool operator==(const Maintenance&, const Maintenance&) = default;
    };
    struct Retired {
      std::string message;
      std::optional<std::string> url;
      friend bool operator==(const Retired&, const Retired&) = default;
    };
    struct Error {
      std::string title;
      std::string message;
      friend bool operator==(const Error&, const Error&) = default;
    };
    struct DeviceLimit {
      friend bool operator==(const DeviceLimit&, const DeviceLimit&) = default;
    };
    struct DeleteAccount {
      friend bool operator==(const DeleteAccount&, const DeleteAccount&) = default;
    };
    using Case = std::variant<LocationDown, Maintenance, Retired, Error, DeviceLimit, DeleteAccount>;
    Case value;

    static Notice locationDown(std::string name, std::string reason) { return {LocationDown{std::move(name), std::move(reason)}}; }
    static Notice maintenance(std::string title, std::string message, std::optional<std::string> until) {
      return {Maintenance{std::move(title), std::move(message), std::move(until)}};
    }
    static Notice retired(std::string message, std::optional<std::string> url) { return {Retired{std::move(message), std::move(url)}}; }
    static Notice error(std::string title, std::string message) { return {Error{std::move(title), std::move(message)}}; }
    static Notice deviceLimit() { return {DeviceLimit{}}; }
    static Notice deleteAccount() { return {DeleteAccount{}}; }

    template <class T>
    bool is() const { return std::holds_alternative<T>(value); }
    template <class T>
    const T* as() const { return std::get_if<T>(&value); }
    /// True for maintenance and retired: a notice that blocks the whole app.
    bool isGate() const { return is<Maintenance>() || is<Retired>(); }

    friend bool operator==(const Notice&, const Notice&) = default;
  };

  /// An action deferred until sign-in, or set-up, completes.
  struct PendingAction {
    enum class Kind { connect, signIn };
    Kind kind = Kind::connect;
    /// connect only: none means the selected location.
    std::optional<std::string> serverId;
    static PendingAction connect(std::optional<std::string> serverId) { return {Kind::connect, std::move(serverId)}; }
    static PendingAction signIn() { return {Kind::signIn, {}}; }
    friend bool operator==(const PendingAction&, const PendingAction&) = default;
  };

  /// The one connect request waiting behind a running connect.
  struct QueuedConnect {
    std::optional<std::string> serverId;
    friend bool operator==(const QueuedConnect&, const QueuedConnect&) = default;
  };

  /// An auto-connect that moved to the fallback location.
  struct AutoMoved {
    std::string from;
    std::string to;
    friend bool operator==(const AutoMoved&, const AutoMoved&) = default;
  };

  /// The published fields, for observers.
  enum class Field {
#define WREN_APP_MODEL_FIELD_CASE(Type, name, Name) name,
    WREN_APP_MODEL_FIELDS(WREN_APP_MODEL_FIELD_CASE)
#undef WREN_APP_MODEL_FIELD_CASE
  };
  static std::string_view fieldName(Field field);
  static const std::vector<Field>& allFields();

  /// The waits the model fixes, as parameters so a test can shorten one without changing the product.
  struct Timing {
    Clock::Duration syncPeriod = std::chrono::seconds(20);
    /// An unforced sync within this much of the last one is skipped.
    Clock::Duration syncThrottle = std::chrono::seconds(2);
    Clock::Duration networkChangeDelay = std::chrono::seconds(3);
    /// Who-am-I: the wait before each of the three attempts.
    Clock::Duration whoamiWaits[3] = {Clock::Duration::zero(), std::chrono::milliseconds(400),
                                      std::chrono::milliseconds(900)};
    /// The sign-out job waits this long at most for the tunnel to go down, looking every pass.
    Clock::Duration signOutTunnelWait = std::chrono::seconds(3);
    Clock::Duration signOutPass = std::chrono::milliseconds(100);

    // Local sites, split tunnel, probing and the rankings.
    /// A read of the network's country for local sites is reused this long.
    Clock::Duration localCountryReuse = std::chrono::seconds(10);
    /// Turning the kill switch off for the split tunnel waits for the tunnel to go down: at most this
    /// many looks, this far apart.
    int skipReconnectLooks = 25;
    Clock::Duration skipReconnectLook = std::chrono::milliseconds(200);
    /// The split-tunnel list's site names are given this long to resolve.
    Clock::Duration skipResolveLimit = std::chrono::seconds(8);
    /// An unforced latency probe within this much of the last pass's start is skipped.
    Clock::Duration probeThrottle = std::chrono::seconds(60);
    /// Passes through a provider that answers nothing: at most this many, this far apart.
    int probePasses = 7;
    Clock::Duration probeRetryWait = std::chrono::seconds(3);
    /// A direct probe's connects per host and the limit of each.
    int probeTries = 3;
    Clock::Duration probeTimeout = std::chrono::seconds(3);
    /// A server that failed as unreachable is passed over by the rankings for this long.
    Clock::Duration unreachableWindow = std::chrono::seconds(600);
    // The connect road, registration, leases, tunnel reactions, pause and switching.
    /// A cached plan older than this is not dialled; nor is an active plan kept past it.
    Clock::Duration cachedPlanMaxAge = std::chrono::hours(12);
    /// A connect still connecting after this fetches a fresher plan in the background.
    Clock::Duration freshWhileWalkingAfter = std::chrono::seconds(4);
    /// How long a plan made on another network waits for a fresh registration, looking every poll.
    Clock::Duration networkRace = std::chrono::milliseconds(2500);
    Clock::Duration networkRacePoll = std::chrono::milliseconds(20);
    /// How long a connect waits for a running lease renewal.
    Clock::Duration leaseWait = std::chrono::seconds(6);
    /// The split-tunnel list goes to the provider this long after the hand-over.
    Clock::Duration skipPushDelay = std::chrono::seconds(3);
    /// Connecting this long suggests another location.
    Clock::Duration tryInsteadAfter = std::chrono::seconds(12);
    Clock::Duration probeAfterConnect = std::chrono::milliseconds(1500);
    /// A connection still up after this counts as a good one.
    Clock::Duration goodConnectionHold = std::chrono::seconds(20);
    /// A switch from a connected tunnel shows connected at most this long.
    Clock::Duration switchHold = std::chrono::seconds(5);
    /// A pause looks at the clock this often.
    Clock::Duration pausePoll = std::chrono::seconds(1);
    /// The knock while connecting: passes this far apart, each this many round trips.
    Clock::Duration knockPeriod = std::chrono::milliseconds(150);
    int knocksPerPass = 3;
    /// The tunnel ping: the pause between two round trips.
    Clock::Duration tunnelPingPeriod = std::chrono::seconds(15);
    /// Tries and the time-out (seconds) of each round trip, ping and knock alike.
    int roundTripTries = 3;
    double roundTripTimeout = 2.0;
    /// The other locations' plans are renewed at most this often while all are cached.
    Clock::Duration renewOthersSpacing = std::chrono::seconds(1800);
    /// Lease warm-ups start at most this often.
    Clock::Duration leaseWarmSpacing = std::chrono::seconds(60);
  };

  /// Where the model finds its neighbours. Everything named must outlive the model's tasks.
  struct Services {
    boost::asio::any_io_executor main;
    const Environment& env;
    ModelApi& api;
    ModelTunnel& tunnel;
    ModelSystem& system;
    Keychain keychain;
    SettingsStore& defaults;
    /// Whether the tunnel is up now (the process-wide tunnel flag); none reads the tunnel state.
    std::function<bool()> tunnelUp;
    /// The app group's settings (the provider's flag), erased with everything else by a reset.
    SettingsStore* groupDefaults = nullptr;
    Timing timing = {};
    /// How the direct latency probe connects; none: a plain TCP connect through the environment.
    LatencyProbe::Dial latencyDial = {};
    /// Resolves the split-tunnel list's site names to addresses; none: the environment's resolver
    /// within `Timing::skipResolveLimit`.
    std::function<boost::asio::awaitable<std::vector<std::string>>(std::vector<std::string>)> resolveSites = {};
    /// Wakes the plan's servers with wake packets (the keychain access group of the API client
    /// given); true when one answered. None: no wake is sent.
    std::function<boost::asio::awaitable<bool>(TunnelPlan plan, std::optional<std::string> accessGroup)> wake;
    /// One timed round trip through the tunnel to `resolver`: the fastest of `tries`, each waiting
    /// `timeout` seconds; none when none was answered. None: the DNS round trip of the core.
    std::function<boost::asio::awaitable<std::optional<std::int64_t>>(std::string resolver, int tries, double timeout)>
        roundTrip;
  };

  /// Builds the model: reads the settings and caches, starts following the path monitor and the
  /// tunnel state. Sends no request, touches no tunnel, starts no loop. Main executor.
  static std::shared_ptr<AppModel> create(Services services);
  ~AppModel();
  AppModel(const AppModel&) = delete;
  AppModel& operator=(const AppModel&) = delete;

  /// The version text sent with every request: the short version ("0" when empty), then "." and the
  /// build number when it reads as a whole number (leading zeros dropped).
  static std::string versionText(std::string_view shortVersion, std::optional<std::string_view> build);
  /// The locations shown before the service sent its own.
  static const Locations& shippedLocations();

  // ---- observers ------------------------------------------------------------------------------

  /// The observer must stay valid until removed. Main executor.
  void addObserver(AppModelObserver* observer);
  void removeObserver(AppModelObserver* observer);

  // ---- published fields -----------------------------------------------------------------------

#define WREN_APP_MODEL_ACCESSORS(Type, name, Name) \
  const Type& name() const { return name##_; }     \
  void set##Name(Type value);
  WREN_APP_MODEL_FIELDS(WREN_APP_MODEL_ACCESSORS)
#undef WREN_APP_MODEL_ACCESSORS

  // ---- computed -------------------------------------------------------------------------------

  bool isSignedIn() const { return account_.has_value(); }
  /// The selected fleet server, else the first; none for an empty fleet. Offline servers count.
  std::optional<FleetServer> selectedServer() const;
  /// "sign_in_method" when stored; else "google" for a Google account; else "email".
  std::string signInMethod() const;
  /// Whether an active tunnel plan is saved, read from the store on the blocking pool. The model's own
  /// work asks this; the screens read the published `hasConfig` (taken from the store by
  /// `restoreStored()`, then set wherever the model saves or clears the plan).
  boost::asio::awaitable<bool> configSaved() const;
  std::optional<std::string> shownIP() const;
  bool disclosureAccepted() const;
  /// The port every plan is built with first.
  static constexpr std::int64_t chosenPort = 443;
  static constexpr bool isPreview = false;

  ModelApi& api() const { return api_; }
  ModelTunnel& tunnel() const { return tunnel_; }
  const Keychain& keychain() const { return keychain_; }
  /// The seams the model was built with (clock, system actions, …).
  const Environment& environment() const { return env_; }
  SettingsStore& defaults() const { return defaults_; }
  const boost::asio::any_io_executor& executor() const { return main_; }
  /// The current network's label: "wifi", "cell" or "net"; empty until the first path update.
  const std::string& networkLabel() const { return networkLabel_; }

  /// Hands one path update to the model: its label and whether another tunnel carries the traffic.
  /// Any thread (the root calls it from its path monitor's handler); the work runs on the main
  /// executor. The first update only stores the label.
  void networkPathChanged(const net::NetworkPath& path);

  // ---- start-up, activation and timers ---------------------------------------------------------

  boost::asio::awaitable<void> start();
  /// Cancels every task of the model (before the application lets it go): tasks that hold the model
  /// end at their next wait, so it goes before the services it refers to. Main executor.
  void cancelTasks();
  /// The first step of `start()`: the cached fleet and whether the active plan hides its exit, read on
  /// the blocking pool. A fleet published before they arrive is kept.
  boost::asio::awaitable<void> restoreStored();
  boost::asio::awaitable<void> becameActive();
  void becameInactive();
  /// Warms an API road for a coming sign-in in the background; returns at once.
  void warmRoadForSignIn();
  void scheduleBackgroundRefresh();
  /// The background activity's work: a forced sync and a lease check while signed in.
  boost::asio::awaitable<void> backgroundRefresh();

  // ---- sync, gate, who-am-I --------------------------------------------------------------------

  boost::asio::awaitable<void> syncNow(bool force);
  void publishFleet(Fleet fleet);
  /// True when the error was one of the service's gates and its notice is up.
  bool gate(const ApiError& error);
  boost::asio::awaitable<void> sessionEnded(std::optional<ApiError> error);
  boost::asio::awaitable<void> refreshWhoAmI(bool fresh);

  // ---- sign-in --------------------------------------------------------------------------------

  /// Publishes the account and starts the post-sign-in work; returns at once.
  void commitSession(Account account, std::string method);
  /// The shared tail of the sign-in methods: an error text, or none when signed in or the gate
  /// took the error.
  boost::asio::awaitable<std::optional<std::string>> finishSignIn(
      std::string method, std::function<boost::asio::awaitable<Account>()> call);
  /// Signs in with a Google ID token (no desktop page reaches it); a failure becomes a notice.
  boost::asio::awaitable<void> signInGoogle(std::string idToken);
  boost::asio::awaitable<std::optional<std::string>> startEmail(std::string email);
  boost::asio::awaitable<std::optional<std::string>> verifyEmail(std::string email, std::string code);
  /// The device's key pair (private, public), made and stored on first use; read and made on the
  /// blocking pool, one call at a time.
  boost::asio::awaitable<std::pair<std::string, std::string>> tunnelKeys();
  boost::asio::awaitable<JSONValue::Object> firstLocationBody();
  boost::asio::awaitable<void> applySignInDevice(std::string serverId, DeviceProfile profile);
  boost::asio::awaitable<void> sendInstallReferrer();
  void markWelcomeSeen();
  void acceptDisclosure();

  /// The browser sign-in's own bookkeeping (its polling task and generation).
  TaskHandle<void>& browserSignInTask() { return browserSignInTask_; }
  std::uint64_t& browserSignInGen() { return browserSignInGen_; }

  // ---- sign-out, deletion, reset ---------------------------------------------------------------

  boost::asio::awaitable<void> signOut();
  boost::asio::awaitable<void> signedOutLocally(bool keepDeviceKey, bool forgetConnectKeys = false);
  boost::asio::awaitable<void> waitForSignOut();
  boost::asio::awaitable<void> switchAccount();
  boost::asio::awaitable<void> deleteAccount();
  /// Erases every item of ours, the VPN configuration, the autostart entry and the settings, then
  /// relaunches. Returns an error text when the erase failed (nothing is relaunched then).
  boost::asio::awaitable<std::optional<std::string>> resetThisComputer();

  // ---- devices and tracker blocking ------------------------------------------------------------

  boost::asio::awaitable<void> loadDevices();
  /// Replaces (removes) another device: an error text, or none when done or the gate took it.
  /// `deviceLimitFlow`: called from the device-limit page, where an account found below its limit
  /// counts as done.
  boost::asio::awaitable<std::optional<std::string>> replaceDevice(DeviceSlot slot, bool deviceLimitFlow = false);
  boost::asio::awaitable<void> setDnsBlocking(bool on);
  boost::asio::awaitable<std::optional<std::string>> signOutOtherDevices();

  // ---- connect road, registration, leases, tunnel reactions, pause and switching -------------

  boost::asio::awaitable<void> connect(std::optional<std::string> serverId);
  boost::asio::awaitable<void> toggle();
  boost::asio::awaitable<void> disconnect();
  boost::asio::awaitable<void> select(std::string serverId);
  boost::asio::awaitable<void> pause(int minutes);
  boost::asio::awaitable<void> resume();
  boost::asio::awaitable<TunnelPlan> provision(FleetServer server);
  boost::asio::awaitable<void> ensureProvisioned();
  boost::asio::awaitable<void> retrySetup();
  boost::asio::awaitable<void> warmLeaseIfDue();
  boost::asio::awaitable<void> renewLeaseIfStale();
  boost::asio::awaitable<void> renewOtherLocations();
  boost::asio::awaitable<void> tunnelStateChanged(TunnelState state);
  void startTunnelPing();
  void stopTunnelPing();
  /// What the screens draw in place of the raw tunnel state.
  TunnelState shownState() const;

  // ---- protection -----------------------------------------------------------------------------
  // `setKillSwitch`, `setOnDemand` and `setBlockLan` save the setting and then re-save the VPN
  // configuration's rules in a task of their own (when a location is selected and a plan saved).
  // While the user has turned the VPN off, the rules are saved with on-demand off, so that no rule
  // change brings the tunnel back; the next connect hands over the full rules.

  // ---- local sites ----------------------------------------------------------------------------

  /// The two-letter country of the current network (remembered for seven days), or none: the
  /// published `localCountry`. One older than `Timing::localCountryReuse` (or none read yet) is read
  /// again on the blocking pool and published when it lands. Never touches the keychain here. Main
  /// executor.
  std::optional<std::string> localSitesCountry();
  /// Reads the network's country on the blocking pool now, publishes and returns it.
  boost::asio::awaitable<std::optional<std::string>> readLocalCountry();
  /// Whether local sites bypass the tunnel: the user's choice, else the country's default.
  bool localSitesOn();

  // ---- split tunnel ---------------------------------------------------------------------------

  /// Adds one typed entry: the English text to show when it is refused, none when taken (also when
  /// it was there already). A change is saved and pushed in the background.
  std::optional<std::string> addSkip(const std::string& entry);
  /// Removes every entry equal to `entry`; saves and pushes the list even when nothing went.
  void removeSkip(const std::string& entry);
  /// Takes a whole list as the page edited it: an error text, or none when the list was taken.
  boost::asio::awaitable<std::optional<std::string>> editSkipList(Strings entries);
  /// Turns the kill switch off and, when a tunnel runs or is busy, stops it, waits for it to go down
  /// (`Timing::skipReconnectLooks` looks at most) and connects again to the location selected before.
  boost::asio::awaitable<void> turnOffKillSwitchForSkip();

  // ---- auto-connect and favourites --------------------------------------------------------------

  /// `autoConnectTo`, or "last" when it is empty.
  std::string autoConnectChoice() const;
  /// The server auto-connect goes to; none: the selected one.
  std::optional<std::string> autoConnectTarget() const;
  /// The online servers, in fleet order: the places the picker offers.
  Fleet autoConnectPlaces() const;
  void chooseAutoConnect(std::string choice);
  /// "{0} could not be reached. Now connected: {1}" with the move's names; none without a move.
  std::optional<std::string> autoMovedText() const;
  /// At start-up and activation: reconnects a session the provider kept, or auto-connects when the
  /// user wants it, unless signed out, turned off by hand, a notice is up, no plan is saved, the
  /// tunnel is on or busy, or a pause runs.
  boost::asio::awaitable<void> autoConnectIfWanted();
  void toggleFavourite(const std::string& serverId);

  /// Where an automatic move after a failed connect goes, and the names the connect pages show.
  struct AutoMove {
    FleetServer to;
    AutoMoved moved;
    friend bool operator==(const AutoMove&, const AutoMove&) = default;
  };
  /// The move due after a failure (`unreachable`: the server could not be reached): only for a run
  /// auto-connect started, not turned off by hand, with fewer than two moves made, to
  /// `fallbackServer`; `moved.from` keeps naming the first location that failed. None: no move.
  std::optional<AutoMove> nextAutoMove(bool unreachable) const;

  // ---- latency and the rankings -----------------------------------------------------------------

  /// The signal a location row draws: measured (stale or not), else the service's estimate.
  LatencySignal::State signal(const std::string& serverId) const;
  /// A fresh measurement; none for a stale, estimated or missing one.
  std::optional<std::int64_t> liveLatency(const std::string& serverId) const;
  /// The fastest online server, preferring those neither unreachable lately nor marked "may fail".
  std::optional<FleetServer> fastestServer() const;
  /// The location to move to, or suggest, when the selected one cannot be reached: another online
  /// server not unreachable lately, steady ones first, one with a remembered road on this network
  /// (`roadsThatWorked`) first, else the fastest. Reads only published fields.
  std::optional<FleetServer> fallbackServer() const;
  /// Reads, on the blocking pool, which online servers have a road that worked on this network
  /// lately, and publishes them as `roadsThatWorked`.
  boost::asio::awaitable<void> readRoadsThatWorked();
  /// Selects the fastest location (asks for a sign-in while signed out).
  boost::asio::awaitable<void> selectFastest();
  /// Measures every online location, all at once, publishing each result as it comes: directly while
  /// no tunnel runs, through the provider otherwise (a provider that answers nothing is asked again,
  /// `Timing::probePasses` passes at most). Unforced: skipped within `Timing::probeThrottle` of the
  /// last start or while a pass runs; forced: replaces a running pass. Returns when the passes end.
  boost::asio::awaitable<void> probeLatencies(bool force);
  // ---- the connect road, registration, pause and switching: computed --------------------------

  /// A pause may be offered: no kill switch, connected, no pause running.
  bool canPause() const;
  /// "Back on at" and the end of the pause; none without one.
  std::optional<std::string> pausedText() const;
  /// "Switching to" and the target while a switch runs.
  std::optional<std::string> switchingText() const;

  friend struct AppModelTestAccess;

 private:
  explicit AppModel(Services services);
  void init();

  void willChange(Field field);
  // Runs after a field was stored; `previous` is the value before.
  void reactSelection(const std::optional<std::string>& previous);
  void saveSetting(Field field);
  // A path update, on the main executor; true when the latencies were marked stale and a re-probe is due.
  bool pathChanged(std::string label, bool otherVpn);
  void tunnelChanged();
  // Takes the outcome the provider left; a configuration the system removed costs the saved plans.
  boost::asio::awaitable<void> consumePendingOutcome();
  boost::asio::awaitable<void> reportWorkingHop();
  void startTimers();
  // Tasks that outlive the call that started them: each holds the model weakly.
  static boost::asio::awaitable<void> pathTask(std::weak_ptr<AppModel> weak, std::string label, bool otherVpn);
  static boost::asio::awaitable<void> tunnelTask(std::weak_ptr<AppModel> weak, TunnelState state);
  static boost::asio::awaitable<void> syncLoop(std::weak_ptr<AppModel> weak, Clock& clock, Clock::Duration period);
  static boost::asio::awaitable<void> backgroundLoop(std::weak_ptr<AppModel> weak, Clock& clock);
  static boost::asio::awaitable<void> warmTask(ModelApi& api, bool prewarm);
  static boost::asio::awaitable<void> syncTask(std::weak_ptr<AppModel> weak, bool force);
  static boost::asio::awaitable<void> fleetTask(std::weak_ptr<AppModel> weak);
  static boost::asio::awaitable<void> probeTask(std::weak_ptr<AppModel> weak);
  static boost::asio::awaitable<void> connectTask(std::weak_ptr<AppModel> weak, std::optional<std::string> serverId);
  static boost::asio::awaitable<void> commitTask(std::weak_ptr<AppModel> weak, std::optional<PendingAction> pending);
  static boost::asio::awaitable<void> referrerTask(std::weak_ptr<AppModel> weak);
  static boost::asio::awaitable<void> signOutJob(std::weak_ptr<AppModel> weak, ModelApi& api, BlockingPool& pool,
                                                 Keychain keychain, std::shared_ptr<std::mutex> keysLock, Clock& clock,
                                                 std::function<bool()> tunnelUp, Timing timing,
                                                 std::optional<std::string> accessToken,
                                                 std::optional<std::string> refreshToken,
                                                 std::optional<std::string> publicKey);
  // The connect road's hooks into the local-site and split-tunnel rules: stores the local-site routes
  // for the provider when local sites are on; resolves, stores and sends the split-tunnel list.
  boost::asio::awaitable<void> prepareLocalSites();
  boost::asio::awaitable<void> pushSkip();
  static boost::asio::awaitable<void> localCountryTask(std::weak_ptr<AppModel> weak);
  static boost::asio::awaitable<void> roadsTask(std::weak_ptr<AppModel> weak);
  // Starts `task` in the model's task set; it ends with the model. A task holds the model weakly.
  void spawn(boost::asio::awaitable<void> task);
  void publishAccount(Account account, const std::optional<Account>& previous);
  void reconcileSelection();
  static std::string probeKey(const Fleet& fleet);
  std::string whoamiCacheKey() const;
  void rememberWhoAmI(const std::string& ip);
  std::optional<std::string> errorText(std::exception_ptr error);
  WallTime now() const;

  // Neighbours.
  boost::asio::any_io_executor main_;
  const Environment& env_;
  Clock& clock_;
  ModelApi& api_;
  ModelTunnel& tunnel_;
  ModelSystem& system_;
  Keychain keychain_;
  // Held around reading, making and dropping the device's key pair, which run on the blocking pool.
  std::shared_ptr<std::mutex> keysLock_ = std::make_shared<std::mutex>();
  SettingsStore& defaults_;
  std::function<bool()> tunnelUp_;
  SettingsStore* groupDefaults_;
  Timing timing_;
  std::vector<AppModelObserver*> observers_;

  // Published fields.
#define WREN_APP_MODEL_MEMBER(Type, name, Name) Type name##_{};
  WREN_APP_MODEL_FIELDS(WREN_APP_MODEL_MEMBER)
#undef WREN_APP_MODEL_MEMBER

  // Bookkeeping of the actions (not published).
  std::optional<Clock::MonoTime> lastLatencyProbe_;
  TaskHandle<void> latencyProbeTask_;
  TaskHandle<void> tryInsteadTask_;
  std::function<void()> afterDisclosure_;
  TaskHandle<void> browserSignInTask_;
  std::uint64_t browserSignInGen_ = 0;
  // When `localCountry` was last asked for on the pool, and whether that read is still away.
  std::optional<WallTime> localCountryAsked_;
  bool localCountryReading_ = false;
  std::uint64_t roadsReadGen_ = 0;
  Strings skipAddresses_;
  bool autoStarted_ = false;
  int autoHops_ = 0;
  bool autoConnecting_ = false;
  TaskHandle<void> pauseTask_;
  TaskHandle<void> syncTimer_;
  // The last sync's start on the wall clock (a clock set back makes it lie in the future).
  WallTime lastSync_{};
  SharedTask<void> signOutJob_;
  bool connecting_ = false;
  bool cancelStart_ = false;
  // The connect road is inside the controller's connect.
  bool handingOver_ = false;
  // The running road's cancellation was also sent to the controller: that connect cannot go on.
  bool cancelReachedTunnel_ = false;
  std::optional<QueuedConnect> queuedConnect_;
  bool retryingKey_ = false;
  std::map<std::string, SharedTask<TunnelPlan>> provisioning_;
  std::string networkLabel_;
  bool otherVpnOn_ = false;
  std::map<std::string, WallTime> unreachable_;
  IdSet needsFreshPlan_;
  std::uint64_t whoamiGeneration_ = 0;
  // The time stamp (seconds since 2001, as stored) of the last hop record reported.
  std::optional<double> lastReportedHop_;
  std::optional<std::string> appleNonce_;
  TaskHandle<void> tunnelPingTask_;
  std::optional<std::string> liveRoadId_;
  TaskHandle<void> knockTask_;
  TaskHandle<void> switchHoldTask_;
  bool latencyProbeRunning_ = false;
  std::uint64_t latencyProbeGen_ = 0;
  bool renewingOthers_ = false;
  std::optional<WallTime> lastRenewedOthers_;
  WallTime lastLeaseWarm_{};
  SharedTask<void> leaseWarm_;
  bool backgroundScheduled_ = false;
  TaskHandle<void> backgroundTimer_;
  // The tunnel state last handed on, and whether one was seen (the first is not a change).
  std::optional<TunnelState> lastTunnelState_;
  bool pathStarted_ = false;

  // ---- protection, local sites, split tunnel, probing, auto-connect ----
  enum class ProbeOutcome { done, retry };
  struct ProbeRound;
  boost::asio::awaitable<void> applyRules();
  static boost::asio::awaitable<void> rulesTask(std::weak_ptr<AppModel> weak);
  void setSkip(Strings list);
  static boost::asio::awaitable<void> skipTask(std::weak_ptr<AppModel> weak);
  boost::asio::awaitable<Strings> resolveSites(Strings sites);
  static boost::asio::awaitable<void> probePasses(std::weak_ptr<AppModel> weak, std::uint64_t generation);
  boost::asio::awaitable<ProbeOutcome> probeRound();
  static boost::asio::awaitable<void> probeOne(std::weak_ptr<AppModel> weak, std::shared_ptr<ProbeRound> round,
                                               std::string id, std::vector<LatencySignal::Candidate> candidates);
  void bookProbe(ProbeRound& round, const std::string& id, std::optional<std::optional<std::int64_t>> result);
  bool userTurnedOff() const;
  bool recentlyUnreachable(const std::string& serverId, WallTime cutoff) const;
  LatencyProbe::Dial latencyDial_;
  std::function<boost::asio::awaitable<Strings>(Strings)> resolveSites_;
  // The split-tunnel list and the local-sites instruction are written on the blocking pool; a write
  // started earlier never lands after one started later.
  std::shared_ptr<modeldetail::OrderedWrites> skipWrites_;
  std::shared_ptr<modeldetail::OrderedWrites> localSitesWrites_;
  // The fleet cache's writes, and the sign-out's clearing that must land after them.
  std::shared_ptr<modeldetail::OrderedWrites> fleetWrites_;
  // ---- the connect road, registration, leases, tunnel reactions, pause and switching ----------

  // Registration: the registration itself, the error table, the rotated key's adoption.
  boost::asio::awaitable<TunnelPlan> provisionOnce(FleetServer server);
  static boost::asio::awaitable<TunnelPlan> provisionTask(std::weak_ptr<AppModel> weak, FleetServer server);
  boost::asio::awaitable<bool> handleRegistrationError(ApiError error, FleetServer server);
  boost::asio::awaitable<void> retryOnce(const ApiError& error, const FleetServer& server);
  // Adopts a rotated key waiting to be (on the blocking pool); true when there was one.
  boost::asio::awaitable<bool> adoptPendingKey();
  // Deletes the device key pair and every cached plan made with it (on the blocking pool).
  boost::asio::awaitable<void> dropDeviceKeys();
  // A plan for a profile with what this network remembers of its server.
  static TunnelPlan planFor(const DeviceProfile& profile, const std::string& privateKey, const std::string& network,
                            std::int64_t mtu, ReferenceDate fetchedAt, const Keychain& keychain, WallTime now);
  // Leases.
  boost::asio::awaitable<void> awaitLeaseWarm(Clock::Duration limit);
  static boost::asio::awaitable<void> leaseWarmTask(std::weak_ptr<AppModel> weak, FleetServer server, bool stale,
                                                    std::shared_ptr<OnceEvent> done);
  static boost::asio::awaitable<void> renewOthersTask(std::weak_ptr<AppModel> weak);
  // The connect road.
  struct RaceBox;
  boost::asio::awaitable<void> connectRoad(FleetServer server);
  void connectEnded();
  /// Cuts the running connect road (the user turned off or paused); true when the controller must
  /// be told as well.
  bool cutConnectRoad();
  TunnelPlan dialPlan(const TunnelPlan& plan) const;
  static TunnelPlan dialWith(const TunnelPlan& plan, const std::string& networkLabel, std::int64_t packetSize,
                             const Keychain& keychain, WallTime now);
  static boost::asio::awaitable<void> raceTask(std::weak_ptr<AppModel> weak, FleetServer server,
                                               std::shared_ptr<RaceBox> box);
  static boost::asio::awaitable<void> freshPlanWatch(std::weak_ptr<AppModel> weak, FleetServer server);
  static boost::asio::awaitable<void> skipPushTask(std::weak_ptr<AppModel> weak);
  // Reactions to the tunnel's state.
  void onTunnelUp();
  void onTunnelDown();
  void setControlFlag(bool on);
  static boost::asio::awaitable<void> tryInsteadLoop(std::weak_ptr<AppModel> weak);
  static boost::asio::awaitable<void> probeLater(std::weak_ptr<AppModel> weak, Clock::Duration delay);
  static boost::asio::awaitable<void> goodConnectionTask(std::weak_ptr<AppModel> weak);
  static boost::asio::awaitable<void> autoMoveTask(std::weak_ptr<AppModel> weak, std::string serverId);
  // The tunnel ping and the knock.
  void knockWhileConnecting();
  using RoundTrip = std::function<boost::asio::awaitable<std::optional<std::int64_t>>(std::string, int, double)>;
  // Owns everything it needs: a knock may outlive the model.
  static boost::asio::awaitable<std::optional<std::int64_t>> roundTripWith(RoundTrip fn, const Environment& env,
                                                                           std::string resolver, int tries,
                                                                           double timeout);
  boost::asio::awaitable<std::optional<std::int64_t>> roundTrip(std::string resolver) const;
  static boost::asio::awaitable<void> tunnelPingLoop(std::weak_ptr<AppModel> weak, std::uint64_t generation);
  static boost::asio::awaitable<void> knockLoop(std::weak_ptr<AppModel> weak);
  // Pause and switching.
  void endPause();
  void watchPause(WallTime end);
  static boost::asio::awaitable<void> pauseLoop(std::weak_ptr<AppModel> weak, WallTime end);
  void beginSwitch(const std::string& name);
  void endSwitch();
  static boost::asio::awaitable<void> switchHoldTask(std::weak_ptr<AppModel> weak);

  using Wake = std::function<boost::asio::awaitable<bool>(TunnelPlan, std::optional<std::string>)>;
  // The wake packets of the core, signed with the device's request-proof key.
  static Wake defaultWake(const Environment& env, Keychain keychain);
  Wake wake_;
  RoundTrip roundTrip_;
  // The tunnel ping loop's generation: a loop that was replaced leaves the newer handle alone.
  std::uint64_t tunnelPingGen_ = 0;

  // Declared last: destroyed (and so cancelled) first.
  TaskSet tasks_;
};

/// Told before each published field is stored, also when the value is equal. Main executor.
class AppModelObserver {
 public:
  virtual ~AppModelObserver() = default;
  virtual void willChange(AppModel::Field field) = 0;
};

}  // namespace wren
