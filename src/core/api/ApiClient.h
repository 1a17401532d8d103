#pragma once
// The one client of the service's HTTPS JSON API.
//
// How the actor is laid out
// -------------------------
// `ApiClient` is an actor: all of its state below is touched only on its strand (`executor()`), and
// every member that is a coroutine runs there. Callers on another executor enter with
// `co_spawn(client.executor(), client.op(...), use_awaitable)`. A coroutine of the client may be
// suspended at any `co_await` while another one runs on the strand, so every member re-reads the
// state it needs after each `co_await` and never keeps a reference into a map across one.
//
// Keychain items are read and written through `AsyncKeychain` (the environment's blocking pool),
// never on the strand; user defaults (the settings store) are small, file-backed and read inline.
// Work that outlives the call that started it (a race's stragglers, the start-bundle prefetch, road
// and edge reports) lives in the client's owned `TaskSet`, captures shared state rather than `this`
// where it can outlive the client, and is cancelled and joined by `stop()` and the destructor.
//
// The members are defined in several files by topic:
//   ApiClient.cpp          construction, the URL session, the session store, headers, candidate URLs
//   ApiClientSend.cpp      the typed request (`send`/`get`, ApiClientSend_p.h) and the token refresh
//   ApiClientStart.cpp     the start bundle and the base-port probe
//   ApiClientRoads.cpp     roads, their memories, planning, backup roads and the warm race
//   ApiClientPipeline.cpp  the request pipeline and the road walk behind `perform`
// and the endpoint operations in files of their own. `perform` goes through an `ApiPipeline`: the
// client's own unless one was given in `Seams` (tests script one there).

#include "core/api/ApiError.h"
#include "core/api/ApiPipeline.h"
#include "core/api/ApiRoad.h"
#include "core/api/StartReplyJSON.h"
#include "core/endpoints/BackupEndpoints.h"
#include "core/env/Environment.h"
#include "core/records/Account.h"
#include "core/records/DeviceProfile.h"
#include "core/records/FleetServer.h"
#include "core/records/SessionResponse.h"
#include "core/roads/Road.h"
#include "core/store/AsyncKeychain.h"
#include "core/store/Keychain.h"
#include "platform/async/Clock.h"
#include "platform/async/SharedTask.h"
#include "platform/async/TaskSet.h"
#include "platform/bytes/Bytes.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wren {

class ApiClient;
class RoadRecorder;
class SettingsStore;

namespace http {
class UrlSession;
}

/// The waits the client fixes, as parameters so a test over real sockets can shorten them.
struct ApiClientTiming {
  /// Each request of the base-port probe.
  Clock::Duration probeTimeout = std::chrono::seconds(3);
  /// The longest a GET waits for a start-bundle prefetch that another GET started.
  Clock::Duration startJoinLimit = std::chrono::seconds(4);
};

/// Seams a test or the composition root may replace; the defaults are the product's.
struct ApiClientSeams {
  ApiClientTiming timing;
  /// Carries `perform`; null = the client's own pipeline.
  std::shared_ptr<ApiPipeline> pipeline;
  /// The current network's key ("wifi", "cell", "wired", "other"); null = from the environment's
  /// path monitor. Called from any thread.
  std::function<std::string()> netKey;
  /// The road ledger's recorder; null = one over this client's keychain.
  std::shared_ptr<RoadRecorder> roadLog;
  /// Downloads one endpoint-list mirror; null = the built-in download.
  std::function<boost::asio::awaitable<Bytes>(std::string url)> backupDownload;
  /// Sources and signer keys of endpoint lists; absent = the deployment's.
  std::optional<std::vector<std::string>> backupMirrors;
  std::optional<std::map<std::string, std::string>> backupKeys;
};

class ApiClient {
 public:
  using WallTime = Clock::WallTime;
  using Road = ApiRoad;

  /// The stand-in for "the distant past": earlier than any time the clock gives.
  static constexpr WallTime distantPast{};

