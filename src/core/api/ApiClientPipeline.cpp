// The client's own request pipeline and the road walk under it.
//
// A request goes through, in this order: the base-port probe, the warm race when the API host is
// blocked here, the plan, pieces for a large body, the walk of the plan, the walk of what a second
// plan adds, the walk of roads from freshly fetched endpoint lists, the sealed inbox, and then the
// network error. The walk tries its roads one at a time and keeps what it learns per network: which
// relay works, which relay to skip, whether the API host stalls, which port answered.

#include "core/api/ApiClient.h"

#include "core/api/ApiRoadSend_p.h"
#include "core/roads/ApiRelay.h"
#include "core/roads/EdgeTunnel.h"
#include "core/roads/PinRefusals.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/Aborted.h"
#include "platform/http/UrlError.h"
#include "platform/http/UrlSession.h"
#include "platform/text/Ascii.h"

#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <set>

namespace wren {

namespace {

constexpr const char* unreachable = "Can’t reach Wren right now. Check your connection and try again.";
constexpr std::string_view localPrefix = "/v1/local/";
constexpr std::string_view probePath = "/v1/probe/big?down=8000";
constexpr std::chrono::seconds relaySkipFor{600};

// Failures of a base road that say the way to the host, not the request, is at fault.
bool networkClass(http::UrlError::Code code) {
  using C = http::UrlError::Code;
  switch (code) {
    case C::cannotConnectToHost:
    case C::timedOut:
    case C::networkConnectionLost:
    case C::cannotFindHost:
    case C::secureConnectionFailed:
    case C::notConnectedToInternet:
    case C::serverCertificateUntrusted:
    case C::serverCertificateHasBadDate:
    case C::serverCertificateNotYetValid:
    case C::serverCertificateHasUnknownRoot:
      return true;
    default:
      return false;
  }
}

struct UrlParts {
  std::optional<std::string> host;
  std::optional<std::int64_t> port;
};

UrlParts partsOf(const std::string& url) {
  UrlParts out;
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) return out;
  if (parsed->has_authority() && !parsed->encoded_host().empty()) out.host = ascii::lower(parsed->encoded_host());
  if (parsed->has_port()) out.port = static_cast<std::int64_t>(parsed->port_number());
  return out;
}

// What a road's failure is, read once from the caught exception.
struct Caught {
  std::optional<http::UrlError::Code> urlCode;
  bool relayTimedOut = false;
};

Caught classify(std::exception_ptr error) {
  Caught out;
  try {
    std::rethrow_exception(error);
  } catch (const http::UrlError& e) {
    out.urlCode = e.code();
  } catch (const ApiRelay::TransportError& e) {
    out.relayTimedOut = e.kind() == ApiRelay::TransportError::Kind::timedOut;
  } catch (...) {
  }
  return out;
}

}  // namespace

class ApiClient::OwnPipeline final : public ApiPipeline {
 public:
  boost::asio::awaitable<RoadReply> perform(ApiClient& client, ApiCall call) override {
    auto performing = client.performOwn(std::move(call));
    co_return co_await std::move(performing);
  }
};

std::shared_ptr<ApiPipeline> ApiClient::ownPipeline() { return std::make_shared<OwnPipeline>(); }

// ---- the pipeline ---------------------------------------------------------------------------------

