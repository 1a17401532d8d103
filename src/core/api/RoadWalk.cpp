/*
 * Tries roads one after another until one answers, a failure ends the walk or the list is used up.
 * Each failure goes, together with what holds at that moment, to judge, which changes nothing and
 * returns flags; run then carries them out on the host's memory, its records and the rest of the
 * list. The list may grow or change order during the walk, but just at or behind the current
 * index, so the index stays good. Callers hand in the roads of earlier walks so that a fresh plan
 * does not repeat them.
 */
#include "core/api/RoadWalk.h"

#include "platform/text/Ascii.h"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <set>

namespace wren {

namespace {

constexpr std::string_view localPathPrefix = "/v1/local/";

// Gives nothing for a URL without a usable host; judge then takes the failure as one that ends the
// walk.
std::optional<std::string> hostOfRoad(const ApiRoad& road) {
  auto parsed = boost::urls::parse_uri(road.url);
  if (!parsed || !parsed->has_authority() || parsed->encoded_host().empty()) return std::nullopt;
  return ascii::lower(parsed->encoded_host());
}

// Compares by key, so roads that differ just in their backup mark or their path count as the same.
bool contains(const std::vector<ApiRoad>& roads, const ApiRoad& road) {
  const auto key = road.key();
  return std::any_of(roads.begin(), roads.end(), [&](const ApiRoad& r) { return r.key() == key; });
}

}  // namespace

// ---- the rules ------------------------------------------------------------------------------------

RoadWalk::Verdict RoadWalk::judge(const ApiRoad& road, const RoadFailure& failure, const Situation& s) {
  using K = RoadFailure::Kind;
  const K kind = failure.kind();
  const std::string& detail = failure.detail();
  Verdict v;
  switch (road.kind) {
    case ApiRoad::Kind::base: {
      // The way to the host failed, not the request: the next road may get through. A pin refusal
      // counts only when the pin check itself refused the host a moment ago.
      const bool network =
          s.hostKnown && (kind == K::timedOut || kind == K::connect || kind == K::closed ||
                          (kind == K::untrusted && (detail == "tls" || (detail == "pinned" && s.pinRefusedRecently))));
      if (!network) {
        // Any other failure would be the same on every road: the walk ends with it.
        v.stop = true;
        // A cancellation, a pin refusal or a failure on a local path ends the walk without being
        // recorded against the road.
        v.count = !(kind == K::cancelled || (kind == K::untrusted && detail == "pinned") || s.local);
        return v;
      }
      v.reprobe = true;
      v.dropWarm = !s.local;
      // Shortly after a switch the failure may belong to the old network, so the road gets another
      // turn at the end of the list and no count against it.
      v.retryLater = s.switched && !s.local;
      v.count = detail != "offline" && !s.local && !s.switched;
      // A base road that timed out: the API host stalls here, relays and edges go first.
      v.stalled = kind == K::timedOut && !s.local && !s.switched;
      return v;
    }
    case ApiRoad::Kind::relay: {
      v.dropWarm = !s.local;
      v.count = !s.local && !s.switched;
      // The count flag already rules out local paths and recent switches, so neither can start a
      // skip.
      v.skipRelay = v.count && !road.backup && kind == K::timedOut;
      v.retryLater = s.switched && !s.local;
      return v;
    }
    case ApiRoad::Kind::edge: {
      // A busy edge asked to come back later: it stays warm and is not counted.
      const bool busy = kind == K::busy;
      v.dropWarm = !s.local && !busy;
      if (s.switched) {
        v.retryLater = !s.local;
        // Returning before the word is set leaves the edge memory untouched after a switch.
        return v;
      }
      v.count = !s.local && !busy;
      // The word is set for a busy edge too; its "http_429" leaves an existing skip as it is.
      v.edgeWord = edgeWord(failure);
      return v;
    }
  }
  return v;
}

// Among these words the edge memory singles out "http_429"; the others all start a skip and differ
// just in what is reported to the host.
std::string RoadWalk::edgeWord(const RoadFailure& failure) {
  using K = RoadFailure::Kind;
  switch (failure.kind()) {
    case K::refused:
    case K::tooLarge: return "http_other";
    case K::busy: return "http_429";
    case K::timedOut: return "timeout";
    case K::untrusted: return "tls";
    case K::malformed: return failure.detail() == "tls" ? "tls" : "refused";
    case K::connect:
    case K::closed:
    case K::cancelled:
    case K::badRequest: return "refused";
  }
  return "refused";
}

// Keeps the order within both groups: base1, relay1, base2, edge1 becomes relay1, edge1, base1,
// base2. The length stays the same, which run relies on when it copies the result back in place.
std::vector<ApiRoad> RoadWalk::basesLast(const std::vector<ApiRoad>& roads) {
  std::vector<ApiRoad> out;
  for (const auto& r : roads)
    if (r.kind != ApiRoad::Kind::base) out.push_back(r);
  for (const auto& r : roads)
    if (r.kind == ApiRoad::Kind::base) out.push_back(r);
  return out;
}

// Unlike basesLast this also puts relays before edges: edge1, base1, relay1 becomes relay1, edge1,
// base1. No road is lost or added.
std::vector<ApiRoad> RoadWalk::relaysFirst(const std::vector<ApiRoad>& roads) {
  std::vector<ApiRoad> out;
  for (auto kind : {ApiRoad::Kind::relay, ApiRoad::Kind::edge, ApiRoad::Kind::base}) {
    for (const auto& r : roads)
      if (r.kind == kind) out.push_back(r);
  }
  return out;
}

RoadRequest RoadWalk::request(const ApiRoad& road, std::string method, std::string path, RoadHeaders headers,
                              std::optional<Bytes> body, Clock::Duration timeout) {
  RoadRequest r;
  r.method = std::move(method);
  r.path = std::move(path);
  r.headers = std::move(headers);
  if (road.kind != ApiRoad::Kind::base && !r.headers.contains("Accept")) r.headers["Accept"] = "application/json";
  r.body = std::move(body);
  r.limits.timeout = timeout;
  return r;
}

// ---- the list's own changes -----------------------------------------------------------------------

boost::asio::awaitable<void> RoadWalk::raceRelays(std::vector<ApiRoad>& list, std::size_t at) {
  // Before the first relay: race the list's relays once, unless one is known to work here.
  const auto net = host_.netKey();
  if (host_.memory().relayWorked.contains(net)) co_return;
  std::vector<std::pair<std::string, int>> candidates;
  for (std::size_t j = at; j < list.size(); ++j) {
    // Relays from a signed list take no part in the race.
    if (list[j].kind == ApiRoad::Kind::relay && !list[j].backup) {
      candidates.emplace_back(list[j].host, static_cast<int>(list[j].port));
    }
  }
  if (candidates.size() < 2) co_return;
  auto racing = host_.relayRace(net, std::move(candidates));
  std::optional<std::string> winner = co_await std::move(racing);
  if (!winner) co_return;
  // The winner comes as "host:port", the form that follows "relay:" in a road's key.
  const auto wanted = "relay:" + *winner;
  const auto first = list.begin() + static_cast<std::ptrdiff_t>(at);
  auto found = std::find_if(first, list.end(), [&](const ApiRoad& r) { return r.key() == wanted; });
  // A winner already in front needs no move, and its own answer will enter it in the memory.
  if (found == list.end() || found == first) co_return;
  host_.memory().relayWorked[net] = *winner;
  // The copy is taken before the erase, which ends the iterator. With at = 1, the list base, r1,
  // edge, r2 becomes base, r2, r1, edge when r2 wins.
  ApiRoad moved = *found;
  list.erase(found);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
}

boost::asio::awaitable<void> RoadWalk::insertSideRoads(std::vector<ApiRoad>& list, std::size_t at,
                                                       const std::string& path, const std::vector<ApiRoad>& tried) {
  // Before a later base road while the API host stalls here: the relays and edges of a fresh plan
  // that the list lacks go first.
  std::set<std::string> present;
  for (const auto& road : list) present.insert(road.key());
  // Roads of earlier walks count as present, so a new plan does not bring back one that has
  // already failed.
  for (const auto& road : tried) present.insert(road.key());
  auto planning = host_.replan(path);
  std::vector<ApiRoad> plan = co_await std::move(planning);
  std::vector<ApiRoad> inserted;
  for (auto& road : plan) {
    if (road.kind != ApiRoad::Kind::base && !present.contains(road.key())) inserted.push_back(std::move(road));
  }
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), inserted.begin(), inserted.end());
}

