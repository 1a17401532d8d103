/*
 * Stands in for the request pipeline: `perform` has the client build the headers, picks an answer,
 * records the call, waits on the clock and then replies or throws. Answers come from the script
 * function if one is set, otherwise from a queue per path. The counting methods read the same
 * record that `perform` fills.
 */
#include "support/core/FakePipeline.h"

#include "core/api/ApiClient.h"
#include "core/api/ApiError.h"

namespace wren::test {

FakePipeline::Answer FakePipeline::Answer::reply(int status, std::string body, Clock::Duration after) {
  Answer a;
  a.status = status;
  a.body = std::move(body);
  a.after = after;
  return a;
}

FakePipeline::Answer FakePipeline::Answer::noRoad(Clock::Duration after) {
  Answer a;
  a.unreachable = true;
  a.after = after;
  return a;
}

FakePipeline& FakePipeline::on(const std::string& path, Answer answer) {
  routes_[path].push_back(std::move(answer));
  return *this;
}

FakePipeline::Answer FakePipeline::next(const ApiCall& call, const RoadHeaders& headers) {
  // A script takes over completely: the queues are neither read nor used up while it is set.
  if (script_) return script_(call, headers);
  auto it = routes_.find(call.path);
  if (it == routes_.end() || it->second.empty()) return Answer::reply(404, R"({"error":"not_found"})");
  Answer a = it->second.front();
  // The last answer stays in place, so a queue of 503 then 200 gives 503, 200, 200 and so on.
  if (it->second.size() > 1) it->second.pop_front();
  return a;
}

boost::asio::awaitable<RoadReply> FakePipeline::perform(ApiClient& client, ApiCall call) {
  auto building = client.requestHeaders(call.method, call.path, call.body, call.authenticated, call.bearer);
  // If building the headers throws, no answer is used up and the call is not recorded.
  RoadHeaders headers = co_await std::move(building);
  Answer answer = next(call, headers);
  // Recorded before the wait, so calls still pending or ending unreachable are counted too. The
  // answer is chosen first because the headers are moved away here.
  seen_.push_back(Seen{call, std::move(headers)});
  if (answer.after > Clock::Duration::zero()) co_await clock_.sleep(answer.after);
  if (answer.unreachable) {
    throw ApiError::network("Can’t reach Wren right now. Check your connection and try again.");
  }
  RoadReply reply;
  reply.status = answer.status;
  reply.body = toBytes(answer.body);
  reply.url = "https://api.wren.test" + call.path;
  co_return reply;
}

int FakePipeline::count(const std::string& path) const {
  int n = 0;
  for (const auto& s : seen_) n += s.call.path == path ? 1 : 0;
  return n;
}

int FakePipeline::countPrefix(const std::string& prefix) const {
  int n = 0;
  for (const auto& s : seen_) n += s.call.path.starts_with(prefix) ? 1 : 0;
  return n;
}

}  // namespace wren::test
