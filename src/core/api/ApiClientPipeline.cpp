// The client's own request pipeline and the road walk under it.
//
// A request goes through, in this order: the base-port probe, the warm race when the API host is
// blocked here, the plan, pieces for a large body, the walk of the plan, the walk of what a second
// plan adds, the walk of roads from freshly fetched endpoint lists, the sealed inbox, and then the
// network error. The walk itself (RoadWalk.cpp) tries its roads one at a time; this file gives it
// the client's roads, memories and records.

#include "core/api/ApiClient.h"

#include "core/roads/BaseRoad.h"
#include "core/roads/EdgeRoad.h"
#include "core/roads/PinRefusals.h"
#include "core/roads/PinSet.h"
#include "core/roads/RelayRoad.h"
#include "core/tunnel/TunnelFlag.h"

#include <boost/url/parse.hpp>

#include <set>

namespace wren {

namespace {

// Carries one API call from plan to reply or error. performOwn asks roads() for a list and passes
// it to walk(), which runs a RoadWalk over it with a WalkHost that leads the walker's questions
// and outcomes back into the client. What one walk tried is carried into the next list, so later
// stages add only new roads. Outcomes are queued through recordLater instead of being awaited, so
// a slow keychain write does not hold up the reply.
constexpr const char* unreachable = "Can’t reach Wren right now. Check your connection and try again.";
constexpr std::string_view localPrefix = "/v1/local/";
constexpr std::string_view probePath = "/v1/probe/big?down=8000";

std::optional<std::int64_t> portOf(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_port()) return std::nullopt;
  return static_cast<std::int64_t>(parsed->port_number());
}

}  // namespace

// Holds no state: the client arrives with each call, and being nested in ApiClient lets this
// adapter reach performOwn.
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
    // Without a warm road the block is judged by a recent stall or by a service order being
    // present; with one, neither is asked and no race starts.
    const bool noWarmRoad = !warmRoadKey(now);
    const bool blockedHere = noWarmRoad && (cloudflareStalledRecently(now) || serverApiOrder().has_value());
    // The race's result is not taken here. It can reach this request only through the client's
    // state, so the race has to finish before roads() makes the plan below.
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

  // The call's fields are copied, not moved, because the second walk, the fresh walk and the inbox
  // send the same call again.
  auto walking = walk(first, call.method, call.path, call.body, call.authenticated, call.bearer);
  WalkResult result = co_await std::move(walking);
  if (result.kind == WalkResult::Kind::answered) {
    sendRoadReportIfDue(env_.clock.wallNow());
    co_return std::move(result.reply);
  }
  // A stop ends the request here, without a second plan: an ApiError reaches the caller unchanged,
  // and any other exception turns into the general network error.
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
  // With a first plan of A and B, C added during the walk and a second plan of A, C and D, only D
  // is left to walk.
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
  // Added only after the second walk, which received this list as its tried roads and would
  // otherwise have been told that its own were already done. From here the list covers both walks,
  // for the fetch and the fresh walk.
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

// ---- the roads and the walk -----------------------------------------------------------------------

std::shared_ptr<wren::Road> ApiClient::openRoad(const Road& road) {
  // An injected opener takes over for every kind of road, so none of the transports below is built
  // when it is set.
  if (openRoad_) return openRoad_(road);
  switch (road.kind) {
    case Road::Kind::relay: {
      RelayRoad::Config config;
      config.relay = {road.host, static_cast<int>(road.port)};
      config.pins = PinSet::wrenApi();
      return std::make_shared<RelayRoad>(env_, std::move(config));
    }
    case Road::Kind::edge: {
      EdgeRoad::Config config;
      config.host = road.host;
      config.pins = PinSet::wrenApi();
      return std::make_shared<EdgeRoad>(env_, std::move(config));
    }
    case Road::Kind::base: break;
  }
  // Base roads arrive here by the break above. They use the client's session and the full URL,
  // whereas relay and edge roads are built from a host and given the API's pin set.
  return std::make_shared<BaseRoad>(env_, useSession(), road.url);
}

// The walker's view of the client. It keeps only a reference, so it must not outlive the client.
// The time is read anew at each question, so "recently" is judged at that moment of a long walk
// and not at its start.
class ApiClient::WalkHost final : public RoadWalk::Host {
 public:
  explicit WalkHost(ApiClient& client) : c_(client) {}

