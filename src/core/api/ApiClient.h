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
// and edge reports) is owned by the client (its `TaskSet`, the shared refresh, prefetch and race
// tasks); `stop()` cancels it and waits for its end, and must be awaited before the client goes.
//
// The members are defined in several files by topic:
//   ApiClient.cpp          construction and the URL session's hand-out and renewal
//   ApiClientSession.cpp   the signed-in session store
//   ApiClientHeaders.cpp   request headers with the proof, candidate URLs
//   ApiClientSend.cpp      the typed request (`send`/`get`, ApiClientSend_p.h) and the token refresh
//   ApiClientStart.cpp     the start bundle
//   ApiClientProbe.cpp     the base-port probe and the remembered port
//   ApiClientStall.cpp     the base-stall memory
//   ApiClientRoads.cpp     road kinds and order, the warm-road memory, what planning gathers (RoadPlan.h
//                          puts it in order), the shared relay race
//   ApiClientBackup.cpp    backup roads from signed endpoint lists (ApiClientBackupFetch.cpp: the fetch)
//   ApiClientEdges.cpp     the edge memory planning and the race use (ApiEdgeState.h: its records)
//   ApiClientEdgeList.cpp  the service's edge list, its refresh and the edge reports
//   ApiClientWarm.cpp      the warm race (WarmRaceBox.h: where its probes meet)
//   ApiClientPipeline.cpp  the request pipeline behind `perform`, the roads it opens and what the
//                          road walk (RoadWalk.h) asks of the client; ApiRoadMemory.h holds what the
//                          walk learns per network
//   ApiClientLargeBodies.cpp  large bodies in pieces
//   ApiClientInbox.cpp     the sealed Nostr inbox, the last road
//   ApiClientReports.cpp   road successes, funnel events and road reports
//   ApiClientAccount.cpp   the status and account operations
// and the endpoint operations in files of their own (ApiClientSignIn.cpp, ApiClientSignOut.cpp,
// ApiClientWhoAmI.cpp with WhoAmIRace.h, ApiClientFleet.cpp, ApiClientLink.cpp, ApiClientRegister.cpp,
// ApiClientLease.cpp, ApiClientDevices.cpp, ApiClientRotation.cpp, ApiClientApproval.cpp,
// ApiClientHints.cpp; what they share in ApiOperations_p.h), their reply records in headers of their
// own (BatchAnswer.h, LeaseReply.h, RotateAnswer.h, TvPending.h, AccountEnvelope.h, DirectStatus.h).
// `perform` goes through an `ApiPipeline`: the client's own unless one was given in `Seams` (tests
// script one there).

#include "core/api/ApiError.h"
#include "core/api/ApiPipeline.h"
#include "core/api/ApiRoad.h"
#include "core/api/ApiRoadMemory.h"
#include "core/api/RoadPlan.h"
#include "core/api/RoadWalk.h"
#include "core/api/StartReplyJSON.h"
#include "core/endpoints/BackupEndpoints.h"
#include "core/nostr/NostrExchange.h"
#include "core/nostr/NostrMirror.h"
#include "core/env/Environment.h"
#include "core/keys/KeyRotationApi.h"
#include "core/records/Account.h"
#include "core/records/DeviceProfile.h"
#include "core/records/DeviceSlots.h"
#include "core/records/FleetServer.h"
#include "core/records/JSONValue.h"
#include "core/records/LinkStarted.h"
#include "core/records/DirectRelease.h"
#include "core/records/PlatformStatus.h"
#include "core/records/PublicLocation.h"
#include "core/records/SessionResponse.h"
#include "core/records/SignInMethods.h"
#include "core/records/WhoAmI.h"
#include "core/split/LocalSites.h"
#include "core/roads/Road.h"
#include "core/store/AsyncKeychain.h"
#include "core/store/Keychain.h"
#include "core/telemetry/RoadReport.h"
#include "platform/async/Clock.h"
#include "platform/async/InFlight.h"
#include "platform/async/SharedTask.h"
#include "platform/async/TaskSet.h"
#include "platform/bytes/Bytes.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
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
  /// Each probe of a warm race.
  Clock::Duration raceProbeTimeout = std::chrono::seconds(4);
  /// How long a warm race waits: for its first answer, or for every pick.
  Clock::Duration raceFirstAnswerWait = std::chrono::seconds(3);
  Clock::Duration raceAllWait = std::chrono::seconds(4);
  /// The TCP race of the relay candidates shared by one network's walks.
  Clock::Duration relayRaceTimeout = std::chrono::milliseconds(2500);
  /// One road of a walk: a base road that is not the last of its list, and one that is; a relay or
  /// edge road that is not the last, and one that is.
  Clock::Duration baseTimeout = std::chrono::seconds(3);
  Clock::Duration baseLastTimeout = std::chrono::seconds(20);
  Clock::Duration sideTimeout = std::chrono::seconds(4);
  Clock::Duration sideLastTimeout = std::chrono::seconds(12);
  /// How long the sealed inbox waits for the service's answer, and how long after a miss it is not
  /// tried again.
  Clock::Duration inboxWait = std::chrono::seconds(75);
  Clock::Duration inboxMissWindow = std::chrono::seconds(180);
};

