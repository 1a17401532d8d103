// Latency: the probe passes over every online location (directly while no tunnel runs, through the
// provider otherwise), the signal a row draws, and the two rankings built on them: the fastest
// location and the fallback when the selected one cannot be reached.

#include "app/model/AppModel.h"

#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

#include "app/model/AppModelKeys_p.h"
#include "core/env/Environment.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/RelayMemory.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/Cancelled.h"
#include "platform/async/OnceEvent.h"

namespace wren {

// One pass over the locations: its children book their results as they finish, while the pass is
// live; the pass waits for the last of them.
struct AppModel::ProbeRound {
  bool viaProvider = false;
  bool live = true;
  bool answered = false;
  std::size_t left = 0;
  OnceEvent finished;
};

// ---- signals and rankings ---------------------------------------------------------------------------

LatencySignal::State AppModel::signal(const std::string& serverId) const {
  if (auto it = latency_.find(serverId); it != latency_.end()) {
    return LatencySignal::State::measured(it->second, latencyStale_.contains(serverId));
  }
  for (const auto& s : fleet_) {
    if (s.id != serverId) continue;
    if (s.estMs) return LatencySignal::State::estimated(*s.estMs);
    break;
  }
  return LatencySignal::State::none();
}

std::optional<std::int64_t> AppModel::liveLatency(const std::string& serverId) const {
  auto state = signal(serverId);
  if (state.kind() != LatencySignal::State::Kind::measured || state.stale()) return std::nullopt;
  return state.ms();
}

bool AppModel::recentlyUnreachable(const std::string& serverId, WallTime cutoff) const {
  auto it = unreachable_.find(serverId);
  return it != unreachable_.end() && !(it->second < cutoff);
}

namespace {

std::optional<FleetServer> fastestOf(const AppModel::Fleet& pool, const LatencyRank::LatencyMap& latency,
                                     const LatencyRank::StaleSet& stale) {
  const FleetServer* best = LatencyRank::fastest(
      pool, [](const FleetServer& s) { return s.id; }, latency, stale, [](const FleetServer& s) { return s.estMs; });
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace

std::optional<FleetServer> AppModel::fastestServer() const {
  WallTime cutoff = now() - std::chrono::duration_cast<WallTime::duration>(timing_.unreachableWindow);
  Fleet online, preferred;
  for (const auto& s : fleet_) {
    if (!s.isOnline()) continue;
    online.push_back(s);
    if (!recentlyUnreachable(s.id, cutoff) && !s.mayFail()) preferred.push_back(s);
  }
  return fastestOf(preferred.empty() ? online : preferred, latency_, latencyStale_);
}

std::optional<FleetServer> AppModel::fallbackServer() const {
  WallTime at = now();
  WallTime cutoff = at - std::chrono::duration_cast<WallTime::duration>(timing_.unreachableWindow);
  Fleet candidates, steady;
  for (const auto& s : fleet_) {
    if (selectedServerId_ && s.id == *selectedServerId_) continue;
    if (!s.isOnline() || recentlyUnreachable(s.id, cutoff)) continue;
    candidates.push_back(s);
    if (!s.mayFail()) steady.push_back(s);
  }
  const Fleet& pool = steady.empty() ? candidates : steady;
  // A server with a road that worked on this network lately comes up fastest, whatever it measures.
  for (const auto& s : pool) {
    if (roadsThatWorked_.count(s.id)) return s;
  }
  return fastestOf(pool, latency_, latencyStale_);
}

boost::asio::awaitable<void> AppModel::readRoadsThatWorked() {
  auto self = shared_from_this();
  const std::uint64_t gen = ++roadsReadGen_;
  std::vector<std::string> ids;
  for (const auto& s : fleet_) {
    if (s.isOnline()) ids.push_back(s.id);
  }
  auto reading = modeldetail::keychainWork(env_.blocking, [k = keychain_, ids = std::move(ids),
                                                           network = networkLabel_, at = now()]() mutable {
    IdSet worked;
    for (const auto& id : ids) {
      auto plan = SharedStore::cachedPlan(id, k);
      if (!plan) continue;
      std::string key = plan->profile.server.memoryKey();
      if (PortMemory::port(network, key, k, at) || RelayMemory::relay(network, key, k, at)) worked.insert(id);
    }
    return worked;
  });
  IdSet worked = co_await std::move(reading);
  // A later read (another fleet, another network) has the last word.
  if (gen != roadsReadGen_) co_return;
  if (worked != roadsThatWorked_) setRoadsThatWorked(std::move(worked));
}

boost::asio::awaitable<void> AppModel::roadsTask(std::weak_ptr<AppModel> weak) {
  auto self = weak.lock();
  if (!self) co_return;
  co_await self->readRoadsThatWorked();
}

boost::asio::awaitable<void> AppModel::selectFastest() {
  auto self = shared_from_this();
  if (!isSignedIn()) {
    setPendingAction(PendingAction::signIn());
    co_return;
  }
  auto fastest = fastestServer();
  if (!fastest) co_return;
  co_await select(fastest->id);
}

// ---- probe passes -------------------------------------------------------------------------------------

boost::asio::awaitable<void> AppModel::probeLatencies(bool force) {
  auto self = shared_from_this();
  if (!isSignedIn()) co_return;
  auto mono = clock_.monoNow();
  if (!force) {
    if (lastLatencyProbe_ && mono - *lastLatencyProbe_ <= timing_.probeThrottle) co_return;
    if (latencyProbeRunning_) co_return;
  }
  lastLatencyProbe_ = mono;
  latencyProbeTask_.cancel();
  latencyProbeRunning_ = true;
  std::uint64_t generation = ++latencyProbeGen_;
  latencyProbeTask_ = TaskHandle<void>::spawn(main_, probePasses(weak_from_this(), generation));
  // A newer forced pass may replace this one while it runs (a sync that changed the fleet, another
  // refresh): the caller waits for the pass that runs in the end, so a refresh button comes back only
  // when the figures it asked for are in.
  for (;;) {
    const std::uint64_t joined = latencyProbeGen_;
    auto joining = latencyProbeTask_.join();
    co_await std::move(joining);
    if (latencyProbeGen_ == joined) break;
  }
}

boost::asio::awaitable<void> AppModel::probePasses(std::weak_ptr<AppModel> weak, std::uint64_t generation) {
  for (int pass = 1;; ++pass) {
    ProbeOutcome outcome = ProbeOutcome::done;
    int passes = 0;
    Clock* clock = nullptr;
    Clock::Duration wait{};
    {
      auto self = weak.lock();
      if (!self || co_await cancelled()) break;
      bool failed = false;
      try {
        outcome = co_await self->probeRound();
      } catch (...) {
        failed = true;
      }
      if (failed) break;
      passes = self->timing_.probePasses;
      wait = self->timing_.probeRetryWait;
      clock = &self->clock_;
    }
    if (outcome != ProbeOutcome::retry || pass >= passes) break;
    try {
      co_await clock->sleep(wait);
    } catch (const boost::system::system_error&) {
      // A cut wait ends early; the next look at the cancellation ends the passes.
    }
  }
  // A newer task owns the flag once it started.
  if (auto self = weak.lock(); self && self->latencyProbeGen_ == generation) self->latencyProbeRunning_ = false;
}

boost::asio::awaitable<AppModel::ProbeOutcome> AppModel::probeRound() {
  std::vector<std::pair<std::string, std::vector<LatencySignal::Candidate>>> targets;
  for (const auto& s : fleet_) {
    if (!s.isOnline()) continue;
    auto candidates = LatencySignal::candidates(s);
    if (!candidates.empty()) targets.emplace_back(s.id, std::move(candidates));
  }
  if (targets.empty()) co_return ProbeOutcome::done;
  auto round = std::make_shared<ProbeRound>();
  const TunnelState& state = tunnel_.state();
  round->viaProvider = state.isOn() || state.isBusy();
  round->left = targets.size();
  // However the pass ends, results that come later are not booked.
  struct Close {
    ProbeRound& round;
    ~Close() { round.live = false; }
  } close{*round};
  for (auto& [id, candidates] : targets) spawn(probeOne(weak_from_this(), round, id, std::move(candidates)));
  co_await round->finished.wait();
  if (co_await cancelled() || round->answered) co_return ProbeOutcome::done;
  co_return round->viaProvider ? ProbeOutcome::retry : ProbeOutcome::done;
}

boost::asio::awaitable<void> AppModel::probeOne(std::weak_ptr<AppModel> weak, std::shared_ptr<ProbeRound> round,
                                                std::string id, std::vector<LatencySignal::Candidate> candidates) {
  struct Done {
    ProbeRound& round;
    ~Done() {
      if (--round.left == 0) round.finished.set();
    }
  } done{*round};
  // Nothing: no answer. Through the provider an answer may carry no time; a direct probe always
  // answers.
  std::optional<std::optional<std::int64_t>> result;
  try {
    auto self = weak.lock();
    if (!self) co_return;
    if (round->viaProvider) {
      ModelTunnel& tunnel = self->tunnel_;
      self.reset();
      result = co_await tunnel.probeOutside(candidates);
    } else {
      const Environment& env = self->env_;
      LatencyProbe::Dial dial = self->latencyDial_;
      int tries = self->timing_.probeTries;
      double timeout = std::chrono::duration<double>(self->timing_.probeTimeout).count();
      self.reset();
      if (dial) {
        result = co_await LatencyProbe::measure(env, std::move(candidates), tries, timeout, std::move(dial));
      } else {
        result = co_await LatencyProbe::measure(env, std::move(candidates), tries, timeout);
      }
    }
  } catch (...) {
    result.reset();
  }
  auto self = weak.lock();
  if (!self || !round->live) co_return;
  self->bookProbe(*round, id, result);
}

void AppModel::bookProbe(ProbeRound& round, const std::string& id, std::optional<std::optional<std::int64_t>> result) {
  if (!result) return;
  round.answered = true;
  // The tunnel ping owns the figure of the location the tunnel runs through.
  if (liveRoadId_ && *liveRoadId_ == id && tunnel_.state().isOn() && tunnelPingMs_) return;
  LatencyMap latency = latency_;
  IdSet stale = latencyStale_;
  LatencySignal::apply(*result, latency, stale, id);
  setLatency(std::move(latency));
  setLatencyStale(std::move(stale));
}

}  // namespace wren
