/*
 * Turns road outcomes into changes of a stored ledger and hands out batches of it for sending.
 * Recording methods fetch the network word first, then take the main lock and pass a small
 * function to the shared load-change-store step, which also writes any queued funnel events. A
 * report is copied out by taking it and its counts are removed only when it is confirmed as sent.
 * Where both locks are needed, the main lock comes before the queue lock; queueing takes the queue
 * lock alone.
 */
#include "core/telemetry/RoadRecorder.h"

#include <algorithm>

#include "platform/random/Random.h"

namespace wren {
namespace {

using RoadReport::Ledger;

template <class R>
std::vector<R> first(const std::vector<R>& list, std::size_t n) {
  return {list.begin(), list.begin() + static_cast<std::ptrdiff_t>(std::min(n, list.size()))};
}

}  // namespace

bool RoadRecorder::Batch::isEmpty() const {
  return roads.empty() && reach.empty() && funnel.empty() && health.empty() && tries.empty();
}

RoadRecorder::RoadRecorder(RoadStore store, PathKind pathKind, Random& random)
    : store_(std::move(store)), random_(random), pathKind_(std::move(pathKind)) {}

void RoadRecorder::setPathKind(PathKind pathKind) {
  std::lock_guard guard(pathKindLock_);
  pathKind_ = std::move(pathKind);
}

std::string RoadRecorder::netWord() const {
  PathKind kind;
  {
    std::lock_guard guard(pathKindLock_);
    // The function is copied under the lock and called after its release, so a slow one holds up
    // no caller of setPathKind, and one that itself calls setPathKind does not deadlock.
    kind = pathKind_;
  }
  return RoadReport::net(std::nullopt, kind ? kind() : std::string());
}

double RoadRecorder::draw() {
  // Uniform over [0, 1], both ends included, in steps of 2^-53.
  constexpr std::int64_t steps = std::int64_t{1} << 53;
  // A double holds every integer up to 2^53 exactly, so the division is exact: a draw of 2^52
  // gives 0.5.
  return static_cast<double>(random_.between(0, steps)) / static_cast<double>(steps);
}

Ledger RoadRecorder::load() const {
  auto bytes = store_.load ? store_.load() : std::nullopt;
  if (!bytes) return {};
  return Ledger::decode(*bytes).value_or(Ledger{});
}

// The caller must hold the main lock but not the queue lock, which is taken in here and is not
// re-entrant.
void RoadRecorder::change(const std::function<bool(Ledger&)>& fn) {
  // Queued funnel events go in first, with whatever change comes next; they are put back when the
  // store could not be written, so none is lost to a failed round trip.
  std::vector<std::pair<std::string, Time>> events;
  {
    std::lock_guard guard(queueLock_);
    // Swapping empties the queue in one short step, so queueFunnel can go on adding events while
    // the store is busy.
    events.swap(queued_);
  }
  auto apply = [&](Ledger& ledger) {
    for (const auto& [name, at] : events) ledger.addFunnel(name, at);
    // The function is called before the events are looked at, so its change is applied even when
    // queued events alone would force a write.
    return fn(ledger) || !events.empty();
  };
  bool written = false;
  if (store_.modify) {
    // The ledger is decoded from the value the store passes in, not from an earlier load, so a
    // change made by the other process in between is built upon rather than overwritten.
    store_.modify([&](const std::optional<Bytes>& current) -> std::optional<Bytes> {
      Ledger ledger = current ? Ledger::decode(*current).value_or(Ledger{}) : Ledger{};
      if (!apply(ledger)) return std::nullopt;
      auto bytes = ledger.encode();
      written = bytes.has_value();
      return bytes;
    });
  } else {
    Ledger ledger = load();
    if (apply(ledger)) {
      if (auto bytes = ledger.encode(); bytes && store_.save) {
        store_.save(*bytes);
        written = true;
      }
    }
  }
  if (!written && !events.empty()) {
    std::lock_guard guard(queueLock_);
    // Unwritten events return to the front, ahead of those queued meanwhile: A and B put back
    // before C give A, B, C.
    queued_.insert(queued_.begin(), events.begin(), events.end());
  }
}

Ledger RoadRecorder::ledger() const {
  std::lock_guard guard(lock_);
  Ledger ledger = load();
  // Queued events are added to the returned copy only; they stay in the queue for the next change
  // to write.
  std::lock_guard queue(queueLock_);
  for (const auto& [name, at] : queued_) ledger.addFunnel(name, at);
  return ledger;
}

void RoadRecorder::ok(RoadReport::Road road, double seconds, Time now) {
  const std::string net = netWord();
  std::lock_guard guard(lock_);
  const bool tunnel = RoadReport::isTunnel(road);
  // The successful attempt counts as well: after two failures the bucket is chosen for 3. Widening
  // before the addition keeps it from overflowing an int.
  const std::string_view tries = RoadReport::triesBucket(std::int64_t{walkFails_} + 1);
  change([&](Ledger& ledger) {
    ledger.add(road, true, "", seconds, net, "", now, draw());
    if (tunnel) ledger.addTries(tries, net, "", now, draw());
    return true;
  });
  // Reset only after the tries record has been made from the old count; roads that are not tunnels
  // leave the walk's count alone.
  if (tunnel) walkFails_ = 0;
}

void RoadRecorder::fail(RoadReport::Road road, std::string_view err, Time now) {
  if (err == RoadReport::closedByUs) return;
  const std::string net = netWord();
  std::lock_guard guard(lock_);
  change([&](Ledger& ledger) {
    ledger.add(road, false, err, std::nullopt, net, "", now, draw());
    return true;
  });
  if (RoadReport::isTunnel(road)) ++walkFails_;
}

void RoadRecorder::funnel(std::string_view name, Time now) {
  std::lock_guard guard(lock_);
  change([&](Ledger& ledger) {
    ledger.addFunnel(name, now);
    return true;
  });
}

void RoadRecorder::queueFunnel(std::string_view name, Time now) {
  std::lock_guard guard(queueLock_);
  queued_.emplace_back(std::string(name), now);
}

void RoadRecorder::flushFunnel() {
  std::lock_guard guard(lock_);
  {
    // The queue lock is dropped before the change, which takes it again. The main lock is held
    // throughout, so no other change can drain the queue in between.
    std::lock_guard queue(queueLock_);
    if (queued_.empty()) return;
  }
  // The function reports no change of its own; the queued events are what cause the write.
  change([](Ledger&) { return false; });
}

void RoadRecorder::reach(std::string_view loc, std::string_view direct, std::string_view final,
                         std::optional<std::int64_t> port, const std::optional<std::string>& cc, Time now) {
  const std::string net = netWord();
  std::lock_guard guard(lock_);
  change([&](Ledger& ledger) {
    ledger.addReach(loc, direct, final, port, net, cc.value_or(""), now, draw());
    return true;
  });
}

void RoadRecorder::health(RoadReport::Road road, const std::optional<std::string>& via, std::string_view speed,
                          std::string_view rtt, const std::optional<std::string>& cc, Time now) {
  const std::string net = netWord();
  std::lock_guard guard(lock_);
  change([&](Ledger& ledger) {
    ledger.addHealth(road, via, speed, rtt, net, cc.value_or(""), now, draw());
    return true;
  });
}

void RoadRecorder::setRaceGroup(std::optional<std::int64_t> group) {
  std::lock_guard guard(lock_);
  change([&](Ledger& ledger) {
    ledger.raceGroup = group;
    return true;
  });
}

void RoadRecorder::startWalk() {
  std::lock_guard guard(lock_);
  walkFails_ = 0;
}

int RoadRecorder::walkFails() const {
  std::lock_guard guard(lock_);
  return walkFails_;
}

std::optional<RoadRecorder::Batch> RoadRecorder::takeReport(Time now) {
  std::lock_guard guard(lock_);
  std::optional<Batch> batch;
  change([&](Ledger& ledger) {
    ledger.prune(now);
    // Pruning comes first, so due is judged on what is left. When it is not due, the pruning by
    // itself causes no write and is repeated next time.
    if (!ledger.due(now)) return false;
    // The attempt is recorded in the same change that copies the batch, so the next send time
    // moves ahead whether or not this report is later confirmed.
    ledger.attempted(now, draw());
    batch = Batch{first(ledger.entries, RoadReport::maxPerCall),       first(ledger.reach, RoadReport::maxReachPerCall),
                  first(ledger.funnel, RoadReport::maxFunnelPerCall),  first(ledger.health, RoadReport::maxHealthPerCall),
                  first(ledger.tries, RoadReport::maxTriesPerCall),    ledger.raceGroup};
    return true;
  });
  return batch;
}

std::optional<std::vector<RoadReport::Entry>> RoadRecorder::takeBatch(Time now) {
  auto batch = takeReport(now);
  if (!batch) return std::nullopt;
  // The other four lists are dropped here but remain in the ledger, because the matching overload
  // of sent removes road entries alone.
  return std::move(batch->roads);
}

void RoadRecorder::sent(const Batch& batch) {
  std::lock_guard guard(lock_);
  // Removal works on a freshly loaded ledger and names just the records of the batch, so those
  // left out by the per-call limits wait for a later report.
  change([&](Ledger& ledger) {
    ledger.remove(batch.roads);
    ledger.remove(batch.reach);
    ledger.remove(batch.funnel);
    ledger.remove(batch.health);
    ledger.remove(batch.tries);
    return true;
  });
}

void RoadRecorder::sent(const std::vector<RoadReport::Entry>& entries) {
  std::lock_guard guard(lock_);
  change([&](Ledger& ledger) {
    ledger.remove(entries);
    return true;
  });
}

}  // namespace wren