/// What one fetch of the signed endpoint lists is given.
struct BackupFetchRequest {
  /// Mirror URLs, "doh:" queries and "nostr:" boards.
  std::vector<std::string> mirrors;
  Clock::WallTime now;
  std::int64_t minVersion = 0;
  std::map<std::string, std::string> keys;
  /// The mirror download; null = the built-in one.
  std::function<boost::asio::awaitable<Bytes>(std::string url)> download;
  /// Board relays named by the last accepted list, merged into `mirrors` by the fetch.
  std::vector<std::string> signedBoards;
  /// The edge state's group key, when one is stored.
  std::optional<NostrMirror::GroupKey> groupKey;
};

/// Fetches the best verified endpoint list from its sources. Never throws but for the caller's
/// cancellation.
using BackupFetch =
    std::function<boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>>(BackupFetchRequest)>;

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
  /// Fetches the best verified endpoint list from its sources; null = the built-in fetch. Never
  /// throws but for the caller's cancellation.
  BackupFetch backupFetch;
  /// Checks one probe host of the edge list: "ok", "http_other", "timeout", "tls" or "refused"; null =
  /// GET https://<host>/health on a fresh session of its own. Never throws.
  std::function<boost::asio::awaitable<std::string>(std::string host)> edgeHealth;
  /// Hands out the road that carries requests over a planned road (a warm-race probe or a walk's
  /// request); null = the product's roads, built from the environment: a base road over the
  /// client's URL session, a relay road, an edge road. Each keeps the road seam's rules: it ends by
  /// the request's time-out and fails only with `RoadFailure`.
  std::function<std::shared_ptr<Road>(const ApiRoad& road)> openRoad;
  /// The relay conversations of the sealed inbox; null = secure WebSockets to the relays.
  std::shared_ptr<NostrExchange::Relays> inboxRelays;
  /// The inbox exchange's per-relay limit and tick; absent = the exchange's own.
  std::optional<NostrExchange::Options> inboxOptions;
  /// Races TCP connections to relay candidates ("host:port" of the first to open); null = the relay
  /// transport's race.
  std::function<boost::asio::awaitable<std::optional<std::string>>(std::vector<std::pair<std::string, int>>,
                                                                   Clock::Duration)>
      relayRace;
};

class ApiClient : public KeyRotationApi {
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
  ~ApiClient() override;
  ApiClient(const ApiClient&) = delete;
  ApiClient& operator=(const ApiClient&) = delete;

  /// Cancels the owned tasks (refresh, prefetch, races, background work) and awaits their ends. Any
  /// executor. Await it before destroying a client whose coroutines have run: those tasks reach into
  /// the client.
  boost::asio::awaitable<void> stop();
  /// The calls other executors run on the strand (`onClientStrand`): `stop()` waits for the last of
  /// them, since a caller that was cancelled leaves its call winding down here.
  InFlight& calls() { return calls_; }

  // ---- configuration and construction ---------------------------------------------------------

