/*
 * Scripts the outcomes of all of a client's roads in one place, keyed by road. `seams` plugs the
 * script into a client: each road it opens is a `FakeRoad` whose sends call back into `step`,
 * which records the request and turns the next outcome into a reply, failure or hang. Relay races
 * are recorded and settled from preset fields. Because one object sees all the sends, `walked` can
 * give their order across roads.
 */
#include "support/core/ScriptedRoads.h"

#include <stdexcept>

namespace wren::test {

namespace {

constexpr std::string_view probePath = "/v1/probe/big?down=8000";

}  // namespace

RoadOutcome RoadOutcome::reply(int status, std::string body, Clock::Duration after) {
  RoadOutcome o;
  o.status = status;
  o.body = std::move(body);
  o.after = after;
  return o;
}

RoadOutcome RoadOutcome::fail(RoadFailure failure, Clock::Duration after) {
  RoadOutcome o;
  o.kind = Kind::fail;
  o.failure = std::move(failure);
  o.after = after;
  return o;
}

RoadOutcome RoadOutcome::fail(RoadFailure::Kind kind, std::string detail, Clock::Duration after) {
  return fail(RoadFailure(kind, "scripted", 0, std::move(detail)), after);
}

RoadOutcome RoadOutcome::silent() {
  RoadOutcome o;
  o.kind = Kind::silent;
  return o;
}

// Callable only on a temporary, so it chains onto a fresh outcome, as in `RoadOutcome::reply(200,
// "{}").then(fn)`.
RoadOutcome RoadOutcome::then(std::function<void()> fn) && {
  effect = std::move(fn);
  return std::move(*this);
}

ScriptedRoads& ScriptedRoads::on(const std::string& key, RoadOutcome outcome) {
  script_[key].push_back(std::move(outcome));
  return *this;
}

ScriptedRoads& ScriptedRoads::otherwise(RoadOutcome outcome) {
  otherwise_ = std::move(outcome);
  return *this;
}

// A road with nothing queued gets the fallback outcome. Otherwise outcomes are used in order and
// the last one repeats: fail then reply gives fail, reply, reply.
RoadOutcome ScriptedRoads::next(const std::string& key) {
  auto it = script_.find(key);
  if (it == script_.end() || it->second.empty()) return otherwise_;
  RoadOutcome o = it->second.front();
  if (it->second.size() > 1) it->second.pop_front();
  return o;
}

ApiClientSeams ScriptedRoads::seams(ApiClientSeams base) {
  // The client holds the script through its seams; the script holds nothing of the client.
  auto self = shared_from_this();
  base.openRoad = [self](const ApiRoad& road) -> std::shared_ptr<Road> {
    // Checked when a road is opened, not when the seams are made, so the clock may be set in
    // between.
    if (!self->clock_) throw std::logic_error("the road script has no clock");
    return std::make_shared<FakeRoad>(road.key(), *self->clock_,
                                      [self, road](const RoadRequest& request) { return self->step(road, request); });
  };
  base.relayRace = [self](std::vector<std::pair<std::string, int>> candidates, Clock::Duration limit) {
    return self->race(std::move(candidates), limit);
  };
  return base;
}

FakeRoad::Step ScriptedRoads::step(const ApiRoad& road, const RoadRequest& request) {
  auto key = road.key();
  // Recorded with the arrival time, before any delay, so requests that later fail, hang or are
  // cancelled are kept as well.
  sent_.push_back(Sent{road, key, request, clock_->monoNow()});
  RoadOutcome o = next(key);
  // Runs as the request arrives, before the outcome's delay, so a change it makes is in place
  // while the request is still waiting.
  if (o.effect) o.effect();
  switch (o.kind) {
    case RoadOutcome::Kind::silent: return FakeRoad::hang();
    case RoadOutcome::Kind::fail: return FakeRoad::fail(*o.failure, o.after);
    case RoadOutcome::Kind::reply: break;
  }
  RoadReply reply;
  reply.status = o.status;
  reply.body = toBytes(o.body);
  // A base road already carries its full URL; for others it is put together from the host and the
  // request's path.
  reply.url = road.kind == ApiRoad::Kind::base ? road.url : "https://" + road.host + request.path;
  return {o.after, std::move(reply)};
}

boost::asio::awaitable<std::optional<std::string>> ScriptedRoads::race(
    std::vector<std::pair<std::string, int>> candidates, Clock::Duration limit) {
  races_.push_back(std::move(candidates));
  // With no duration set, the race uses up its whole limit before giving the winner, which may be
  // none.
  co_await clock_->sleep(raceTakes.value_or(limit));
  co_return raceWinner;
}

std::vector<std::string> ScriptedRoads::walked() const {
  std::vector<std::string> out;
  for (const auto& s : sent_) {
    // Leaves out only POSTs to the probe path; another method on that path is still listed.
    if (s.request.path != probePath || s.request.method != "POST") out.push_back(s.key);
  }
  return out;
}

// Forgets what was seen but keeps the queued outcomes, so the script carries on from where it was.
void ScriptedRoads::clear() {
  sent_.clear();
  races_.clear();
}

}  // namespace wren::test
