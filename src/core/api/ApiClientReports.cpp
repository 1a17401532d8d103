// Road telemetry on the client's side: a road's success with its time, the app's funnel events, and
// the road report posted when the ledger says one is due. Failures of roads are recorded by the walk.
// Every recorder call that touches the ledger runs on the blocking pool (the ledger lives in the
// keychain); `funnel` is called on its caller's thread, as the app model calls it there, and hands
// its write to the pool.

#include "core/api/ApiClientSend_p.h"

#include <boost/asio/post.hpp>

#include "core/telemetry/RoadRecorder.h"
#include "core/telemetry/RoadReportErrKind.h"
#include "core/telemetry/RoadReportPayload.h"
#include "platform/async/Aborted.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/OnceEvent.h"

namespace wren {

namespace {

constexpr std::string_view reportPath = "/v1/edges/report";

// The background half of a due check: the ledger is read off the strand, and a due report is sent
// with the time at which this task runs. The task lives in the client's owned set, which the client
// joins before it goes, so holding the client is safe.
boost::asio::awaitable<void> sendWhenDue(ApiClient& client, Clock::WallTime now) {
  auto* log = client.roadLog();
  auto checking = offload(client.environment().blocking, [log, now] { return log->ledger().due(now); });
  const bool due = co_await std::move(checking);
  if (!due) co_return;
  auto sending = client.sendRoadReport(client.environment().clock.wallNow());
  co_await std::move(sending);
}

// The road ledger's error word for a road's failure: "timeout", "tls", "dns", "refused", "reset",
// "http_429", "http_other" or "other".
std::string ledgerWord(const RoadFailure& failure) {
  using K = RoadFailure::Kind;
  const std::string& detail = failure.detail();
  switch (failure.kind()) {
    case K::timedOut: return "timeout";
    case K::untrusted: return detail == "pinned" ? "other" : "tls";
    case K::connect:
      if (detail == "dns" || detail == "refused" || detail == "reset" || detail == "timeout" || detail == "tls")
        return detail;
      // A transport that names no cause: its text is all there is.
      return std::string(RoadReport::errKind(std::string_view(failure.what())));
    case K::refused: return "http_other";
    case K::busy: return "http_429";
    case K::closed: return "reset";
    case K::malformed: return detail == "tls" ? "tls" : "other";
    case K::cancelled:
    case K::badRequest:
    case K::tooLarge: return "other";
  }
  return "other";
}

}  // namespace

boost::asio::awaitable<void> ApiClient::roadOk(Road road, WallTime since) {
  const auto now = env_.clock.wallNow();
  const double seconds = std::chrono::duration<double>(now - since).count();
  auto recording = recordRoadOutcome(std::move(road), std::nullopt, seconds, now);
  co_await std::move(recording);
}

boost::asio::awaitable<void> ApiClient::recordRoadOutcome(Road road, std::optional<RoadFailure> failure,
                                                         double seconds, WallTime now) {
  if (!config_.roadsEnabled || !roadLog_) co_return;
  const RoadReport::Road name = reportRoad(road);
  // The recorder writes the keychain: off the strand.
  std::optional<std::string> word;
  if (failure) word = ledgerWord(*failure);
  auto recording = offload(env_.blocking, [log = roadLog_, r = name, word = std::move(word), seconds, now] {
    if (word) {
      log->fail(r, *word, now);
    } else {
      log->ok(r, seconds, now);
    }
  });
  co_await std::move(recording);
}

void ApiClient::recordLater(boost::asio::awaitable<void> step) {
  records_.push_back(std::move(step));
  if (recording_) return;
  recording_ = true;
  if (!background_.spawn(drainRecords())) {
    // Stopped: nothing is written any more.
    recording_ = false;
    records_.clear();
  }
}

boost::asio::awaitable<void> ApiClient::drainRecords() {
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{recording_};
  while (!records_.empty()) {
    auto step = std::move(records_.front());
    records_.pop_front();
    try {
      co_await std::move(step);
    } catch (...) {
      // A record that cannot be written is dropped; the client being stopped drops the rest.
      if (isOperationAborted(std::current_exception())) {
        records_.clear();
        co_return;
      }
    }
  }
}

namespace {

// Sets the event when it goes: when the step has run, and also when a stopped client drops the step
// unrun (a coroutine's parameters are destroyed with its frame), so no waiter is left hanging.
struct SetWhenGone {
  explicit SetWhenGone(std::shared_ptr<OnceEvent> e) : event(std::move(e)) {}
  SetWhenGone(SetWhenGone&& other) noexcept : event(std::move(other.event)) {}
  SetWhenGone(const SetWhenGone&) = delete;
  SetWhenGone& operator=(const SetWhenGone&) = delete;
  SetWhenGone& operator=(SetWhenGone&&) = delete;
  ~SetWhenGone() {
    if (event) event->set();
  }
  std::shared_ptr<OnceEvent> event;
};

boost::asio::awaitable<void> reach(SetWhenGone) { co_return; }

}  // namespace

boost::asio::awaitable<void> ApiClient::recordsWritten() {
  auto reached = std::make_shared<OnceEvent>();
  recordLater(reach(SetWhenGone(reached)));
  co_await reached->wait();
}

boost::asio::awaitable<void> ApiClient::storeEdgeOk(std::string net, std::string host) {
  auto storing = storeEdgeResult(std::move(net), std::move(host), "ok");
  co_await std::move(storing);
  background_.spawn(sendEdgeReports(env_.clock.wallNow()));
}

void ApiClient::funnel(std::string_view name) {
  // Counted also with road reports switched off: the events leave with the next report that is sent.
  // The caller may be the GUI thread: the event is queued in memory and written on the blocking pool
  // (the keychain may keep a write waiting for seconds). The pool runs what it was handed before it
  // goes, and the task holds the recorder, not the client.
  if (roadLog_) {
    roadLog_->queueFunnel(name, env_.clock.wallNow());
    boost::asio::post(env_.blocking.executor(), [log = roadLog_] { log->flushFunnel(); });
  }
  if (funnelHook) funnelHook(name);
}

void ApiClient::sendRoadReportIfDue(WallTime now) {
  if (!config_.roadsEnabled || !ownsSession_ || sendingRoads_ || !roadLog_) return;
  background_.spawn(sendWhenDue(*this, now));
}

boost::asio::awaitable<void> ApiClient::sendRoadReport(WallTime now) {
  // Checked again: the task that calls this runs later than the check that started it.
  if (!config_.roadsEnabled || !ownsSession_ || sendingRoads_ || !roadLog_) co_return;
  // Set before the batch is taken (not after), so a second task never even reads the ledger while
  // this one is under way.
  sendingRoads_ = true;
  struct Clear {
    bool& flag;
    ~Clear() { flag = false; }
  } clear{sendingRoads_};

  auto log = roadLog_;
  auto taking = offload(env_.blocking, [log, now] { return log->takeReport(now); });
  std::optional<RoadRecorder::Batch> batch = co_await std::move(taking);
  if (!batch || batch->isEmpty()) co_return;

  Bytes body = RoadReport::payload(RoadReport::platform(config_.platform, config_.directBuild),
                                   RoadReport::version(config_.appVersion), batch->roads, batch->reach, batch->funnel,
                                   batch->health, batch->tries, batch->raceGroup);
  bool accepted = false;
  try {
    auto post = send<EmptyReply>("POST", std::string(reportPath), std::move(body), false);
    co_await std::move(post);
    accepted = true;
  } catch (const std::exception&) {
    // Silent: the counts stay in the ledger and go with the batch of the next due time, which
    // taking this batch has already set.
  }
  if (!accepted) co_return;
  auto removing = offload(env_.blocking, [log, sent = std::move(*batch)] { log->sent(sent); });
  co_await std::move(removing);
}

}  // namespace wren