  /// The client's strand.
  const boost::asio::any_io_executor& executor() const { return strand_; }
  const Environment& environment() const { return env_; }
  const Config& config() const { return config_; }
  const Keychain& keychain() const { return keychain_.keychain(); }
  /// The keychain for coroutines on the strand: every call runs on the blocking pool.
  AsyncKeychain& asyncKeychain() { return keychain_; }
  SettingsStore& defaults() const { return defaults_; }
  /// The road ledger's recorder; guards itself, so any thread may use it.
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

  /// The client's own pipeline: probe, warm race, plan, pieces, the walks of the first plan, of the
  /// roads a second plan adds and of fresh endpoint lists, then the sealed inbox. Returns the first
  /// reply any of them delivered, whatever its status; throws the walk's `ApiError`, the header
  /// errors, or the network error when nothing answered. Strand.
  boost::asio::awaitable<RoadReply> performOwn(ApiCall call);

  /// How one walk over a list of roads ended.
  using WalkResult = RoadWalk::Result;
  /// The path and body the headers and the request proof are built over, when not the request's own.
  struct SignedAs {
    std::string path;
    std::optional<Bytes> body;
  };
  /// Carries one request over `roads` with a `RoadWalk` (see there) over the client's roads and
  /// memories. Throws the header errors, and `operation_aborted` when the caller gave up. Strand.
  boost::asio::awaitable<WalkResult> walk(std::vector<Road> roads, std::string method, std::string path,
                                          std::optional<Bytes> body, bool authenticated,
                                          std::optional<std::string> bearer, std::optional<SignedAs> signedAs = {},
                                          std::vector<Road> tried = {});

  /// Whether a request goes in pieces: a POST over 3000 bytes to one of the piece targets, with no
  /// warm road or a warm relay.
  bool piecesWanted(std::string_view method, std::string_view path, std::size_t size) const;
  /// Sends `body` in pieces of 2000 bytes over each non-edge road in turn, then the finishing request
  /// signed as the target call; the target's reply, or nothing when the body was not delivered in
  /// pieces (the caller then sends it whole). Throws the finishing walk's header errors. Strand.
  boost::asio::awaitable<std::optional<RoadReply>> walkPieces(std::vector<Road> roads, std::string path, Bytes body,
                                                              bool authenticated, std::optional<std::string> bearer);
  /// SHA-256 of `data` in lower-case hexadecimal.
  static std::string sha256Hex(ByteView data);
  /// `road` aimed at `path` (with its query): a base road's URL rebuilt; relay and edge roads, and a
  /// base URL that cannot be rebuilt, unchanged.
  static Road retarget(const Road& road, std::string_view path);

  /// The last road: the request sealed to the service through Nostr relays, when the call is one the
  /// inbox carries, the client talks to the service's own host, the mirrors name a board and no miss
  /// is recent. The reply, or nothing. Throws the header errors. Strand.
  boost::asio::awaitable<std::optional<RoadReply>> throughInbox(std::string method, std::string path,
                                                                std::optional<Bytes> body, bool authenticated,
                                                                std::optional<std::string> bearer);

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
  struct DirectStatus;
  struct AccountEnvelope;
  struct EdgeEntry;
  struct EdgesAnswer;
  struct EdgeState;
  struct BatchAnswer;
  struct LeaseReply;
  struct RotateAnswer;
  struct TvPending;


  // ---- endpoint operations --------------------------------------------------------------------
  // Each runs on the strand and suspends only in its request and in keychain work on the blocking
  // pool; cancelling the caller abandons the request (nothing is stored then). Request bodies are
  // JSON with sorted keys and no member whose value is missing.

  /// The service's sign-in methods, the platform status ("/v1/status?platform=" + the configured
  /// platform; may come from the start bundle), the direct edition's release record (nothing when the
  /// reply has none), the public locations (their road-kind order is remembered), the account (stored
  /// in "account_json"), the tracker-blocking preference (the account it returns is not stored), and
  /// the account's deletion (on success the stored session and the request-proof key go). Throw
  /// `ApiError`; nothing is stored when a call fails.
  boost::asio::awaitable<SignInMethods> methods();
  boost::asio::awaitable<PlatformStatus> status();
  boost::asio::awaitable<std::optional<DirectRelease>> directRelease();
  boost::asio::awaitable<std::vector<PublicLocation>> locations();
  boost::asio::awaitable<Account> account();
  boost::asio::awaitable<Account> setDnsBlocking(bool on);
  boost::asio::awaitable<void> deleteAccount();