  std::shared_ptr<wren::Road> open(const ApiRoad& road) override { return c_.openRoad(road); }
  Clock& clock() override { return c_.env_.clock; }
  ApiRoadMemory& memory() override { return c_.roadMemory_; }
  std::string netKey() override { return c_.netKey_(); }
  bool switchedRecently() override {
    // Without a tunnel flag in the environment the answer is false.
    return c_.env_.tunnelFlag && c_.env_.tunnelFlag->switchedRecently(c_.env_.clock.wallNow());
  }
  bool pinRefusedRecently(const std::string& host) override {
    return c_.env_.pinRefusals.refusedRecently(host, c_.env_.clock.wallNow());
  }
  bool stalledRecently() override { return c_.cloudflareStalledRecently(c_.env_.clock.wallNow()); }
  void markStalled() override { c_.markCloudflareStalled(c_.env_.clock.wallNow()); }
  bool serviceOrder() override { return c_.serverApiOrder().has_value(); }
  boost::asio::awaitable<std::vector<ApiRoad>> replan(std::string path) override {
    return c_.roads(std::move(path), c_.env_.clock.wallNow());
  }
  boost::asio::awaitable<std::optional<std::string>> relayRace(
      std::string net, std::vector<std::pair<std::string, int>> candidates) override {
    return c_.sharedRelayRace(std::move(net), std::move(candidates));
  }
  void used() override { c_.notes_.lastUse = c_.env_.clock.wallNow(); }
  void record(const ApiRoad& road, const RoadFailure* failure, double seconds) override {
    std::optional<RoadFailure> kept;
    // Copied because the record runs later from the queue, when the walker's failure may be gone.
    // A null failure means success: recordRoadOutcome then logs the seconds instead of an error
    // word. The time is also taken now, so a delayed write keeps the moment of the outcome.
    if (failure) kept = *failure;
    c_.recordLater(c_.recordRoadOutcome(road, std::move(kept), seconds, c_.env_.clock.wallNow()));
  }
  // A road whose URL names no port queues an empty value, not 443.
  void rememberPort(const ApiRoad& road) override { c_.recordLater(c_.setRememberedPort(portOf(road.url))); }
  void edgeOutcome(const std::string& net, const std::string& host, const std::string& word) override {
    // Only "ok" goes through storeEdgeOk, which also starts the sending of edge reports once the
    // result is stored.
    if (word == "ok") {
      c_.recordLater(c_.storeEdgeOk(net, host));
    } else {
      c_.recordLater(c_.storeEdgeResult(net, host, word));
    }
  }
  void dropWarm(const ApiRoad& road) override { c_.dropWarm(road); }
  // Makes the 60-second probe gap count as passed, so the next request may probe again; a
  // remembered port or a recent stall still prevents it.
  void reprobe() override { c_.notes_.lastProbe = distantPast; }

 private:
  ApiClient& c_;
};

boost::asio::awaitable<ApiClient::WalkResult> ApiClient::walk(std::vector<Road> list, std::string method,
                                                              std::string path, std::optional<Bytes> body,
                                                              bool authenticated, std::optional<std::string> bearer,
                                                              std::optional<SignedAs> signedAs, std::vector<Road> tried) {
  if (list.empty()) co_return WalkResult{};
  // Headers are signed over the path and body being sent unless signedAs names others. Both copies
  // must be made before path and body are moved into the call below.
  std::string signPath = signedAs ? signedAs->path : path;
  std::optional<Bytes> signBody = signedAs ? signedAs->body : body;
  RoadWalk::Call call;
  call.method = method;
  call.path = std::move(path);
  call.body = std::move(body);
  // A function rather than a finished set, so the walker can have headers built when it needs
  // them. It owns its copies of the signed values but uses the client through this.
  call.headers = [this, method, signPath = std::move(signPath), signBody = std::move(signBody), authenticated,
                  bearer = std::move(bearer)]() {
    return requestHeaders(method, signPath, signBody, authenticated, bearer);
  };
  // Host and walker live in this coroutine's frame and the walker works through the host, so the
  // run has to be awaited here and not handed back to the caller.
  WalkHost host(*this);
  RoadWalk walker(host, {timing_.baseTimeout, timing_.baseLastTimeout, timing_.sideTimeout, timing_.sideLastTimeout});
  auto walking = walker.run(std::move(list), std::move(call), std::move(tried));
  co_return co_await std::move(walking);
}

}  // namespace wren
