#include "core/api/ApiClient.h"

#include "core/roads/EdgeTunnel.h"
#include "core/roads/PinningDelegate.h"
#include "core/telemetry/RoadRecorder.h"
#include "core/telemetry/RoadStore.h"
#include "core/text/AppLanguage.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/deploy/Deployment.h"
#include "platform/http/UrlSession.h"

#include <boost/asio/strand.hpp>

#include <algorithm>

namespace wren {

namespace {

constexpr std::chrono::seconds sessionRequestTimeout{20};
constexpr std::chrono::seconds sessionResourceTimeout{40};
// A session handed out once is replaced when it is older than this since its last hand-out.
constexpr std::chrono::seconds sessionIdleRenewal{5};
// A retired session is let go at the first renewal after it has been retired this long.
constexpr std::chrono::seconds retiredSessionLife{60};
// How long a kept-alive connection to the API host may wait unused before it is closed: the
// requests of one sync share one, and none lives on between two syncs of the 20-second loop.
constexpr std::chrono::seconds connectionIdle{4};

}  // namespace

ApiClient::Config ApiClient::Config::app(std::string appVersion, std::optional<std::string> baseUrlOverride) {
  const auto& d = Deployment::compiled();
  Config c;
  c.baseURL = baseUrlOverride.value_or(d.apiBaseUrl);
  c.appVersion = std::move(appVersion);
  c.relaySeeds = d.relaySeeds;
  c.edgeHosts = d.edgeHosts;
  return c;
}

ApiClient::ApiClient(const Environment& env, boost::asio::any_io_executor executor, SettingsStore& defaults,
                     Config config, Keychain keychain, std::shared_ptr<http::UrlSession> session, Seams seams)
    : env_(env),
      strand_(boost::asio::make_strand(std::move(executor))),
      defaults_(defaults),
      pipeline_(std::move(seams.pipeline)),
      timing_(seams.timing),
      config_(std::move(config)),
      keychain_(std::move(keychain), env.blocking),
      backupDownload_(std::move(seams.backupDownload)),
      roadLog_(std::move(seams.roadLog)),
      netKey_(std::move(seams.netKey)),
      backupFetch_(std::move(seams.backupFetch)),
      openRoad_(std::move(seams.openRoad)),
      inboxRelays_(std::move(seams.inboxRelays)),
      inboxOptions_(std::move(seams.inboxOptions)),
      relayRace_(std::move(seams.relayRace)),
      edgeHealth_(std::move(seams.edgeHealth)),
      background_(strand_) {
  if (session) {
    ownsSession_ = false;
    session_ = std::move(session);
  } else {
    ownsSession_ = true;
    session_ = makeSession(env_);
  }
  if (!netKey_) {
    netKey_ = [monitor = &env_.pathMonitor] { return EdgeTunnel::netKey(*monitor); };
  }
  if (!roadLog_) {
    roadLog_ = std::make_shared<RoadRecorder>(RoadStore::keychain(keychain_.keychain()), netKey_, env_.random);
  }
  const auto& d = Deployment::compiled();
  backupMirrors_ = seams.backupMirrors ? std::move(*seams.backupMirrors) : d.endpointMirrors;
  backupKeys_ = seams.backupKeys ? std::move(*seams.backupKeys) : d.endpointSignerKeys;
  ownPipeline_ = ownPipeline();
}

ApiClient::~ApiClient() = default;

namespace {

// Waits for a cancelled shared task to end, whatever it ended with.
template <class T>
boost::asio::awaitable<void> ended(SharedTask<T> task) {
  if (!task) co_return;
  try {
    co_await task.wait();
  } catch (...) {
  }
}

}  // namespace

boost::asio::awaitable<void> ApiClient::stop() {
  // Copies first: the tasks' own ends change the maps while this waits.
  std::vector<SharedTask<void>> tasks{refreshTask_, startTask_};
  for (auto& [key, race] : warmRaces_) tasks.push_back(race);
  std::vector<SharedTask<std::optional<std::string>>> relays;
  for (auto& [key, race] : relayRaces_) relays.push_back(race.task);
  for (auto& t : tasks) t.cancel();
  for (auto& t : relays) t.cancel();
  // They run on the strand and reach into the client: the client may go only once they have ended.
  for (auto& t : tasks) {
    auto waiting = ended(t);
    co_await std::move(waiting);
  }
  for (auto& t : relays) {
    auto waiting = ended(t);
    co_await std::move(waiting);
  }
  // Calls whose callers gave up end at their next wait; what they started (a backup-list race, a
  // road walk) still uses the network, which must run until they are gone.
  auto callsEnded = calls_.drained();
  co_await std::move(callsEnded);
  co_await background_.stop();
}

namespace {

// A session of the client's own over `connections`, the kept-alive connections every session the
// client makes shares with the one it replaces.
std::shared_ptr<http::UrlSession> sessionOver(const Environment& env, std::shared_ptr<http::ConnectionPool> connections);

}  // namespace

std::shared_ptr<http::UrlSession> ApiClient::makeSession(const Environment& env) {
  return sessionOver(env, std::make_shared<http::ConnectionPool>(connectionIdle));
}

namespace {

std::shared_ptr<http::UrlSession> sessionOver(const Environment& env, std::shared_ptr<http::ConnectionPool> connections) {
  http::SessionConfig c;
  c.connections = std::move(connections);
  c.requestTimeout = sessionRequestTimeout;
  c.resourceTimeout = sessionResourceTimeout;
  c.additionalHeaders = {{"Accept", "application/json"}};
  c.delegate = std::make_shared<PinningDelegate>(PinSet::wrenApi(), env.clock, env.pinRefusals);
  c.resolver = &env.resolver;
  return std::make_shared<http::UrlSession>(std::move(c));
}

}  // namespace

std::shared_ptr<http::UrlSession> ApiClient::useSession() {
  auto now = env_.clock.wallNow();
  if (ownsSession_ && notes_.lastUse != distantPast) {
    if (notes_.repliesOnSession > 0 || now - notes_.lastUse > sessionIdleRenewal) renewSession();
  }
  notes_.lastUse = now;
  ++notes_.repliesOnSession;
  // A connection made on another network, or before the tunnel came up or went down, may lead
  // nowhere now (and would show the service the old address): none is reused across a change.
  if (const auto& connections = session_->config().connections) {
    bool tunnelUp = env_.tunnelFlag && env_.tunnelFlag->isUp();
    connections->onNetwork(netKey_() + (tunnelUp ? "|tunnel" : ""));
  }
  return session_;
}

void ApiClient::renewSession() {
  if (!ownsSession_) return;
  auto now = env_.clock.wallNow();
  retiredSessions_.emplace_back(session_, now);
  session_ = sessionOver(env_, session_->config().connections);
  notes_.repliesOnSession = 0;
  // Letting go of a retired session is its invalidation: the tasks still running on it hold their
  // own copy of its configuration and finish undisturbed.
  auto cutoff = now - retiredSessionLife;
  std::erase_if(retiredSessions_, [cutoff](const auto& entry) { return entry.second < cutoff; });
}

void ApiClient::setPipeline(std::shared_ptr<ApiPipeline> pipeline) { pipeline_ = std::move(pipeline); }

boost::asio::awaitable<RoadReply> ApiClient::perform(std::string method, std::string path, std::optional<Bytes> body,
                                                     bool authenticated, std::optional<std::string> bearer) {
  // Held for the whole call: a test may swap the pipeline while a request runs.
  auto pipeline = pipeline_ ? pipeline_ : ownPipeline_;
  ApiCall call{std::move(method), std::move(path), std::move(body), authenticated, std::move(bearer)};
  co_return co_await pipeline->perform(*this, std::move(call));
}

std::string ApiClient::language() {
  auto code = AppLanguage::current();
  std::replace(code.begin(), code.end(), '_', '-');
  return code.empty() ? std::string("en") : code;
}

}  // namespace wren