  /// The configuration, fixed at construction.
  struct Config {
    /// "https://host[:port]" of the API; every base road and candidate URL is built on it.
    std::string baseURL;
    /// Further ports of the base URL's host, tried in order after the base URL itself.
    std::vector<std::int64_t> fallbackPorts{2053, 2087, 8443};
    /// Sent as X-Wren-Version.
    std::string appVersion;
    /// Sent as X-Wren-Platform and as the `platform` query of the status and start paths.
    std::string platform = "linux";
    /// Keychain access group of the request-proof key; absent = the default.
    std::optional<std::string> accessGroup;
    /// Runs inside the tunnel provider: `clearSession()` leaves the stored session alone, and the
    /// request proof never makes a key.
    bool isExtension = false;
    bool relayEnabled = true;
    /// Relay seeds handed to the relay transport by planning.
    std::vector<std::string> relaySeeds;
    /// Built-in edge hosts.
    std::vector<std::string> edgeHosts;
    bool edgesEnabled = true;
    /// Road telemetry: outcomes recorded and road reports sent.
    bool roadsEnabled = true;
    /// The direct edition; names the road report's platform.
    bool directBuild = true;
    /// Relays named by signed endpoint lists are used.
    bool listRelays = false;

    /// The app's values: the deployment's API base URL (or `baseUrlOverride`), its relay seeds and
    /// edge hosts, the default ports, and the given version.
    static Config app(std::string appVersion, std::optional<std::string> baseUrlOverride = {});
  };

  /// The client's feature list, sent as X-Wren-Caps on every request and on the port probe.
  static constexpr std::string_view capabilities = "entry_only,awg31,alt_profile,tickets";
  /// Road kinds, the words of the service's road order: "cf", "relay", "edge", "list".
  static const std::vector<std::string>& apiKinds();

  using Timing = ApiClientTiming;
  using Seams = ApiClientSeams;

  /// Builds the client. `executor`: where its strand is made. `defaults`: the app's user defaults (the
  /// stall mark, warm road and road order live there). `session`: a URL session given from outside,
  /// used as it is and never renewed; none = the client makes and owns its own (`makeSession`).
  /// `env` and `defaults` must outlive the client. Never fails.
  ApiClient(const Environment& env, boost::asio::any_io_executor executor, SettingsStore& defaults, Config config,
            Keychain keychain, std::shared_ptr<http::UrlSession> session = nullptr, Seams seams = {});
  ~ApiClient();
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  /// Cancels the owned background tasks and awaits their ends. Any executor.
  boost::asio::awaitable<void> stop();

  // ---- configuration and construction ---------------------------------------------------------

  /// The client's strand.
  const boost::asio::any_io_executor& executor() const { return strand_; }
  const Environment& environment() const { return env_; }
  const Config& config() const { return config_; }
  const Keychain& keychain() const { return keychain_.keychain(); }
  /// The keychain for coroutines on the strand: every call runs on the blocking pool.
  AsyncKeychain& asyncKeychain() { return keychain_; }
  SettingsStore& defaults() const { return defaults_; }
  /// The road ledger's recorder; guards itself, so any thread may use it. May be null only in a
  /// client built before telemetry existed in this build.
  RoadRecorder* roadLog() const { return roadLog_.get(); }
  bool ownsSession() const { return ownsSession_; }
  /// The current network's key; any thread.
  std::string netKey() const { return netKey_(); }

  /// A new URL session for base roads: ephemeral, 20 s request and 40 s resource time-outs, the
  /// extra header "Accept: application/json", the pinning delegate with the API host's pin set, the
  /// deployment's resolve table and trust anchors, and the environment's resolver.
  static std::shared_ptr<http::UrlSession> makeSession(const Environment& env);

  /// Hands out the URL session for one direct request; an owned session that was handed out before
  /// is first replaced (`renewSession`) when it served a request already, or when the last hand-out
  /// is more than 5 s old. Strand.
  std::shared_ptr<http::UrlSession> useSession();
  /// Retires the current owned session and makes a new one; retired sessions more than 60 s old are
  /// let go (their running tasks keep them alive until they end). Does nothing for a given session.
  /// Strand.
  void renewSession();

  // ---- signed-in session ----------------------------------------------------------------------

