#pragma once
// The counts waiting to be reported: a plain value with its merge, ageing, trimming and removal
// rules. The recorder (RoadRecorder) loads it, changes it and stores it back under its lock; here
// nothing locks, stores or draws random numbers: `now` and a random number in [0, 1] are handed in.
//
// The order of each list matters: a merge counts into the first record with the same key, trimming
// keeps the later records, and a report takes the first ones.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/telemetry/RoadReport.h"
#include "core/telemetry/RoadReportRecords.h"
#include "platform/bytes/Bytes.h"
#include "platform/json/Json.h"

namespace wren::RoadReport {

struct Ledger {
  std::vector<Entry> entries;
  std::vector<Reach> reach;
  std::vector<Funnel> funnel;
  std::vector<Health> health;
  std::vector<Tries> tries;
  /// Set through the recorder; reported as "rg".
  std::optional<std::int64_t> raceGroup;
  /// Unix seconds (with fraction) at which the next report is due.
  std::optional<double> nextSendAt;

  Ledger() = default;
  /// The five fields; `tries` empty and no race group.
  Ledger(std::vector<Entry> entries, std::vector<Reach> reach, std::vector<Funnel> funnel,
         std::vector<Health> health, std::optional<double> nextSendAt);
  bool operator==(const Ledger&) const = default;

  /// Counts one road outcome. A success carries err "" and the time word of `seconds`; a failure
  /// carries `err` when it is one of `errors()`, else "other", and t "". Then the first-send rule and
  /// `prune`.
  void add(Road road, bool ok, std::string_view err, std::optional<double> seconds, std::string_view net,
           std::string_view cc, Time now, double random);
  /// Counts how a connection to a location ended. Nothing is counted for a location text that is no
  /// location code or a direct or final word outside its list; `port` is kept only for the final
  /// "direct" and 1 to 65535.
  void addReach(std::string_view loc, std::string_view direct, std::string_view final,
                std::optional<std::int64_t> port, std::string_view net, std::string_view cc, Time now, double random);
  /// Counts a named event ("^[a-z_]{3,24}$"; other names are ignored). Sets no send time, prunes nothing.
  void addFunnel(std::string_view name, Time now);
  /// Counts the speed class of a tunnel road (other roads, and speed or rtt words outside their
  /// lists, are ignored). `via` is kept for the relay roads only, when 1 to 64 characters; an empty
  /// rtt or cc is stored as nothing.
  void addHealth(Road road, const std::optional<std::string>& via, std::string_view speed, std::string_view rtt,
                 std::string_view net, std::string_view cc, Time now, double random);
  /// Counts the attempts of a tunnel connection; `bucket` must be one of `triesBuckets`. An empty cc
  /// is stored as nothing.
  void addTries(std::string_view bucket, std::string_view net, std::string_view cc, Time now, double random);

  /// A report was taken now: the next one is due `sendEvery` + random × `jitterMax` seconds later.
  void attempted(Time now, double random);
  /// False when all five lists are empty; otherwise true without a send time, else when it has come.
  bool due(Time now) const;
  /// Drops records outside the hours [H - 48, H], then trims tries and health to their last 200,
  /// reach to the last 100 and entries to the last 200 after a stable sort by hour.
  void prune(Time now);

  /// Removes what the service accepted: each sent record's count leaves the first record with its
  /// key (none: skipped); a record whose count reaches 0 goes. Counts added since stay.
  void remove(const std::vector<Entry>& sent);
  void remove(const std::vector<Reach>& sent);
  void remove(const std::vector<Funnel>& sent);
  void remove(const std::vector<Health>& sent);
  void remove(const std::vector<Tries>& sent);

  /// The stored form, read member by member: a member that is missing, null, of the wrong type, or
  /// an array with any element that does not read, gets its default while the others are kept.
  /// Throws json::Error only when `v` is not an object.
  static Ledger read(const json::Value& v);
  void write(json::Ordered& out) const;
  /// The ledger stored in `bytes`; nothing when they are not JSON or not an object.
  static std::optional<Ledger> decode(ByteView bytes);
  /// The stored form as compact JSON; nothing when it cannot be written.
  std::optional<Bytes> encode() const;
};

}  // namespace wren::RoadReport
