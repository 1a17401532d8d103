// The warm race: a handful of roads of different kinds probed at once with one padded POST; the
// first to answer is kept as the warm road of this network for 300 s, so planning tries it first.
// The probes run in the client's owned task set: a probe still running when the race ends goes on
// to its own end (its outcome is kept in the box and ignored), and `stop()` cancels it.

#include "core/api/ApiClient.h"

#include "core/api/RoadWalk.h"
#include "core/api/WarmRaceBox.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/Aborted.h"

#include <algorithm>

namespace wren {

namespace {

constexpr std::string_view warmProbePath = "/v1/probe/big?down=8000";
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

// One probe over the road that carries `road`; its outcome goes to the box, whatever happens. The
// task holds the road and the clock, never the client.
boost::asio::awaitable<void> probeInto(std::shared_ptr<WarmRaceBox> box, ApiRoad road, std::shared_ptr<Road> carrier,
                                       RoadHeaders headers, Clock& clock, Clock::Duration timeout) {
  auto start = clock.monoNow();
  std::exception_ptr error;
  try {
    auto sent = carrier->send(RoadWalk::request(road, "POST", std::string(warmProbePath), std::move(headers), racePad(),
                                                timeout));
    co_await std::move(sent);
  } catch (...) {
    error = std::current_exception();
  }
  double seconds = std::chrono::duration<double>(clock.monoNow() - start).count();
  box->finish({std::move(road), error, seconds});
}

boost::asio::awaitable<void> deadlineOf(std::shared_ptr<WarmRaceBox> box, Clock& clock, Clock::Duration wait) {
  co_await clock.sleep(wait);
  box->deadline();
}

// A probe's failure as the road seam gives it; nothing for a cancelled probe (by the race or by the
// pin check's cancel of the URL task), which tells nothing of the road.
std::optional<RoadFailure> failureOf(const std::exception_ptr& error) {
  if (isOperationAborted(error)) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const RoadFailure& f) {
    if (f.kind() == RoadFailure::Kind::cancelled) return std::nullopt;
    if (f.kind() == RoadFailure::Kind::untrusted && f.detail() == "pinned") return std::nullopt;
    return f;
  } catch (const std::exception& e) {
    return RoadFailure(RoadFailure::Kind::connect, e.what());
  } catch (...) {
    return RoadFailure(RoadFailure::Kind::connect);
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
  auto planning = roads(std::string(warmProbePath), env_.clock.wallNow());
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
  auto it = notes_.raceEmptyAt.find(tunnelNetKey());
  if (it == notes_.raceEmptyAt.end()) return false;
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
    auto built = requestHeaders("POST", std::string(warmProbePath), racePad(), false, std::nullopt);
    headers = co_await std::move(built);
  } catch (const std::exception&) {
    headers.clear();  // the probes go without headers
  }
  auto box = std::make_shared<WarmRaceBox>(picks.size(), firstAnswer);
  for (const auto& pick : picks) {
    background_.spawn(probeInto(box, pick, openRoad(pick), headers, env_.clock, timing_.raceProbeTimeout));
  }
  background_.spawn(deadlineOf(box, env_.clock, firstAnswer ? timing_.raceFirstAnswerWait : timing_.raceAllWait));
  auto winner = co_await box->wait();

  auto now = env_.clock.wallNow();
  for (const auto& outcome : box->results()) {
    std::optional<RoadFailure> failure;
    if (outcome.error) {
      failure = failureOf(outcome.error);
      if (!failure) continue;
    }
    auto recorded = recordRoadOutcome(outcome.road, failure, outcome.seconds, now);
    co_await std::move(recorded);
    if (outcome.road.kind == Road::Kind::edge) {
      std::string kind = failure ? RoadWalk::edgeWord(*failure) : std::string("ok");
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
  notes_.raceEmptyAt[startKey] = now;
}

}  // namespace wren
