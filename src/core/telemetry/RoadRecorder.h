#pragma once
// The thread-safe gate through which road outcomes reach the stored road-report ledger and through
// which report batches leave it. The API client owns one for its whole life; the tunnel provider,
// which shares this library, owns its own over the same keychain item.
//
// The recorder keeps no copy of the ledger: every operation loads it from the store, changes it and
// writes it back whole, under the recorder's lock (and, for a store with `modify`, under the
// store's inter-process lock as well). Its only state of its own is `walkFails`.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/telemetry/RoadReport.h"
#include "core/telemetry/RoadReportLedger.h"
#include "core/telemetry/RoadReportRecords.h"
#include "core/telemetry/RoadStore.h"

namespace wren {

class Random;

/// Every operation is synchronous, may be called from any thread, and neither throws nor reports
/// failure: a store that cannot be read gives the empty ledger, a write that fails is lost. Each one
/// blocks for a store round trip (over the keychain: its file lock, and a Secret Service call of up
/// to its bound), so an actor's strand or the UI thread calls it through `offload`.
class RoadRecorder {
 public:
  /// Names the current network kind ("wifi", "cell", "wired", "other"); called from any thread,
  /// outside the recorder's lock.
  using PathKind = std::function<std::string()>;
  using Time = RoadReport::Time;

  /// One report's share of the ledger.
  struct Batch {
    std::vector<RoadReport::Entry> roads;
    std::vector<RoadReport::Reach> reach;
    std::vector<RoadReport::Funnel> funnel;
    std::vector<RoadReport::Health> health;
    std::vector<RoadReport::Tries> tries;
    std::optional<std::int64_t> raceGroup;

    /// All five lists empty (the race group is not looked at).
    bool isEmpty() const;
    bool operator==(const Batch&) const = default;
  };

  /// `random` draws the send-time jitter (under the recorder's lock) and must outlive the recorder.
  RoadRecorder(RoadStore store, PathKind pathKind, Random& random);
  RoadRecorder(const RoadRecorder&) = delete;
  RoadRecorder& operator=(const RoadRecorder&) = delete;

  /// Replaces the network-kind function.
  void setPathKind(PathKind pathKind);

  /// The stored ledger; writes nothing.
  RoadReport::Ledger ledger() const;
  /// Counts a success that took `seconds`. On a tunnel road it also counts the walk's attempts
  /// (`walkFails` + 1) as a tries record and resets `walkFails`.
  void ok(RoadReport::Road road, double seconds, Time now);
  /// Counts a failure under `err` ("other" when it is no word of RoadReport::errors()). A failure
  /// under "closed_by_us" is not counted at all. On a tunnel road `walkFails` rises by one.
  void fail(RoadReport::Road road, std::string_view err, Time now);
  /// Counts a named event; names not matching "^[a-z_]{3,24}$" are ignored.
  void funnel(std::string_view name, Time now);
  /// The same without touching the store: the event waits in memory, in the order queued, until
  /// `flushFunnel` or any other operation that changes the ledger writes it; `ledger` and
  /// `takeReport` count it already. Returns at once, never blocks on the store.
  void queueFunnel(std::string_view name, Time now);
  /// Writes the queued events, if any (a store round trip, like `funnel`).
  void flushFunnel();
  /// Counts how a connection to a location ended (RoadReport::Ledger::addReach).
  void reach(std::string_view loc, std::string_view direct, std::string_view final,
             std::optional<std::int64_t> port, const std::optional<std::string>& cc, Time now);
  /// Counts a tunnel road's speed class (RoadReport::Ledger::addHealth).
  void health(RoadReport::Road road, const std::optional<std::string>& via, std::string_view speed,
              std::string_view rtt, const std::optional<std::string>& cc, Time now);
  /// Stores the race group (nothing clears it; any integer is kept).
  void setRaceGroup(std::optional<std::int64_t> group);
  /// A new connection walk begins: `walkFails` goes back to 0. The ledger is not touched.
  void startWalk();
  /// Failed tunnel-road attempts since the last tunnel success or `startWalk`.
  int walkFails() const;

  /// When the pruned ledger is due: moves its send time 3 to 3.5 hours ahead, stores it, and
  /// returns the first 60 entries, 30 reach, 40 funnel, 60 health and 60 tries records and the race
  /// group. The counts stay in the ledger until `sent`. Otherwise nothing, and nothing is written.
  std::optional<Batch> takeReport(Time now);
  /// The entries of `takeReport`.
  std::optional<std::vector<RoadReport::Entry>> takeBatch(Time now);
  /// The service accepted `batch`: its counts leave the ledger (counts added since stay).
  void sent(const Batch& batch);
  void sent(const std::vector<RoadReport::Entry>& entries);

 private:
  std::string netWord() const;
  double draw();
  // Loads, lets `fn` change the ledger, and writes it back when `fn` returns true. Lock held.
  void change(const std::function<bool(RoadReport::Ledger&)>& fn);
  RoadReport::Ledger load() const;

  RoadStore store_;
  Random& random_;
  mutable std::mutex pathKindLock_;
  PathKind pathKind_;
  mutable std::mutex lock_;
  int walkFails_ = 0;
  // Events of `queueFunnel` not yet written. Its own lock, never held across a store call, so
  // queueing does not wait for a writer.
  mutable std::mutex queueLock_;
  std::vector<std::pair<std::string, Time>> queued_;
};

}  // namespace wren