  /// A first-location body as a map from text to JSON: the key, label, platform, "keep_others",
  /// "key_rotation", the server or the city and country, the network, the remembered country and
  /// the connect-keys offer. Sends nothing; reads the keychain on the pool.
  boost::asio::awaitable<JSONValue::Object> firstLocationBody(std::string publicKey,
                                                              std::optional<std::string> serverId,
                                                              std::optional<std::string> city,
                                                              std::optional<std::string> country, std::string label,
                                                              std::optional<std::string> network);
  /// Sign-in with a platform-account token or an e-mailed code; stores the session (a failed store
  /// throws `ApiError` "keychain"), keeps the fleet and first device for the hand-outs. Throws
  /// `ApiError` and `RequestProof::ProofError` (no proof key: nothing is sent).
  boost::asio::awaitable<Account> signInApple(std::string identityToken, std::optional<std::string> nonce,
                                              std::optional<std::string> authorizationCode,
                                              std::optional<JSONValue::Object> firstLocation);
  boost::asio::awaitable<Account> signInGoogle(std::string idToken, std::optional<JSONValue::Object> firstLocation);
  boost::asio::awaitable<void> emailStart(std::string email);
  boost::asio::awaitable<Account> emailVerify(std::string email, std::string code,
                                              std::optional<JSONValue::Object> firstLocation);

  /// Ends the session here at once, then with the tokens it took asks the service to forget
  /// `publicKey` and end the session. Never throws: true when the service forgot the key (or had
  /// no need to).
  boost::asio::awaitable<bool> signOutNow(std::optional<std::string> publicKey);
  /// The service side of `signOutNow` with tokens the caller took (and cleared) already: refreshes
  /// the access token with `refreshToken`, asks the service to forget `publicKey` and ends the
  /// session. Stores nothing. Never throws: true when the service forgot the key (or had no need to).
  boost::asio::awaitable<bool> signOutWith(std::optional<std::string> accessToken,
                                           std::optional<std::string> refreshToken,
                                           std::optional<std::string> publicKey);
  /// Ends the session on the service with the stored tokens, then here. Never throws.
  boost::asio::awaitable<void> logout();

  /// Where the service sees this device: GET "/v1/whoami" raced over the candidate ports (120 ms
  /// apart, 6 s each) on the client's session, then over all roads when none answered (the API host
  /// is then marked stalled). `fresh` renews an owned session first. Returns only after every race
  /// request has ended. Throws the fallback's `ApiError`.
  boost::asio::awaitable<WhoAmI> whoami(bool fresh);

  /// The fleet for the remembered country; remembers the road order and starts an edge-list refresh
  /// in the background. Throws `ApiError`.
  boost::asio::awaitable<std::vector<FleetServer>> fleet();
  /// The local routes of `country`, stored when the answer is for exactly that code and has routes.
  /// A `country` that is not two ASCII letters throws `ApiError` "invalid_country" and sends nothing.
  boost::asio::awaitable<LocalSites::List> localRoutes(std::string country);

  /// The device-code sign-in from the browser: start (sends the proof key), poll (the status text as
  /// sent), redeem (stores the session; a failed store throws "keychain"), cancel (never throws).
  boost::asio::awaitable<LinkStarted> linkStart(std::string label);
  boost::asio::awaitable<std::string> linkPoll(std::string deviceCode);
  boost::asio::awaitable<Account> linkRedeem(std::string deviceCode);
  boost::asio::awaitable<void> linkCancel(std::string deviceCode);
  /// The redemption without storing its session: the caller keeps it (`store`) or ends it
  /// (`discardRedeemed`). Throws `ApiError`.
  boost::asio::awaitable<SessionResponse> linkRedeemUnstored(std::string deviceCode);
  /// Ends a redeemed session nobody wants: the stored session is cleared only while it is this one
  /// (a newer one stays as it is), and the service is told with this session's own tokens. Never
  /// throws.
  boost::asio::awaitable<void> discardRedeemed(std::string accessToken, std::string refreshToken);