  /// True when "access_token" holds valid UTF-8 text (empty counts). Strand; keychain on the pool.
  boost::asio::awaitable<bool> isSignedIn();
  /// The stored account; nothing when missing or not an account (the item stays).
  boost::asio::awaitable<std::optional<Account>> cachedAccount();
  /// Stores the access token, the refresh token and the account. When any write fails, restores the
  /// three items as they were and throws `ApiError` (status 0, code "keychain").
  boost::asio::awaitable<void> store(const SessionResponse& session);
  /// Deletes the three session items (each on its own), unless `isExtension`. Never throws.
  boost::asio::awaitable<void> clearSession();

  /// The device profile and fleet that came with the last sign-in, each handed out once.
  struct SignInDevice {
    std::string serverId;
    DeviceProfile profile;
  };
  std::optional<SignInDevice> takeSignInDevice() { return std::exchange(lastSignInDevice_, std::nullopt); }
  std::optional<std::vector<FleetServer>> takeSignInFleet() { return std::exchange(lastSignInFleet_, std::nullopt); }

  // ---- headers and candidate URLs -------------------------------------------------------------

  /// The app's language, the value of Accept-Language: the first preferred language, "en" when none.
  static std::string language();
  /// The headers of one request (see the table in ApiClient.cpp). Throws `ApiError` 401
  /// "unauthorized" "Please sign in." for an authenticated call without a token, and the request
  /// proof's `RequestProof::ProofError`. Strand; keychain and signing on the pool.
  boost::asio::awaitable<RoadHeaders> requestHeaders(std::string method, std::string path,
                                                     std::optional<Bytes> body, bool authenticated,
                                                     std::optional<std::string> bearer);
  /// Full URLs of `path` (with its query) on the base URL: no explicit port first, then each fallback
  /// port; `remembered`, when among them, moved to the front. URLs that cannot be formed are skipped.
  std::vector<std::string> candidateURLs(std::string_view path, std::optional<std::int64_t> remembered) const;
  /// The same with the remembered port read from the keychain.
  boost::asio::awaitable<std::vector<std::string>> candidateURLs(std::string path);

  // ---- the pipeline ---------------------------------------------------------------------------

  /// Carries one request through the pipeline seam and returns the reply that was taken, whatever
  /// its status. Throws `ApiError` (status 0, "network") when nothing answered. Strand.
  boost::asio::awaitable<RoadReply> perform(std::string method, std::string path, std::optional<Bytes> body,
                                            bool authenticated, std::optional<std::string> bearer);
  /// Replaces the pipeline (tests); null restores the client's own.
  void setPipeline(std::shared_ptr<ApiPipeline> pipeline);

  /// Joins the running token refresh or starts one, and awaits it. Throws `ApiError`. Strand.
  boost::asio::awaitable<void> refresh();

  // ---- base-port probe ------------------------------------------------------------------------

  /// The port kept in "api_port" (decimal text); nothing when missing or not a whole number.
  boost::asio::awaitable<std::optional<std::int64_t>> rememberedPort();
  /// Stores the port's decimal text, or deletes the item for none.
  boost::asio::awaitable<void> setRememberedPort(std::optional<std::int64_t> port);
  /// Without a remembered port, a fresh base and a probe more than 60 s ago: races the status path on
  /// every candidate port at once (3 s each) and remembers the first port that answers, unless 443.
  /// Never throws; waits for the whole race (about 3 s at most). Strand.
  boost::asio::awaitable<void> probeBasesIfNeeded();

  // ---- start bundle ---------------------------------------------------------------------------

  /// Part name → the request path it answers; "account", "fleet" and "edges" only when `signedIn`.
  boost::asio::awaitable<std::map<std::string, std::string>> startKeys(bool signedIn);
  /// Fetches the start bundle and stores its 200 parts. Never throws.
  boost::asio::awaitable<void> prefetchStart();
  /// A fresh part's JSON text for `path`, taken once; may start or wait for a prefetch. Never throws.
  boost::asio::awaitable<std::optional<std::string>> fromStart(std::string path);

  /// The typed request: runs `perform`, judges the status, decodes a 2xx reply as T, refreshes once on
  /// a 401 and clears the session on the session-ending codes. Defined in ApiClientSend_p.h, which the
  /// .cpp files that call it include (the reply types are instantiated there).
  template <class T>
  boost::asio::awaitable<T> send(std::string method, std::string path, std::optional<Bytes> body,
                                 bool authenticated, bool retrying = false, std::optional<std::string> bearer = {});
  /// A GET that a start-bundle part answers when it can; otherwise `send`.
  template <class T>
  boost::asio::awaitable<T> get(std::string path, bool authenticated);

