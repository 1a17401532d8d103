#pragma once
// The road walk: one request carried over a list of planned roads, one at a time, until one of them
// delivers a reply. Every road is opened through one seam (`Host::open`), which hands out a `Road`;
// the walk sees replies and `RoadFailure`s and nothing of a transport. What one road's outcome means
// for the rest of the list and for the memories is decided in one place, `judge`; the walk applies
// the verdict to the list and to the `ApiRoadMemory`, and hands the records (road ledger, remembered
// port, edge memory, warm road) to its host.

#include "core/api/ApiRoad.h"
#include "core/api/ApiRoadMemory.h"
#include "core/roads/Road.h"
#include "platform/async/Clock.h"
#include "platform/bytes/Bytes.h"

#include <boost/asio/awaitable.hpp>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wren {

class RoadWalk {
 public:
  using WallTime = Clock::WallTime;

  /// What the walk asks of the client it walks for. Every call runs on the walk's strand.
  class Host {
   public:
    virtual ~Host() = default;
    /// The road that carries requests over `road`.
    virtual std::shared_ptr<Road> open(const ApiRoad& road) = 0;
    virtual Clock& clock() = 0;
    virtual ApiRoadMemory& memory() = 0;
    /// The current network's key.
    virtual std::string netKey() = 0;
    /// The tunnel switched a moment ago: a failure now says nothing of the road.
    virtual bool switchedRecently() = 0;
    /// The pin check refused `host` a moment ago.
    virtual bool pinRefusedRecently(const std::string& host) = 0;
    /// The API host stalled lately on this network; marks it stalled now.
    virtual bool stalledRecently() = 0;
    virtual void markStalled() = 0;
    /// The service gave its own road-kind order.
    virtual bool serviceOrder() = 0;
    /// A fresh plan for `path`.
    virtual boost::asio::awaitable<std::vector<ApiRoad>> replan(std::string path) = 0;
    /// The relay race shared by one network's walks: "host:port" of the winner.
    virtual boost::asio::awaitable<std::optional<std::string>> relayRace(
        std::string net, std::vector<std::pair<std::string, int>> candidates) = 0;
    /// Records, none of which the walk waits for: the road was used (any outcome of a base road,
    /// any reply); one outcome for the road ledger; the port of a base road that answered; an
    /// edge outcome for the stored edge memory and its reports; the warm road let go; the base-port
    /// probe allowed to run again.
    virtual void used() = 0;
    virtual void record(const ApiRoad& road, const RoadFailure* failure, double seconds) = 0;
    virtual void rememberPort(const ApiRoad& road) = 0;
    virtual void edgeOutcome(const std::string& net, const std::string& host, const std::string& word) = 0;
    virtual void dropWarm(const ApiRoad& road) = 0;
    virtual void reprobe() = 0;
  };

  /// The time-out of one road by its place: a base road that is not the last of its list, and one
  /// that is; a relay or edge road that is not the last, and one that is.
  struct Limits {
    Clock::Duration base = std::chrono::seconds(3);
    Clock::Duration baseLast = std::chrono::seconds(20);
    Clock::Duration side = std::chrono::seconds(4);
    Clock::Duration sideLast = std::chrono::seconds(12);
  };

  /// One request as the walk sends it on every road.
  struct Call {
    std::string method;
    std::string path;
    std::optional<Bytes> body;
    /// Fresh headers for each road (a new request proof each time). May throw: the walk ends with
    /// that error.
    std::function<boost::asio::awaitable<RoadHeaders>()> headers;
  };

  /// How one walk ended.
  struct Result {
    enum class Kind { answered, stopped, exhausted };
    Kind kind = Kind::exhausted;
    /// answered: the reply, whatever its status.
    RoadReply reply;
    /// stopped: the `RoadFailure` of a base road, which another road would not cure.
    std::exception_ptr error;
    /// Every road a request went out on, in order, each once: the list's own and those the walk put
    /// into it.
    std::vector<ApiRoad> walked;
  };

  /// What one road's failure means. Each field is one rule "after this failure ...".
  struct Verdict {
    bool stop = false;        ///< the walk ends with this failure: no other road would cure it
    bool count = false;       ///< the failure is counted in the road ledger
    bool dropWarm = false;    ///< the road stops being the warm road
    bool retryLater = false;  ///< the road is tried once more at the end of the list
    bool stalled = false;     ///< the API host is marked stalled and the rest go relays first
    bool skipRelay = false;   ///< the relay is skipped on this network and forgotten as the one that works
    bool reprobe = false;     ///< the base-port probe may run again
    std::optional<std::string> edgeWord;  ///< the edge memory's word for this outcome
  };
  /// Where a failure happened.
  struct Situation {
    bool local = false;               ///< a local path ("/v1/local/..."): no failure is held against a road
    bool switched = false;            ///< the tunnel switched a moment ago
    bool pinRefusedRecently = false;  ///< the pin check refused the base road's host a moment ago
    bool hostKnown = true;            ///< the base road's URL names a host
  };
  /// The one place that says what follows a road's failure.
  static Verdict judge(const ApiRoad& road, const RoadFailure& failure, const Situation& situation);
  /// The edge memory's word for an edge failure: "http_other", "http_429", "timeout", "tls" or
  /// "refused".
  static std::string edgeWord(const RoadFailure& failure);
  /// The roads after a base road timed out: with the service's order everything else first, else
  /// relays, edges, bases.
  static std::vector<ApiRoad> basesLast(const std::vector<ApiRoad>& roads);
  static std::vector<ApiRoad> relaysFirst(const std::vector<ApiRoad>& roads);

  /// One request over `road` as every road gets it: a relay or edge request asks for JSON when it
  /// names no "Accept".
  static RoadRequest request(const ApiRoad& road, std::string method, std::string path, RoadHeaders headers,
                             std::optional<Bytes> body, Clock::Duration timeout);

  RoadWalk(Host& host, Limits limits) : host_(host), limits_(limits) {}

  /// Walks `roads` in order, editing its own copy (the relay race's winner forward, the planned
  /// relays and edges before a later base road while the API host stalls, the rest re-ordered after
  /// a base time-out, a road tried once more at the end right after a tunnel switch). `tried`: roads
  /// the request went out on before this walk, which the walk inserts no more than the roads of its
  /// list. Throws the header errors, and `operation_aborted` when the caller gave up (then no memory
  /// changed). Strand.
  boost::asio::awaitable<Result> run(std::vector<ApiRoad> roads, Call call, std::vector<ApiRoad> tried = {});

 private:
  boost::asio::awaitable<void> raceRelays(std::vector<ApiRoad>& list, std::size_t at);
  boost::asio::awaitable<void> insertSideRoads(std::vector<ApiRoad>& list, std::size_t at, const std::string& path,
                                               const std::vector<ApiRoad>& tried);

  Host& host_;
  Limits limits_;
};

}  // namespace wren
