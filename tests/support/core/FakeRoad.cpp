/*
 * Plays one road from scripted steps. Each `send` takes its step from the script function or the
 * front of the queue, records the request, then sleeps on the clock for the step's delay or the
 * request's time-out, whichever is shorter. How that sleep ends decides between a reply, the
 * scripted failure, `timedOut` and `cancelled`.
 */
#include "support/core/FakeRoad.h"

#include <boost/system/system_error.hpp>

#include <algorithm>

namespace wren::test {

FakeRoad::Step FakeRoad::answer(int status, std::string body, Clock::Duration after) {
  RoadReply reply;
  reply.status = status;
  reply.body = Bytes(body.begin(), body.end());
  return {after, std::move(reply)};
}

FakeRoad::Step FakeRoad::fail(RoadFailure::Kind kind, Clock::Duration after) { return {after, RoadFailure(kind)}; }

FakeRoad::Step FakeRoad::fail(RoadFailure failure, Clock::Duration after) { return {after, std::move(failure)}; }

FakeRoad::Step FakeRoad::hang() { return {Clock::Duration::max(), std::monostate{}}; }

FakeRoad::FakeRoad(std::string name, Clock& clock) : name_(std::move(name)), clock_(clock) {}

FakeRoad::FakeRoad(std::string name, Clock& clock, std::function<Step(const RoadRequest&)> script)
    : name_(std::move(name)), clock_(clock), script_(std::move(script)) {}

FakeRoad& FakeRoad::then(Step step) {
  steps_.push_back(std::move(step));
  return *this;
}

boost::asio::awaitable<RoadReply> FakeRoad::send(RoadRequest request) {
  Step step = hang();
  if (script_) {
    step = script_(request);
  } else if (!steps_.empty()) {
    step = std::move(steps_.front());
    steps_.pop_front();
  }
  // Read before the request is moved into the record.
  auto limit = request.limits.timeout;
  requests_.push_back(std::move(request));
  // A scripted hang may carry a short delay; stretching it lets the time-out end the send, rather
  // than reaching the reply lookup below with no reply to give.
  if (std::holds_alternative<std::monostate>(step.outcome)) step.after = Clock::Duration::max();
  // A tie goes to the step: with a limit of 300 ms, a step after 300 ms still answers and one
  // after 301 ms times out.
  bool timedOut = limit < step.after;
  try {
    co_await clock_.sleep(std::min(step.after, limit));
  } catch (const boost::system::system_error&) {
    // The clock's sleep throws when the waiting coroutine is cancelled.
    ++cancelled_;
    throw RoadFailure(RoadFailure::Kind::cancelled);
  }
  if (timedOut) throw RoadFailure(RoadFailure::Kind::timedOut);
  if (auto* failure = std::get_if<RoadFailure>(&step.outcome)) throw *failure;
  co_return std::get<RoadReply>(step.outcome);
}

}  // namespace wren::test