  /// Registers the tunnel key on one server; opens the post-quantum answer and stores the clamped
  /// lease terms. Throws `ApiError` (also "pq_failed"); nothing is stored on a failure.
  boost::asio::awaitable<DeviceProfile> registerDevice(std::string publicKey, std::string serverId, std::string label,
                                                       std::optional<std::string> network);
  /// Registers the tunnel key on the servers the service picks; profiles whose post-quantum answer
  /// cannot be opened are left out. Throws `ApiError`.
  boost::asio::awaitable<std::map<std::string, DeviceProfile>> registerBatch(std::string publicKey, std::string label,
                                                                             std::optional<std::string> network);
  /// Renews the lease: re-stamps the lease record and writes each fresh wake ticket into its server's
  /// cached plan (read and written under the store's lock). Throws `ApiError`.
  boost::asio::awaitable<void> renewLease(std::string publicKey);

  /// The account's devices, this one marked by `publicKey`. Throws `ApiError`.
  boost::asio::awaitable<DeviceSlots> devices(std::string publicKey);
  /// Replaces the device slot `deviceId` (sent as an exact integer) with this device. Throws.
  boost::asio::awaitable<void> replaceDevice(std::int64_t deviceId, std::string currentPublicKey);
  /// Signs out every other device of the account. Throws `ApiError`.
  boost::asio::awaitable<void> signOutOtherDevices(std::string currentPublicKey);
  /// Asks the service to forget `publicKey`; false on any failure. Never throws.
  boost::asio::awaitable<bool> forgetDevice(std::string publicKey);

  /// Starts a key rotation: profiles for `newPublicKey`, their post-quantum answers opened (one that
  /// cannot be fails the call with "pq_failed"). Stores nothing. Throws `ApiError`.
  boost::asio::awaitable<RotateAnswer> rotateKeyAnswer(std::string currentPublicKey, std::string newPublicKey,
                                                       std::optional<std::string> network);
  /// The profiles of `rotateKeyAnswer`, for the key-rotation service. Any executor: it enters the
  /// strand itself.
  boost::asio::awaitable<std::map<std::string, DeviceProfile>> rotateKey(std::string currentPublicKey,
                                                                         std::string newPublicKey,
                                                                         std::optional<std::string> network) override;
  boost::asio::awaitable<void> confirmRotation(std::string oldPublicKey, std::string newPublicKey);
  boost::asio::awaitable<void> abortRotation(std::string oldPublicKey, std::string newPublicKey);

  /// The approving side of a device-code sign-in: who asks with `code`, and the decision.
  boost::asio::awaitable<TvPending> tvLookup(std::string code);
  boost::asio::awaitable<void> tvDecide(std::string code, bool approve);

  /// Reports the install referrer; false on any failure. Never throws.
  boost::asio::awaitable<bool> recordAttribution(std::string referrer);
  /// Tells the service which port or relay of the tunnel worked; sends nothing without either.
  /// Never throws.
  boost::asio::awaitable<void> portHint(std::optional<std::int64_t> port, std::optional<std::string> network,
                                        std::optional<std::string> node, std::optional<std::string> relay);
  /// Tells the service the tunnel's TCP mode worked, directly or through `relay`. Never throws.
  boost::asio::awaitable<void> tcpDoorHint(std::string network, std::string node, std::optional<std::string> relay);

  // ---- roads, their memories and planning ------------------------------------------------------