  /// Reply records whose body carries nothing of use. `EmptyReply` is never read; an optional one
  /// must be JSON (null gives nothing).
  struct EmptyReply {
    static EmptyReply read(const json::Value&) { return {}; }
  };
  struct MacDirectStatus;
  struct AccountEnvelope;
  struct EdgeEntry;
  struct EdgesAnswer;
  struct EdgeState;
  struct BatchAnswer;
  struct LeaseReply;
  struct RotateAnswer;
  struct TvPending;

  // ---- roads, their memories and planning ------------------------------------------------------

  bool cloudflareStalledRecently(WallTime now) const;
  void markCloudflareStalled(WallTime at);
  /// The service's road-kind order from "wren.apiOrder", known kinds only; nothing when none.
  std::optional<std::vector<std::string>> serverApiOrder() const;
  static std::optional<std::vector<std::string>> orderedKinds(const std::optional<std::vector<std::string>>& order,
                                                              bool edgeWorkedHere, bool relayWorkedHere);
  std::optional<std::string> warmRoadKey(WallTime now) const;
  void setWarmRoad(const std::optional<std::string>& key, WallTime now);
  void dropWarm(const Road& road);
  /// The plan for a path without the warm-road rule, and with the warm road first.
  boost::asio::awaitable<std::vector<Road>> plannedRoads(std::string path, WallTime now);
  boost::asio::awaitable<std::vector<Road>> roads(std::string path, WallTime now);

  // ---- warm race ------------------------------------------------------------------------------

  boost::asio::awaitable<void> prewarmRoads();
  boost::asio::awaitable<void> warmRoad(bool firstAnswer);
  bool raceRecentlyEmpty(WallTime now) const;
  boost::asio::awaitable<std::vector<Road>> raceRoads();
  static std::vector<Road> warmPicks(const std::vector<Road>& plan);

  // ---- backup roads ---------------------------------------------------------------------------

  struct Boards {
    std::vector<std::string> sign;
    std::vector<std::string> inbox;
  };
  boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>> cachedBackup(WallTime now);
  boost::asio::awaitable<Boards> signedBoards(WallTime now);
  std::vector<Road> backupRoads(const std::optional<BackupEndpoints::EndpointList>& list, std::string_view path) const;
  boost::asio::awaitable<void> warmBackup(WallTime now);
  boost::asio::awaitable<std::vector<Road>> freshBackupRoads(std::string path, std::vector<Road> tried, WallTime now);

  // ---- edges and reports ----------------------------------------------------------------------

  /// One edge outcome waiting to be reported.
  struct EdgeReport {
    std::string id;
    bool ok = false;
    std::string kind;
    friend bool operator==(const EdgeReport&, const EdgeReport&) = default;
  };
  /// The stored edge memory ("edge_state_json"); the empty state when missing or unreadable.
  boost::asio::awaitable<EdgeState> edgeState();
  /// The usable edge hosts, at most 8: the service's list, the signed list's, the built-in ones.
  boost::asio::awaitable<std::vector<std::string>> edgeHosts();
  /// At most two edge hosts for one plan on this network (the one that worked here first); none
  /// unless the client owns its session and edges are on.
  boost::asio::awaitable<std::vector<std::string>> pickEdges(WallTime now);
  /// Records one edge attempt ("ok" or a failure kind): the host that worked here, the skip of a
  /// failed host for 30 minutes on this network, and an edge report. Never throws.
  boost::asio::awaitable<void> edgeResult(std::string host, std::string kind, WallTime now);
  /// Whether the service's edge list must be fetched again.
  boost::asio::awaitable<bool> edgesDue(WallTime now);
  /// Signed in and due (or forced): fetches the edge list (start bundle first), stores it, checks
  /// the health of its probe hosts one after the other (10 s each at most) and sends the edge
  /// reports. Never throws.
  boost::asio::awaitable<void> refreshEdgesIfDue(bool force, WallTime now);
  void sendRoadReportIfDue(WallTime now);
  boost::asio::awaitable<void> sendRoadReport(WallTime now);
  boost::asio::awaitable<void> sendEdgeReports(WallTime now);