boost::asio::awaitable<RoadReply> ApiClient::performOwn(ApiCall call) {
  co_await probeBasesIfNeeded();

  // The warm race, for a request that may take any road while the API host is blocked here.
  if (!call.path.starts_with(localPrefix) && call.path != probePath) {
    const auto now = env_.clock.wallNow();
    const bool noWarmRoad = !warmRoadKey(now);
    const bool blockedHere = noWarmRoad && (cloudflareStalledRecently(now) || serverApiOrder().has_value());
    if (blockedHere && !raceRecentlyEmpty(env_.clock.wallNow())) co_await warmRoad(true);
  }

  auto planning = roads(call.path, env_.clock.wallNow());
  std::vector<Road> first = co_await std::move(planning);
  std::set<std::string> tried;
  for (const auto& road : first) tried.insert(road.key());

  if (call.body && piecesWanted(call.method, call.path, call.body->size())) {
    auto sending = walkPieces(first, call.path, *call.body, call.authenticated, call.bearer);
    std::optional<RoadReply> reply = co_await std::move(sending);
    if (reply) {
      sendRoadReportIfDue(env_.clock.wallNow());
      co_return std::move(*reply);
    }
  }

  auto walking = walk(first, call.method, call.path, call.body, call.authenticated, call.bearer);
  WalkResult result = co_await std::move(walking);
  if (result.kind == WalkResult::Kind::answered) {
    sendRoadReportIfDue(env_.clock.wallNow());
    co_return std::move(result.reply);
  }
  if (result.kind == WalkResult::Kind::stopped) {
    try {
      std::rethrow_exception(result.error);
    } catch (const ApiError&) {
      throw;
    } catch (...) {
      throw ApiError::network(unreachable);
    }
  }

  // What a second plan adds: roads learnt while the first walk ran (a relay that worked, a list).
  // Roads the walk put into its list while the API host stalled were tried as well as the plan's:
  // no road is walked twice in one request.
  for (const auto& road : result.walked) tried.insert(road.key());
  auto replanning = roads(call.path, env_.clock.wallNow());
  std::vector<Road> second = co_await std::move(replanning);
  std::erase_if(second, [&](const Road& road) { return tried.contains(road.key()); });
  std::vector<Road> walked = first;
  walked.insert(walked.end(), result.walked.begin(), result.walked.end());
  if (!second.empty()) {
    auto walkingSecond =
        walk(second, call.method, call.path, call.body, call.authenticated, call.bearer, std::nullopt, walked);
    WalkResult secondResult = co_await std::move(walkingSecond);
    if (secondResult.kind == WalkResult::Kind::answered) {
      sendRoadReportIfDue(env_.clock.wallNow());
      co_return std::move(secondResult.reply);
    }
    walked.insert(walked.end(), secondResult.walked.begin(), secondResult.walked.end());
  }
  walked.insert(walked.begin(), second.begin(), second.end());

  auto fetching = freshBackupRoads(call.path, walked, env_.clock.wallNow());
  std::vector<Road> fresh = co_await std::move(fetching);
  if (!fresh.empty()) {
    auto walkingFresh =
        walk(fresh, call.method, call.path, call.body, call.authenticated, call.bearer, std::nullopt, walked);
    WalkResult freshResult = co_await std::move(walkingFresh);
    if (freshResult.kind == WalkResult::Kind::answered) co_return std::move(freshResult.reply);
    if (freshResult.kind == WalkResult::Kind::stopped) {
      try {
        std::rethrow_exception(freshResult.error);
      } catch (const ApiError&) {
        throw;
      } catch (...) {
        // Any other stop leads on to the inbox.
      }
    }
  }

  auto asking = throughInbox(call.method, call.path, call.body, call.authenticated, call.bearer);
  std::optional<RoadReply> inboxReply = co_await std::move(asking);
  if (inboxReply) co_return std::move(*inboxReply);
  throw ApiError::network(unreachable);
}

// ---- the walk -------------------------------------------------------------------------------------