  /// The base URL stalled lately on this network: 30 min from memory, 6 h from the defaults; never
  /// for a given session or with relays off. Strand.
  bool cloudflareStalledRecently(WallTime now) const;
  void markCloudflareStalled(WallTime at);
  /// The tunnel-aware network key: `netKey()`, with "+vpn" while the tunnel flag is up. Any thread.
  std::string tunnelNetKey() const;
  /// The service's road-kind order from "wren.apiOrder", known kinds only; nothing when none.
  std::optional<std::vector<std::string>> serverApiOrder() const;
  /// Stores the known kinds of `order` (first occurrences, in order) under "wren.apiOrder"; an
  /// absent or, after filtering, empty order changes nothing.
  void rememberApiOrder(const std::optional<std::vector<std::string>>& order);
  /// What the road walk learnt on each network (relays that worked, skips, the stall). Strand.
  ApiRoadMemory& roadMemory() { return roadMemory_; }
  const ApiRoadMemory& roadMemory() const { return roadMemory_; }
  /// The road ledger's name of a road: "api_list" for any backup road, else "api_cf", "api_relay",
  /// "api_edge".
  static RoadReport::Road reportRoad(const Road& road);
  /// The warm road's key when one won on this tunnel-aware network less than 300 s ago. Strand.
  std::optional<std::string> warmRoadKey(WallTime now) const;
  void setWarmRoad(const std::optional<std::string>& key, WallTime now);
  void dropWarm(const Road& road);
  /// The plan for a path without the warm-road rule, and with the warm road first. Never throw;
  /// the keychain reads run on the pool. Strand.
  boost::asio::awaitable<std::vector<Road>> plannedRoads(std::string path, WallTime now);
  boost::asio::awaitable<std::vector<Road>> roads(std::string path, WallTime now);

  // ---- warm race ------------------------------------------------------------------------------

  /// Races when the base stalled lately and no warm road is known; returns when that race ended.
  boost::asio::awaitable<void> prewarmRoads();
  /// Runs or joins the race of this tunnel-aware network; its winner becomes the warm road. Ends
  /// within the race waits (3 s, 4 s); the probes still running then go on in the owned task set
  /// and their outcomes are dropped. A cancelled caller stops waiting; the race goes on. Strand.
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
  /// Counts a road's success that took from `since` to now (when road telemetry is on). Strand; the
  /// ledger is written on the blocking pool. Never throws but for the caller's cancellation.
  boost::asio::awaitable<void> roadOk(Road road, WallTime since);
  /// Ends once every outcome recorded before the call (road ledger, remembered port, edge memory) has
  /// been written; the walk itself does not wait for them. Strand.
  boost::asio::awaitable<void> recordsWritten();
  /// Counts a named event ("sign_in", "first_connect") and calls `funnelHook`. Any thread, without
  /// the strand, and returns at once: the recorder queues the event (under its own lock) and the
  /// blocking pool writes it to the keychain.
  void funnel(std::string_view name);
  /// Called by `funnel` with each event name, on the caller's thread; none by default.
  static inline std::function<void(std::string_view)> funnelHook;
  /// When road telemetry is on, the client owns its session, no report is being sent and the ledger
  /// is due: sends a road report from a background task. Strand; returns at once.
  void sendRoadReportIfDue(WallTime now);
  /// Takes a due batch (moving the next send time on) and posts it unauthenticated; on success its
  /// counts leave the ledger, on failure they wait for the next due time. Strand; never throws.
  boost::asio::awaitable<void> sendRoadReport(WallTime now);
  boost::asio::awaitable<void> sendEdgeReports(WallTime now);

  /// What the client notes in memory between requests, by the members that keep it. Strand.
  struct Notes {
    /// The URL session: when it was last handed out or used, and how many replies it carried.
    WallTime lastUse = distantPast;
    std::int64_t repliesOnSession = 0;
    /// The base-port probe's last run.
    WallTime lastProbe = distantPast;
    /// The start bundle: its parts by request path, when the last prefetch began, and the access
    /// token it was fetched with.
    struct StartPart {
      WallTime at;
      std::string body;  ///< the part's body as JSON text
    };
    std::map<std::string, StartPart> startParts;
    std::optional<WallTime> startAt;
    std::optional<std::string> startOwner;
    /// When a warm race on a tunnel-aware network found no road.
    std::map<std::string, WallTime> raceEmptyAt;
    /// The last fetch of the signed endpoint lists.
    WallTime lastBackupFetch = distantPast;
    /// Edge outcomes waiting to be reported, and the last report.
    std::vector<EdgeReport> pendingEdgeReports;
    WallTime lastEdgeReport = distantPast;
    /// The sealed inbox's last miss.
    std::optional<WallTime> inboxMissedAt;
  };
  Notes& notes() { return notes_; }
  const Notes& notes() const { return notes_; }
  /// The current URL session, and the retired ones with the time each was retired. Strand.
  const std::shared_ptr<http::UrlSession>& currentSession() const { return session_; }
  const std::vector<std::pair<std::shared_ptr<http::UrlSession>, WallTime>>& retiredSessions() const {
    return retiredSessions_;
  }
  /// The warm races running or kept, by tunnel-aware network. Strand.
  std::size_t warmRaceCount() const { return warmRaces_.size(); }