  /// Reads and changes the state from tests.
  friend struct ApiClientTestAccess;

 private:
  // The one shared refresh, prefetch and races are tasks the client holds.
  struct StartPart {
    WallTime at;
    std::string body;  ///< the part's body as JSON text
  };
  struct RelayRace {
    WallTime at;
    SharedTask<std::optional<std::string>> task;
  };

  // Typed-request steps (ApiClientSend.cpp): the status and session rules on one reply, and the
  // "bad_reply" error.
  boost::asio::awaitable<RoadReply> sendChecked(std::string method, std::string path, std::optional<Bytes> body,
                                                bool authenticated, bool retrying, std::optional<std::string> bearer);
  static ApiError badReply(std::int64_t status);
  boost::asio::awaitable<void> runRefresh(bool retryOnRotation);

  // Start-bundle and port-probe steps (ApiClientStart.cpp, ApiClientProbe.cpp).
  boost::asio::awaitable<std::optional<std::string>> takeStartPart(const std::string& path);
  // The network's remembered country when fresh and a valid code; it goes into paths and queries.
  boost::asio::awaitable<std::optional<std::string>> networkCountry();
  // One probe request: the URL's port when any HTTP reply came, else it throws.
  boost::asio::awaitable<std::int64_t> probeOne(std::shared_ptr<http::UrlSession> session, std::string url);

  // Edge memory and reports (ApiClientEdges.cpp).
  void queueEdgeReport(EdgeReport report);
  boost::asio::awaitable<std::string> edgeReportId(std::string host);
  boost::asio::awaitable<std::string> checkEdgeHealth(std::string host);

  // The client's own pipeline (ApiClientPipeline.cpp).
  static std::shared_ptr<ApiPipeline> ownPipeline();

  const Environment& env_;
  boost::asio::any_io_executor strand_;
  SettingsStore& defaults_;
  std::shared_ptr<ApiPipeline> pipeline_;
  std::shared_ptr<ApiPipeline> ownPipeline_;
  Timing timing_;

  // ---- the stored state, in the order of its table ---------------------------------------------
  Config config_;
  AsyncKeychain keychain_;
  std::shared_ptr<http::UrlSession> session_;
  bool ownsSession_ = true;
  WallTime lastUse_ = distantPast;
  std::int64_t repliesOnSession_ = 0;
  std::optional<WallTime> cloudflareStalledAt_;
  std::optional<BackupEndpoints::EndpointList> backupMemo_;
  WallTime lastBackupFetch_ = distantPast;
  std::function<boost::asio::awaitable<Bytes>(std::string url)> backupDownload_;
  std::vector<std::string> backupMirrors_;
  std::map<std::string, std::string> backupKeys_;
  SharedTask<void> refreshTask_;
  std::shared_ptr<RoadRecorder> roadLog_;
  std::vector<std::pair<std::shared_ptr<http::UrlSession>, WallTime>> retiredSessions_;
  std::optional<SignInDevice> lastSignInDevice_;
  std::optional<std::vector<FleetServer>> lastSignInFleet_;
  std::map<std::string, StartPart> startParts_;
  SharedTask<void> startTask_;
  std::optional<WallTime> startAt_;
  std::optional<std::string> startOwner_;
  WallTime lastProbe_ = distantPast;
  std::map<std::string, SharedTask<void>> warmRaces_;
  std::map<std::string, WallTime> raceEmptyAt_;
  std::optional<BackupEndpoints::EndpointList> boardsMemo_;
  std::map<std::string, WallTime> edgeSkips_;
  std::map<std::string, std::string> relayWorked_;
  std::map<std::string, WallTime> relaySkips_;
  std::map<std::string, RelayRace> relayRaces_;
  std::vector<EdgeReport> pendingEdgeReports_;
  WallTime lastEdgeReport_ = distantPast;
  bool reportingEdges_ = false;
  std::function<std::string()> netKey_;
  bool sendingRoads_ = false;
  std::optional<WallTime> inboxMissedAt_;

  // Declared last: destroyed (and so cancelled) first.
  TaskSet background_;
};

}  // namespace wren
