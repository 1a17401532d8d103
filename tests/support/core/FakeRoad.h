#pragma once
// A road whose answers a test scripts, waiting on the clock it is given (a `VirtualClock` in the
// engine's tests), so a race of roads runs in virtual time.

#include "core/roads/Road.h"

#include <deque>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace wren::test {

class FakeRoad final : public Road {
 public:
  /// What one `send` does: after `after`, answer or fail; or never end by itself.
  struct Step {
    Clock::Duration after{};
    std::variant<RoadReply, RoadFailure, std::monostate> outcome;  ///< monostate: hang
  };
  static Step answer(int status, std::string body, Clock::Duration after = {});
  static Step fail(RoadFailure::Kind kind, Clock::Duration after = {});
  static Step fail(RoadFailure failure, Clock::Duration after = {});
  static Step hang();

  FakeRoad(std::string name, Clock& clock);
  /// A road whose every send asks `script` for its step, when the request arrives.
  FakeRoad(std::string name, Clock& clock, std::function<Step(const RoadRequest&)> script);

  /// Queues the outcome of the next unscripted `send`; with none queued, a send hangs.
  FakeRoad& then(Step step);

  std::string name() const override { return name_; }
  /// Takes the next step. A step's wait is cut short by the request's time-out (`timedOut`) or by
  /// cancellation (`cancelled`), as a real road's is.
  boost::asio::awaitable<RoadReply> send(RoadRequest request) override;

  /// Requests seen, in order.
  const std::vector<RoadRequest>& requests() const { return requests_; }
  /// Sends that ended by the caller's cancellation.
  int cancelled() const { return cancelled_; }

 private:
  std::string name_;
  Clock& clock_;
  std::deque<Step> steps_;
  std::function<Step(const RoadRequest&)> script_;
  std::vector<RoadRequest> requests_;
  int cancelled_ = 0;
};

}  // namespace wren::test