  /// The relay race shared by one network's walks: runs or joins the TCP race of `candidates` on
  /// `netKey`, whose winner ("host:port") is shared for 60 s. Strand.
  boost::asio::awaitable<std::optional<std::string>> sharedRelayRace(std::string netKey,
                                                                     std::vector<std::pair<std::string, int>> candidates);
  /// One road's outcome in the road ledger (when road telemetry is on): a race probe's or a walk's;
  /// no failure = answered. Strand; the ledger is written on the blocking pool.
  boost::asio::awaitable<void> recordRoadOutcome(Road road, std::optional<RoadFailure> failure, double seconds,
                                                 WallTime now);

 private:
  using StartPart = Notes::StartPart;
  struct RelayRace {
    WallTime at;
    SharedTask<std::optional<std::string>> task;
  };

  // Typed-request steps (ApiClientSend.cpp): the status and session rules on one reply, and the
  // "bad_reply" error.
  boost::asio::awaitable<RoadReply> sendChecked(std::string method, std::string path, std::optional<Bytes> body,
                                                bool authenticated, bool retrying, std::optional<std::string> bearer);
  static ApiError badReply(std::int64_t status);
  // A refresh's answer dropped because another writer stored a newer session meanwhile: not one of
  // the session-ending codes, as that session goes on.
  static ApiError sessionChanged();
  boost::asio::awaitable<void> runRefresh(bool retryOnRotation);

  // Session writes (ApiClientSession.cpp). Each is one job on the blocking pool under `sessionWrites_`,
  // so a store, a clear, a sign-out's take and a refresh's swap never interleave. `takeSession` reads
  // both tokens and clears the session (unless `isExtension`); `storeRefreshed` stores a refresh's
  // answer only while `sent` is still the stored refresh token.
  struct TakenTokens {
    std::optional<std::string> access;
    std::optional<std::string> refresh;
  };
  boost::asio::awaitable<TakenTokens> takeSession();
  enum class RefreshStore { stored, replaced, signedOut, failed };
  boost::asio::awaitable<RefreshStore> storeRefreshed(std::string sent, std::string access, std::string refresh);

  // Start-bundle and port-probe steps (ApiClientStart.cpp, ApiClientProbe.cpp).
  boost::asio::awaitable<std::optional<std::string>> takeStartPart(const std::string& path);
  // The network's remembered country when fresh and a valid code; it goes into paths and queries.
  boost::asio::awaitable<std::optional<std::string>> networkCountry();
  // One probe request: the URL's port when any HTTP reply came, else it throws.
  boost::asio::awaitable<std::int64_t> probeOne(std::shared_ptr<http::UrlSession> session, std::string url);

  // What planning gathers for one path: the roads of each kind and what this network remembers
  // (ApiClientRoads.cpp). Never throws; the keychain reads run on the pool.
  boost::asio::awaitable<RoadPlan> roadPlan(std::string path, WallTime now);
  // The warm race (ApiClientWarm.cpp).
  boost::asio::awaitable<void> runWarmRace(bool firstAnswer);
  // The fetch behind `warmBackup` and `freshBackupRoads` (ApiClientBackup.cpp).
  boost::asio::awaitable<std::optional<BackupEndpoints::EndpointList>> fetchBackup(
      WallTime now, const std::optional<BackupEndpoints::EndpointList>& cached);
  boost::asio::awaitable<void> acceptBackup(const BackupEndpoints::EndpointList& list);
  static BackupFetch defaultBackupFetch(const Environment& env);