boost::asio::awaitable<ApiClient::WalkResult> ApiClient::walk(std::vector<Road> list, std::string method,
                                                              std::string path, std::optional<Bytes> body,
                                                              bool authenticated, std::optional<std::string> bearer,
                                                              std::optional<SignedAs> signedAs, std::vector<Road> tried) {
  WalkResult result;
  if (list.empty()) co_return result;
  const std::string signPath = signedAs ? signedAs->path : path;
  const std::optional<Bytes> signBody = signedAs ? signedAs->body : body;
  const bool local = path.starts_with(localPrefix);
  std::set<std::string> requeued;
  bool relayCheckDone = false;
  bool stallCheckDone = false;

  auto switchedNow = [&] { return env_.tunnelFlag && env_.tunnelFlag->switchedRecently(env_.clock.wallNow()); };
  // A road that failed right after the tunnel switched gets one more try at the end.
  auto requeue = [&](const Road& road, bool switched) {
    if (!switched || local) return;
    if (requeued.insert(road.key()).second) list.push_back(road);
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Before the first relay: race the list's relays once, unless one is known to work here.
    if (!relayCheckDone && list[i].kind == Road::Kind::relay) {
      relayCheckDone = true;
      const auto net = netKey_();
      if (!relayWorked_.contains(net)) {
        std::vector<std::pair<std::string, int>> candidates;
        for (std::size_t j = i; j < list.size(); ++j) {
          if (list[j].kind == Road::Kind::relay && !list[j].backup) {
            candidates.emplace_back(list[j].host, static_cast<int>(list[j].port));
          }
        }
        if (candidates.size() >= 2) {
          auto racing = sharedRelayRace(net, std::move(candidates));
          std::optional<std::string> winner = co_await std::move(racing);
          if (winner) {
            const auto wanted = "relay:" + *winner;
            auto at = std::find_if(list.begin() + static_cast<std::ptrdiff_t>(i), list.end(),
                                   [&](const Road& r) { return r.key() == wanted; });
            if (at != list.end() && at != list.begin() + static_cast<std::ptrdiff_t>(i)) {
              relayWorked_[net] = *winner;
              Road moved = *at;
              list.erase(at);
              list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), std::move(moved));
            }
          }
        }
      }
    }

    // Before a later base road while the API host stalls here: the relays and edges of a fresh plan
    // that the list lacks go first.
    if (!stallCheckDone && i > 0 && list[i].kind == Road::Kind::base &&
        cloudflareStalledRecently(env_.clock.wallNow())) {
      std::set<std::string> present;
      for (const auto& road : list) present.insert(road.key());
      for (const auto& road : tried) present.insert(road.key());
      auto planning = roads(path, env_.clock.wallNow());
      std::vector<Road> plan = co_await std::move(planning);
      std::vector<Road> inserted;
      for (auto& road : plan) {
        if (road.kind != Road::Kind::base && !present.contains(road.key())) inserted.push_back(std::move(road));
      }
      list.insert(list.begin() + static_cast<std::ptrdiff_t>(i), inserted.begin(), inserted.end());
      stallCheckDone = true;
    }

    const Road road = list[i];
    const bool last = i + 1 == list.size();
    auto building = requestHeaders(method, signPath, signBody, authenticated, bearer);
    RoadHeaders headers = co_await std::move(building);
    if (std::none_of(result.walked.begin(), result.walked.end(), [&](const Road& r) { return r.key() == road.key(); })) {
      result.walked.push_back(road);
    }

    RoadRequest request;
    request.method = method;
    request.path = path;
    request.headers = std::move(headers);
    request.body = body;
    ApiRoadSendDeps deps;
    deps.send = roadSend_;
    deps.clock = &env_.clock;
    deps.resolver = &env_.resolver;
    deps.random = &env_.random;
    // A relay's network key is read once, before the send; its outcome is kept under that key.
    std::string net;
    const std::string relayId = road.host + ":" + std::to_string(road.port);
    if (road.kind == Road::Kind::base) {
      request.limits.timeout = last ? timing_.baseLastTimeout : timing_.baseTimeout;
      deps.session = useSession();
    } else {
      request.limits.timeout = last ? timing_.sideLastTimeout : timing_.sideTimeout;
      if (road.kind == Road::Kind::relay) net = netKey_();
    }
    const auto startWall = env_.clock.wallNow();
    const auto startMono = env_.clock.monoNow();

    std::optional<RoadReply> reply;
    std::exception_ptr error;
    try {
      auto sending = sendOverRoad(road, std::move(request), std::move(deps));
      reply = co_await std::move(sending);
    } catch (...) {
      error = std::current_exception();
    }
    const auto now = env_.clock.wallNow();
    const double seconds = std::chrono::duration<double>(env_.clock.monoNow() - startMono).count();

    // A caller that gave up during the attempt learns nothing about the road: no memory changes, and
    // the attempt's own ending goes up.
    if (!reply && (co_await boost::asio::this_coro::cancellation_state).cancelled() != boost::asio::cancellation_type::none) {
      std::rethrow_exception(error);
    }

    if (reply) {
      lastUse_ = now;
      switch (road.kind) {
        case Road::Kind::base: {
          if (!road.backup) recordLater(setRememberedPort(partsOf(road.url).port));
          recordLater(recordRoadOutcome(road, nullptr, std::chrono::duration<double>(now - startWall).count(), now));
          break;
        }
        case Road::Kind::relay: {
          recordLater(recordRoadOutcome(road, nullptr, seconds, now));
          if (!road.backup) {
            relayWorked_[net] = relayId;
            relaySkips_.erase(net + "|" + relayId);
          }
          break;
        }
        case Road::Kind::edge: {
          recordLater(recordRoadOutcome(road, nullptr, seconds, now));
          const auto edgeNet = netKey_();
          noteEdgeSkip(edgeNet, road.host, "ok", now);
          recordLater(storeEdgeOk(edgeNet, road.host));
          break;
        }
      }
      result.kind = WalkResult::Kind::answered;
      result.reply = std::move(*reply);
      co_return result;
    }

    const bool switched = switchedNow();
    switch (road.kind) {
      case Road::Kind::base: {
        const Caught caught = classify(error);
        const auto host = partsOf(road.url).host;
        bool network = false;
        if (caught.urlCode && host) {
          network = networkClass(*caught.urlCode) ||
                    (*caught.urlCode == http::UrlError::Code::cancelled &&
                     env_.pinRefusals.refusedRecently(host, env_.clock.wallNow()));
        }
        lastUse_ = env_.clock.wallNow();
        if (!network) {
          const bool uncounted = (caught.urlCode && *caught.urlCode == http::UrlError::Code::cancelled) ||
                                 isOperationAborted(error) || local;
          if (!uncounted) {
            recordLater(recordRoadOutcome(road, error, 0, env_.clock.wallNow()));
          }
          result.kind = WalkResult::Kind::stopped;
          result.error = error;
          co_return result;
        }
        lastProbe_ = distantPast;
        if (!local) dropWarm(road);
        requeue(road, switched);
        if (*caught.urlCode != http::UrlError::Code::notConnectedToInternet && !local && !switched) {
          recordLater(recordRoadOutcome(road, error, 0, env_.clock.wallNow()));
        }
        if (*caught.urlCode == http::UrlError::Code::timedOut && !local && !switched) {
          markCloudflareStalled(env_.clock.wallNow());
          std::vector<Road> rest(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, list.end());
          rest = serverApiOrder() ? basesLast(rest) : relaysFirst(rest);
          std::copy(rest.begin(), rest.end(), list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
        break;
      }
      case Road::Kind::relay: {
        if (!local) dropWarm(road);
        if (!local && !switched) {
          recordLater(recordRoadOutcome(road, error, 0, env_.clock.wallNow()));
          if (!road.backup && classify(error).relayTimedOut) {
            relaySkips_[net + "|" + relayId] = env_.clock.wallNow() + relaySkipFor;
            if (auto it = relayWorked_.find(net); it != relayWorked_.end() && it->second == relayId) relayWorked_.erase(it);
          }
        }
        requeue(road, switched);
        break;
      }
      case Road::Kind::edge: {
        const std::string kind(EdgeTunnel::kind(error));
        const bool busy = kind == "http_429";
        if (!local && !busy) dropWarm(road);
        if (switched) {
          requeue(road, switched);
          break;
        }
        if (!local && !busy) {
          recordLater(recordRoadOutcome(road, error, 0, env_.clock.wallNow()));
        }
        const auto edgeNet = netKey_();
        noteEdgeSkip(edgeNet, road.host, kind, env_.clock.wallNow());
        recordLater(storeEdgeResult(edgeNet, road.host, kind));
        break;
      }
    }
  }
  co_return result;
}

}  // namespace wren
