// The warm race: a handful of roads of different kinds probed at once with one padded POST; the
// first to answer is kept as the warm road of this network for 300 s, so planning tries it first.
// The probes run in the client's owned task set: a probe still running when the race ends goes on
// to its own end (its outcome is kept in the box and ignored), and `stop()` cancels it.

#include "core/api/ApiClient.h"

#include "core/api/ApiRoadSend_p.h"
#include "core/api/WarmRaceBox.h"
#include "core/roads/EdgeTunnel.h"
#include "platform/async/Aborted.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/http/UrlError.h"
#include "platform/http/UrlSession.h"


#include <algorithm>

namespace wren {

namespace {

constexpr std::string_view probePath = "/v1/probe/big?down=8000";
constexpr std::chrono::seconds emptyWindow{30};
constexpr std::chrono::seconds emptyWindowAfterSwitch{4};
constexpr std::chrono::seconds switchRecent{60};

// {"pad":"xxx…"} with 8000 letters: 8010 bytes.
const Bytes& racePad() {
  static const Bytes pad = [] {
    std::string text = "{\"pad\":\"" + std::string(8000, 'x') + "\"}";
    return Bytes(text.begin(), text.end());
  }();
  return pad;
}

// What a probe needs besides its road; copied into each probe task, so none holds the client.
struct ProbeDeps {
  ApiRoadSendDeps road;
  Clock::Duration timeout{};
};

boost::asio::awaitable<void> exchange(ApiRoad road, RoadHeaders headers, ProbeDeps deps) {
  RoadRequest request;
  request.method = "POST";
  request.path = std::string(probePath);
  request.headers = std::move(headers);
  request.body = racePad();
  request.limits.timeout = deps.timeout;
  auto sent = sendOverRoad(std::move(road), std::move(request), std::move(deps.road));
  co_await std::move(sent);
}

// One probe; its outcome goes to the box, whatever happens.
boost::asio::awaitable<void> probeInto(std::shared_ptr<WarmRaceBox> box, ApiRoad road, RoadHeaders headers,
                                       ProbeDeps deps) {
  auto start = deps.road.clock->monoNow();
  std::exception_ptr error;
  try {
    auto sent = exchange(road, std::move(headers), deps);
    co_await std::move(sent);
  } catch (...) {
    error = std::current_exception();
  }
  double seconds = std::chrono::duration<double>(deps.road.clock->monoNow() - start).count();
  box->finish({std::move(road), error, seconds});
}

boost::asio::awaitable<void> deadlineOf(std::shared_ptr<WarmRaceBox> box, Clock& clock, Clock::Duration wait) {
  co_await clock.sleep(wait);
  box->deadline();
}

bool isCancellation(const std::exception_ptr& error) {
  if (isOperationAborted(error)) return true;
  try {
    std::rethrow_exception(error);
  } catch (const http::UrlError& e) {
    return e.code() == http::UrlError::Code::cancelled;
  } catch (...) {
    return false;
  }
}

}  // namespace

std::vector<ApiClient::Road> ApiClient::warmPicks(const std::vector<Road>& plan) {
  std::vector<Road> picks;
  auto add = [&](const Road& road) {
    auto key = road.key();
    if (std::none_of(picks.begin(), picks.end(), [&](const Road& p) { return p.key() == key; })) picks.push_back(road);
  };
  auto first = [&](auto pred) {
    auto it = std::find_if(plan.begin(), plan.end(), pred);
    if (it != plan.end()) add(*it);
  };
  first([](const Road& r) { return r.kind == Road::Kind::base && !r.backup; });
  int edges = 0;
  for (const auto& r : plan) {
    if (r.kind != Road::Kind::edge) continue;
    add(r);
    if (++edges == 2) break;
  }
  first([](const Road& r) { return r.kind == Road::Kind::relay; });
  first([](const Road& r) { return r.kind == Road::Kind::base && r.backup; });
  return picks;
}

boost::asio::awaitable<std::vector<ApiClient::Road>> ApiClient::raceRoads() {
  auto planning = roads(std::string(probePath), env_.clock.wallNow());
  auto plan = co_await std::move(planning);
  if (ownsSession_ && config_.edgesEnabled) {
    auto hosts = co_await edgeHosts();
    for (auto& host : hosts) {
      bool present = std::any_of(plan.begin(), plan.end(),
                                 [&](const Road& r) { return r.kind == Road::Kind::edge && r.host == host; });
      if (!present) plan.push_back(Road::edge(std::move(host)));
    }
  }
  co_return plan;
}

bool ApiClient::raceRecentlyEmpty(WallTime now) const {
  auto it = raceEmptyAt_.find(tunnelNetKey());
  if (it == raceEmptyAt_.end()) return false;
  auto age = now - it->second;
  if (age < Clock::Duration::zero()) return false;
  bool switched = env_.tunnelFlag && env_.tunnelFlag->switchedWithin(switchRecent, now);
  Clock::Duration window = switched ? Clock::Duration(emptyWindowAfterSwitch) : Clock::Duration(emptyWindow);
  return age < window;
}

boost::asio::awaitable<void> ApiClient::prewarmRoads() {
  auto now = env_.clock.wallNow();
  if (!cloudflareStalledRecently(now)) co_return;
  if (warmRoadKey(now)) co_return;
  co_await warmRoad(false);
}

boost::asio::awaitable<void> ApiClient::warmRoad(bool firstAnswer) {
  if (!ownsSession_) co_return;
  if (!config_.relayEnabled && !config_.edgesEnabled) co_return;
  const auto key = tunnelNetKey();
  auto it = warmRaces_.find(key);
  if (it == warmRaces_.end() || it->second.done()) {
    auto task = SharedTask<void>::spawn(strand_, runWarmRace(firstAnswer));
    warmRaces_[key] = task;
    co_await task.wait();
    // Another race may have taken the key meanwhile (this one ended and a new one began).
    if (auto now = warmRaces_.find(key); now != warmRaces_.end() && now->second.done()) warmRaces_.erase(now);
    co_return;
  }
  auto running = it->second;
  co_await running.wait();
}

boost::asio::awaitable<void> ApiClient::runWarmRace(bool firstAnswer) {
  auto candidates = co_await raceRoads();
  auto picks = warmPicks(candidates);
  if (picks.size() < 2) co_return;
  const auto startKey = tunnelNetKey();

  RoadHeaders headers;
  try {
    auto built = requestHeaders("POST", std::string(probePath), racePad(), false, std::nullopt);
    headers = co_await std::move(built);
  } catch (const std::exception&) {
    headers.clear();  // the probes go without headers
  }
  ProbeDeps deps;
  deps.road.send = roadSend_;
  deps.road.session = useSession();
  deps.road.clock = &env_.clock;
  deps.road.resolver = &env_.resolver;
  deps.road.random = &env_.random;
  deps.timeout = timing_.raceProbeTimeout;

  auto box = std::make_shared<WarmRaceBox>(picks.size(), firstAnswer);
  for (const auto& pick : picks) background_.spawn(probeInto(box, pick, headers, deps));
  background_.spawn(deadlineOf(box, env_.clock, firstAnswer ? timing_.raceFirstAnswerWait : timing_.raceAllWait));
  auto winner = co_await box->wait();

  auto now = env_.clock.wallNow();
  for (const auto& outcome : box->results()) {
    if (outcome.error && isCancellation(outcome.error)) continue;
    auto recorded = recordRoadOutcome(outcome.road, outcome.error, outcome.seconds, now);
    co_await std::move(recorded);
    if (outcome.road.kind == Road::Kind::edge) {
      std::string kind = outcome.error ? std::string(EdgeTunnel::kind(outcome.error)) : std::string("ok");
      auto recorded = edgeResult(outcome.road.host, std::move(kind), now);
      co_await std::move(recorded);
    }
  }

  now = env_.clock.wallNow();
  if (tunnelNetKey() != startKey) co_return;  // the network or the tunnel changed during the race
  if (winner) {
    setWarmRoad(winner, now);
    co_return;
  }
  if (env_.tunnelFlag && env_.tunnelFlag->switchedRecently(now)) co_return;
  raceEmptyAt_[startKey] = now;
}

}  // namespace wren