  // Operation steps: the common sign-in, the request-proof public key (made when missing) and the
  // registration body shared by the single and batch registrations and the first-location body.
  boost::asio::awaitable<Account> signIn(std::string path, JSONValue::Object members,
                                         std::optional<JSONValue::Object> firstLocation);
  boost::asio::awaitable<std::string> proofPublicKey();
  boost::asio::awaitable<JSONValue::Object> registrationBody(std::string publicKey, std::optional<std::string> serverId,
                                                             std::string label, std::optional<std::string> network);

  // Edge memory and reports (ApiClientEdges.cpp): `edgeResult` in its two halves, the skip in memory
  // at once and the stored memory with its report.
  void queueEdgeReport(EdgeReport report);
  void noteEdgeSkip(const std::string& net, const std::string& host, std::string_view kind, WallTime now);
  boost::asio::awaitable<void> storeEdgeResult(std::string net, std::string host, std::string kind);
  // An edge that answered: its stored memory, then the due edge reports (ApiClientReports.cpp).
  boost::asio::awaitable<void> storeEdgeOk(std::string net, std::string host);

  // Records of outcomes the walk does not wait for (ApiClientReports.cpp): each step runs after the
  // ones queued before it, one at a time, in the owned task set, so the ledger and the stored
  // memories see the outcomes in order while no request waits on their writes to disk.
  void recordLater(boost::asio::awaitable<void> step);
  boost::asio::awaitable<void> drainRecords();
  boost::asio::awaitable<std::string> checkEdgeHealth(std::string host);

  // The client's own pipeline (ApiClientPipeline.cpp): a member, so it may keep the walk's memories.
  class OwnPipeline;
  static std::shared_ptr<ApiPipeline> ownPipeline();
  // What the road walk asks of the client, and the road that carries one planned road
  // (ApiClientPipeline.cpp).
  class WalkHost;
  std::shared_ptr<wren::Road> openRoad(const Road& road);

  const Environment& env_;
  boost::asio::any_io_executor strand_;
  SettingsStore& defaults_;
  std::shared_ptr<ApiPipeline> pipeline_;
  std::shared_ptr<ApiPipeline> ownPipeline_;
  Timing timing_;

  // ---- the stored state, in the order of its table ---------------------------------------------
  Config config_;
  AsyncKeychain keychain_;
  std::shared_ptr<std::mutex> sessionWrites_ = std::make_shared<std::mutex>();
  std::shared_ptr<http::UrlSession> session_;
  bool ownsSession_ = true;
  std::optional<BackupEndpoints::EndpointList> backupMemo_;
  std::function<boost::asio::awaitable<Bytes>(std::string url)> backupDownload_;
  std::vector<std::string> backupMirrors_;
  std::map<std::string, std::string> backupKeys_;
  SharedTask<void> refreshTask_;
  std::shared_ptr<RoadRecorder> roadLog_;
  std::vector<std::pair<std::shared_ptr<http::UrlSession>, WallTime>> retiredSessions_;
  std::optional<SignInDevice> lastSignInDevice_;
  std::optional<std::vector<FleetServer>> lastSignInFleet_;
  SharedTask<void> startTask_;
  std::map<std::string, SharedTask<void>> warmRaces_;
  std::optional<BackupEndpoints::EndpointList> boardsMemo_;
  ApiRoadMemory roadMemory_;
  Notes notes_;
  std::map<std::string, RelayRace> relayRaces_;
  bool reportingEdges_ = false;
  std::function<std::string()> netKey_;
  bool sendingRoads_ = false;
  std::deque<boost::asio::awaitable<void>> records_;
  bool recording_ = false;
  BackupFetch backupFetch_;
  std::function<std::shared_ptr<wren::Road>(const ApiRoad&)> openRoad_;
  std::shared_ptr<NostrExchange::Relays> inboxRelays_;
  std::optional<NostrExchange::Options> inboxOptions_;
  NostrExchange::BestRelay inboxBest_;
  std::function<boost::asio::awaitable<std::optional<std::string>>(std::vector<std::pair<std::string, int>>,
                                                                   Clock::Duration)>
      relayRace_;
  std::function<boost::asio::awaitable<std::string>(std::string host)> edgeHealth_;

  InFlight calls_;
  // Declared last: destroyed (and so cancelled) first.
  TaskSet background_;
};

}  // namespace wren
