#pragma once
// The roads of an API client scripted per road key, in virtual time: what each road does with each
// request that reaches it (answer, fail with a `RoadFailure`, or stay silent), the relay race's
// winner, and a record of every request and race, for tests of the walk and the pipeline. The client
// gets a `FakeRoad` for each planned road it opens; the fake keeps the road seam's rules (the
// request's time-out, the caller's cancellation).

#include "core/api/ApiClient.h"
#include "core/roads/RoadFailure.h"
#include "platform/async/Clock.h"
#include "support/core/FakeRoad.h"

#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wren::test {

/// What one road does with one request.
struct RoadOutcome {
  enum class Kind { reply, fail, silent };
  Kind kind = Kind::reply;
  /// Virtual time before the reply or the failure.
  Clock::Duration after = std::chrono::milliseconds(100);
  int status = 200;
  std::string body;
  std::optional<RoadFailure> failure;
  /// Runs when the request reaches the road, before any wait.
  std::function<void()> effect;

  static RoadOutcome reply(int status = 200, std::string body = {},
                           Clock::Duration after = std::chrono::milliseconds(100));
  static RoadOutcome fail(RoadFailure failure, Clock::Duration after = std::chrono::milliseconds(100));
  /// A failure of `kind`, with the transport's `detail` word (see `RoadFailure::detail`).
  static RoadOutcome fail(RoadFailure::Kind kind, std::string detail = {},
                          Clock::Duration after = std::chrono::milliseconds(100));
  /// Never answers: only the caller's time-out or cancellation ends it.
  static RoadOutcome silent();
  RoadOutcome then(std::function<void()> fn) &&;
};

class ScriptedRoads : public std::enable_shared_from_this<ScriptedRoads> {
 public:
  /// One request as it reached a road.
  struct Sent {
    ApiRoad road;
    std::string key;
    RoadRequest request;
    Clock::MonoTime at;
  };

  /// Must be attached to the client's clock (`attach`) before the first request.
  ScriptedRoads() = default;
  void attach(Clock& clock) { clock_ = &clock; }

  /// Queues an outcome for the road with `key`; the last one queued repeats. A road without any
  /// outcome is silent.
  ScriptedRoads& on(const std::string& key, RoadOutcome outcome);
  /// Roads not scripted with `on` get this one (silent unless set).
  ScriptedRoads& otherwise(RoadOutcome outcome);

  /// The relay race answers `winner` after `takes` (the race's own limit when none).
  std::optional<std::string> raceWinner;
  std::optional<Clock::Duration> raceTakes;

  /// The client's seams with the road seam and the relay race wired to this script.
  ApiClientSeams seams(ApiClientSeams base = {});

  const std::vector<Sent>& sent() const { return sent_; }
  /// Keys of the requests sent, warm-race probes left out.
  std::vector<std::string> walked() const;
  /// Candidates of every relay race, in order.
  const std::vector<std::vector<std::pair<std::string, int>>>& races() const { return races_; }
  void clear();

 private:
  FakeRoad::Step step(const ApiRoad& road, const RoadRequest& request);
  boost::asio::awaitable<std::optional<std::string>> race(std::vector<std::pair<std::string, int>> candidates,
                                                          Clock::Duration limit);
  RoadOutcome next(const std::string& key);

  Clock* clock_ = nullptr;
  std::map<std::string, std::deque<RoadOutcome>> script_;
  RoadOutcome otherwise_ = RoadOutcome::silent();
  std::vector<Sent> sent_;
  std::vector<std::vector<std::pair<std::string, int>>> races_;
};

}  // namespace wren::test