// ---- the walk -------------------------------------------------------------------------------------

boost::asio::awaitable<RoadWalk::Result> RoadWalk::run(std::vector<ApiRoad> list, Call call,
                                                       std::vector<ApiRoad> tried) {
  Result result;
  // An empty list returns the result with its kind untouched and nothing walked.
  if (list.empty()) co_return result;
  const bool local = call.path.starts_with(localPathPrefix);
  Clock& clock = host_.clock();
  // Keys that have had their second turn. This bounds the walk, since a road that keeps failing
  // after a switch would otherwise be appended without end.
  std::set<std::string> retried;
  bool relayCheckDone = false;
  bool stallCheckDone = false;

  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!relayCheckDone && list[i].kind == ApiRoad::Kind::relay) {
      relayCheckDone = true;
      co_await raceRelays(list, i);
    }
    // The first road goes out without waiting for a new plan. When roads are inserted they take
    // index i, and the base road moves behind them.
    if (!stallCheckDone && i > 0 && list[i].kind == ApiRoad::Kind::base && host_.stalledRecently()) {
      stallCheckDone = true;
      co_await insertSideRoads(list, i, call.path, tried);
    }

    // A copy, taken after the list changes above: the push_back further down may move the list's
    // storage, and a reference would then dangle.
    const ApiRoad road = list[i];
    // Holds for the list as it stands now; a second turn appended after this attempt can still
    // follow it.
    const bool last = i + 1 == list.size();
    // Headers are asked for anew on each attempt. This stands outside the try block, so their
    // error leaves the walk instead of counting as a failure of the road.
    RoadHeaders headers = co_await call.headers();
    if (!contains(result.walked, road)) result.walked.push_back(road);

    const bool base = road.kind == ApiRoad::Kind::base;
    const auto timeout = base ? (last ? limits_.baseLast : limits_.base) : (last ? limits_.sideLast : limits_.side);
    // A relay's network key is read once, before the send; its outcome is kept under that key.
    const std::string relayNet = road.kind == ApiRoad::Kind::relay ? host_.netKey() : std::string();
    const auto startWall = clock.wallNow();
    const auto startMono = clock.monoNow();

    std::optional<RoadReply> reply;
    std::optional<RoadFailure> failure;
    // Just a RoadFailure is held back for judging; any other exception leaves the walk.
    try {
      auto carrier = host_.open(road);
      auto sending = carrier->send(request(road, call.method, call.path, std::move(headers), call.body, timeout));
      reply = co_await std::move(sending);
    } catch (const RoadFailure& f) {
      // Kept for later, because the handling below awaits and co_await is not allowed inside a
      // catch block.
      failure = f;
    }
    const auto now = clock.wallNow();

    // A caller that gave up during the attempt learns nothing about the road: no memory changes.
    if (!reply && (co_await boost::asio::this_coro::cancellation_state).cancelled() != boost::asio::cancellation_type::none) {
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }

    // A reply that arrived is taken even if the caller cancelled meanwhile.
    if (reply) {
      host_.used();
      switch (road.kind) {
        case ApiRoad::Kind::base:
          // A road from a signed list is recorded, but does not become the remembered port; the
          // relay case below holds to the same rule.
          if (!road.backup) host_.rememberPort(road);
          host_.record(road, nullptr, std::chrono::duration<double>(now - startWall).count());
          break;
        case ApiRoad::Kind::relay:
          host_.record(road, nullptr, std::chrono::duration<double>(clock.monoNow() - startMono).count());
          if (!road.backup) host_.memory().relayAnswered(relayNet, road);
          break;
        case ApiRoad::Kind::edge: {
          host_.record(road, nullptr, std::chrono::duration<double>(clock.monoNow() - startMono).count());
          const auto net = host_.netKey();
          host_.memory().edgeOutcome(net, road.host, "ok", now);
          host_.edgeOutcome(net, road.host, "ok");
          break;
        }
      }
      result.kind = Result::Kind::answered;
      result.reply = std::move(*reply);
      co_return result;
    }

    Situation situation;
    situation.local = local;
    // Read after the attempt, so a switch that happened while it ran is seen.
    situation.switched = host_.switchedRecently();
    if (base) {
      const auto host = hostOfRoad(road);
      // These two are filled for base roads alone, the one kind for which judge reads them.
      situation.hostKnown = host.has_value();
      situation.pinRefusedRecently = host && host_.pinRefusedRecently(*host);
      host_.used();
    }
    const Verdict verdict = judge(road, *failure, situation);
    if (verdict.stop) {
      if (verdict.count) host_.record(road, &*failure, 0);
      result.kind = Result::Kind::stopped;
      // Handed back in the result rather than thrown, so the caller still gets the list of walked
      // roads.
      result.error = std::make_exception_ptr(*failure);
      co_return result;
    }
    if (verdict.reprobe) host_.reprobe();
    if (verdict.dropWarm) host_.dropWarm(road);
    // The insert succeeds once per key: a list of a, b becomes a, b, a after a fails, and the
    // second failure of a adds nothing.
    if (verdict.retryLater && retried.insert(road.key()).second) list.push_back(road);
    if (verdict.count) host_.record(road, &*failure, 0);
    if (verdict.stalled) {
      host_.markStalled();
      // Taken after the possible push_back above, which would make an earlier iterator invalid.
      const auto next = list.begin() + static_cast<std::ptrdiff_t>(i) + 1;
      std::vector<ApiRoad> rest(next, list.end());
      // With a service order just the bases move back, so the order it gave the other kinds
      // survives.
      rest = host_.serviceOrder() ? basesLast(rest) : relaysFirst(rest);
      std::copy(rest.begin(), rest.end(), next);
    }
    // Uses the network key read before the send, so a change of network during the wait does not
    // put the skip on the wrong one.
    if (verdict.skipRelay) host_.memory().relayTimedOut(relayNet, road, clock.wallNow());
    if (verdict.edgeWord) {
      const auto net = host_.netKey();
      host_.memory().edgeOutcome(net, road.host, *verdict.edgeWord, clock.wallNow());
      host_.edgeOutcome(net, road.host, *verdict.edgeWord);
    }
  }
  // Each road failed in a way that let the walk go on; the result names those walked but carries
  // no reply and no error.
  co_return result;
}

}  // namespace wren
