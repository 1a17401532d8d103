#pragma once
// A request pipeline whose answers a test scripts per path, waiting on the clock it is given (a
// `VirtualClock`), so the typed request, the start bundle and the operations run in virtual time
// without a network. Like the real pipeline it asks the client for each request's headers first, so
// an authenticated call without a token fails before any "road" is tried.

#include "core/api/ApiPipeline.h"
#include "platform/async/Clock.h"

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace wren::test {

class FakePipeline final : public ApiPipeline {
 public:
  /// What one request gets: after `after`, a reply with `status` and `body`, or the network error.
  struct Answer {
    int status = 200;
    std::string body;
    Clock::Duration after{};
    bool unreachable = false;

    static Answer reply(int status, std::string body, Clock::Duration after = {});
    static Answer noRoad(Clock::Duration after = {});
  };
  /// A request as it reached the pipeline, with the headers the client built for it.
  struct Seen {
    ApiCall call;
    RoadHeaders headers;
  };

  explicit FakePipeline(Clock& clock) : clock_(clock) {}

  /// Queues an answer for `path` (exact, with its query). The last queued answer of a path repeats;
  /// a path with none gets 404 {"error":"not_found"}.
  FakePipeline& on(const std::string& path, Answer answer);
  /// Decides every answer instead of the queues (called with the request and its headers).
  void script(std::function<Answer(const ApiCall&, const RoadHeaders&)> fn) { script_ = std::move(fn); }

  boost::asio::awaitable<RoadReply> perform(ApiClient& client, ApiCall call) override;

  const std::vector<Seen>& seen() const { return seen_; }
  /// Requests of `path` (exact) so far.
  int count(const std::string& path) const;
  /// Requests whose path starts with `prefix`.
  int countPrefix(const std::string& prefix) const;
  void clear() { seen_.clear(); }

 private:
  Answer next(const ApiCall& call, const RoadHeaders& headers);

  Clock& clock_;
  std::map<std::string, std::deque<Answer>> routes_;
  std::function<Answer(const ApiCall&, const RoadHeaders&)> script_;
  std::vector<Seen> seen_;
};

}  // namespace wren::test
