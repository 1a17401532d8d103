// Roads and their memories: the road kinds and the service's kind order, the warm-road memory, the
// tunnel-aware network key, and what the planning of one request's roads gathers (RoadPlan.cpp puts
// it in order). (The base-stall memory lives in
// ApiClientStall.cpp, backup roads in ApiClientBackup.cpp, the warm race in ApiClientWarm.cpp.)

#include "core/api/ApiClient.h"

#include "core/api/ApiEdgeState.h"
#include "core/api/ApiClientRoads_p.h"
#include "core/roads/ApiRelay.h"
#include "core/telemetry/RoadReport.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/settings/SettingsStore.h"

#include <algorithm>
#include <charconv>

namespace wren {

namespace {

// Works out which roads a request can take and in what order, from what the client remembers about
// earlier attempts. Planning awaits the base addresses, the cached backup list and the edge hosts,
// then fills a RoadPlan from the per-network memories, and the plan's own order() ranks the
// result. Two of those memories persist in the settings store: the service's kind order as
// comma-joined text, and the last warm road with its time. Relay races are shared in memory
// instead, one entry per network key.
constexpr std::string_view apiOrderKey = "wren.apiOrder";
constexpr std::string_view warmRoadPrefix = "wren.warmRoad.";
constexpr std::chrono::seconds warmRoadLife{300};


bool knownKind(std::string_view kind) {
  const auto& kinds = ApiClient::apiKinds();
  return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

// A relay seed in the deployment's form: a host without a port, an IPv6 address without brackets.
// Older forms ("host:port", "[v6]:port") give their host; a bare IPv6 address stays as it is.
std::string seedHost(std::string_view seed) {
  // The bracket case comes first because an IPv6 seed has colons of its own. "[a::b]:443" has its
  // bracket at index 5, so the four characters from index 1 give "a::b"; with no closing bracket
  // the text is returned unchanged.
  if (!seed.empty() && seed.front() == '[') {
    auto close = seed.find(']');
    if (close != std::string_view::npos) return std::string(seed.substr(1, close - 1));
    return std::string(seed);
  }
  // Exactly one colon means "host:port", so "h:443" gives "h". Two or more mean a bare IPv6
  // address, which must not be cut.
  if (std::count(seed.begin(), seed.end(), ':') == 1) return std::string(seed.substr(0, seed.find(':')));
  return std::string(seed);
}

}  // namespace

const std::vector<std::string>& ApiClient::apiKinds() {
  static const std::vector<std::string> kinds{"cf", "edge", "list", "relay"};
  return kinds;
}

// Only the warm-road memory uses this key, so a road found warm inside the tunnel is not recalled
// outside it on the same network. A null flag counts as no tunnel.
std::string ApiClient::tunnelNetKey() const {
  auto key = netKey_();
  if (env_.tunnelFlag && env_.tunnelFlag->isUp()) key += "+vpn";
  return key;
}

// ---- road-kind order ------------------------------------------------------------------------------

void ApiClient::rememberApiOrder(const std::optional<std::vector<std::string>>& order) {
  if (!order) return;
  std::vector<std::string> kept;
  for (const auto& kind : *order) {
    // The first mention of a kind fixes its place: {"edge", "x", "cf", "edge"} is stored as
    // "edge,cf".
    if (knownKind(kind) && std::find(kept.begin(), kept.end(), kind) == kept.end()) kept.push_back(kind);
  }
  // An order with no known kind leaves the previously stored one in force.
  if (kept.empty()) return;
  std::string text;
  for (const auto& kind : kept) text += (text.empty() ? "" : ",") + kind;
  defaults_.set(apiOrderKey, text);
}

std::optional<std::vector<std::string>> ApiClient::serverApiOrder() const {
  auto text = defaults_.getString(apiOrderKey);
  if (!text) return std::nullopt;
  std::vector<std::string> kinds;
  for (auto& piece : roadtext::pieces(*text, ',')) {
    // Filtered again on reading, because the stored text is not bound to the kinds known now. If
    // nothing survives, the caller gets no order rather than an empty one.
    if (knownKind(piece)) kinds.push_back(std::move(piece));
  }
  if (kinds.empty()) return std::nullopt;
  return kinds;
}

RoadReport::Road ApiClient::reportRoad(const Road& road) {
  // Tested before the kind, since a listed road can itself be of the relay kind and would
  // otherwise be reported as an ordinary relay.
  if (road.backup) return RoadReport::Road::apiList;
  switch (road.kind) {
    case Road::Kind::relay: return RoadReport::Road::apiRelay;
    case Road::Kind::edge: return RoadReport::Road::apiEdge;
    case Road::Kind::base: break;
  }
  return RoadReport::Road::apiCf;
}

// ---- warm-road memory -----------------------------------------------------------------------------

std::optional<std::string> ApiClient::warmRoadKey(WallTime now) const {
  auto text = defaults_.getString(std::string(warmRoadPrefix) + tunnelNetKey());
  if (!text) return std::nullopt;
  // The stored value is "key|seconds". Searching from the end keeps a key that itself contains a
  // bar whole.
  auto bar = text->rfind('|');
  if (bar == std::string::npos) return std::nullopt;
  const char* first = text->data() + bar + 1;
  const char* last = text->data() + text->size();
  double at = 0;
  auto [end, ec] = std::from_chars(first, last, at);
  // The number must fill the whole tail; an empty tail or trailing characters void the memory.
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  double age = RoadReport::unixSeconds(now) - at;
  // Written as a negated range so that a NaN age fails too, as does a negative one after the clock
  // was set back. A road stored at 1000 still counts at 1299 but not at 1300.
  if (!(age >= 0 && age < static_cast<double>(warmRoadLife.count()))) return std::nullopt;
  return text->substr(0, bar);
}

void ApiClient::setWarmRoad(const std::optional<std::string>& key, WallTime now) {
  auto name = std::string(warmRoadPrefix) + tunnelNetKey();
  if (!key) {
    defaults_.remove(name);
    return;
  }
  char digits[64];
  // to_chars writes the shortest text that from_chars reads back as the same double, whatever the
  // locale.
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, RoadReport::unixSeconds(now));
  (void)ec;  // 64 characters hold any double
  defaults_.set(name, *key + "|" + std::string(digits, end));
}

void ApiClient::dropWarm(const Road& road) {
  auto now = env_.clock.wallNow();
  // Clears the memory only if it names this road, so a failing road cannot erase another that is
  // warm. An absent or expired memory compares unequal to any key.
  if (warmRoadKey(now) == road.key()) setWarmRoad(std::nullopt, now);
}

// ---- planning -------------------------------------------------------------------------------------

boost::asio::awaitable<RoadPlan> ApiClient::roadPlan(std::string path, WallTime now) {
  // The path is copied here because backupRoads needs it again after the suspensions.
  auto forPath = candidateURLs(path);
  auto urls = co_await std::move(forPath);
  auto cached = co_await cachedBackup(now);
  auto edgeHostsHere = co_await pickEdges(now);
  auto edges = co_await edgeState();
  // Everything below runs without a suspension: the memories are read once, together.
  const auto net = netKey_();

  RoadPlan plan;
  for (auto& url : urls) plan.bases.push_back(Road::base(std::move(url)));

  if (ownsSession_ && config_.relayEnabled) {
    std::vector<std::string> seeds;
    // Relays from the cached list enter the seeds ahead of the configured ones.
    if (config_.listRelays && cached) {
      for (const auto& relay : cached->relays) {
        auto parts = roadtext::pieces(relay, ':');
        if (!parts.empty()) seeds.push_back(seedHost(parts.front()));
      }
    }
    for (const auto& seed : config_.relaySeeds) seeds.push_back(seedHost(seed));
    auto candidates = ApiRelay::candidates({}, seeds, ApiRelay::ports, false);
    std::optional<std::string> worked;
    if (auto it = roadMemory_.relayWorked.find(net); it != roadMemory_.relayWorked.end()) worked = it->second;
    for (auto& c : ApiRelay::order(candidates, worked, roadMemory_.relaySkipsOn(net), now)) {
      plan.relays.push_back(Road::relay(c.host, c.port));
    }
  }
  for (auto& host : edgeHostsHere) plan.edges.push_back(Road::edge(std::move(host)));
  plan.listed = backupRoads(cached, path);
  for (const auto& road : plan.listed) {
    // A skipped relay stays in the listed roads; only its key is noted here, for the ordering to
    // use.
    if (road.kind == Road::Kind::relay && roadMemory_.relaySkipped(net, road, now)) plan.skippedRelays.push_back(road.key());
  }
  plan.serviceOrder = serverApiOrder();
  plan.edgeWorkedHere = edges.worked.contains(net);
  plan.relayWorkedHere = roadMemory_.relayWorked.contains(net);
  plan.stalled = cloudflareStalledRecently(now);
  co_return plan;
}

boost::asio::awaitable<std::vector<ApiClient::Road>> ApiClient::plannedRoads(std::string path, WallTime now) {
  auto gathering = roadPlan(std::move(path), now);
  RoadPlan plan = co_await std::move(gathering);
  co_return plan.order();
}

boost::asio::awaitable<std::vector<ApiClient::Road>> ApiClient::roads(std::string path, WallTime now) {
  auto gathering = roadPlan(std::move(path), now);
  RoadPlan plan = co_await std::move(gathering);
  // This is the one difference from plannedRoads, which leaves the warm road unset. It has to be
  // filled in before order() runs.
  plan.warm = warmRoadKey(now);
  co_return plan.order();
}

// ---- the relay race shared by one network's walks -------------------------------------------------

boost::asio::awaitable<std::optional<std::string>> ApiClient::sharedRelayRace(
    std::string netKey, std::vector<std::pair<std::string, int>> candidates) {
  constexpr std::chrono::seconds window{60};
  auto now = env_.clock.wallNow();
  auto it = relayRaces_.find(netKey);
  // A race is reused for 60 seconds from its start, even once finished, and a joining caller's own
  // candidates are ignored. One begun at second 100 serves a call at 159, while a call at 160
  // starts another.
  if (it == relayRaces_.end() || !(now - it->second.at < window)) {
    auto race = relayRace_;
    auto timeout = timing_.relayRaceTimeout;
    const auto* resolver = &env_.resolver;
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary lambda and dangle after the first
    // suspension. The resolver is a bare pointer and must outlive the race.
    auto run = [](decltype(race) race, std::vector<std::pair<std::string, int>> list, Clock::Duration timeout,
                  const net::Resolver* resolver) -> boost::asio::awaitable<std::optional<std::string>> {
      if (race) {
        auto raced = race(std::move(list), timeout);
        co_return co_await std::move(raced);
      }
      std::vector<ApiRelay::Candidate> cs;
      for (auto& [host, port] : list) cs.push_back({std::move(host), port});
      auto raced = ApiRelay::race(std::move(cs), std::chrono::duration<double>(timeout), resolver);
      co_return co_await std::move(raced);
    };
    auto task = SharedTask<std::optional<std::string>>::spawn(strand_, run(std::move(race), std::move(candidates),
                                                                             timeout, resolver));
    // Nothing suspends between the lookup and this store, so a second caller on the strand finds
    // this race instead of starting its own.
    relayRaces_[netKey] = RelayRace{now, task};
  }
  // A copy: the entry may be replaced while this caller waits.
  auto task = relayRaces_[netKey].task;
  co_return co_await task.wait();
}

}  // namespace wren
