#pragma once
// What the road walk learns of roads on each network, kept in memory for the process: the relay
// that worked, relays and edges not to try for a while, and when the API host last stalled. A plain
// value: the client keeps one, planning and the walk read and change it on the client's strand, and
// tests build their own.

#include "core/api/ApiRoad.h"
#include "platform/async/Clock.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace wren {

struct ApiRoadMemory {
  using WallTime = Clock::WallTime;

  /// How long a relay that timed out is not tried on its network.
  static constexpr std::chrono::seconds relaySkipFor{600};
  /// How long an edge that failed is not tried on its network.
  static constexpr std::chrono::seconds edgeSkipFor{1800};
  /// How long the API host counts as stalled after a base road timed out.
  static constexpr std::chrono::seconds stallFor{1800};

  /// Network key → "host:port" of the relay that last answered there.
  std::map<std::string, std::string> relayWorked;
  /// Network key "|" "host:port" → the end of the relay's skip.
  std::map<std::string, WallTime> relaySkips;
  /// Network key "|" host → the end of the edge's skip.
  std::map<std::string, WallTime> edgeSkips;
  /// When a base road last timed out (on any network).
  std::optional<WallTime> stalledAt;

  /// "host:port" of a relay road, the form the relay memory keeps.
  static std::string relayId(const ApiRoad& relay);

  bool relaySkipped(const std::string& net, const ApiRoad& relay, WallTime now) const;
  /// The relay skips of one network, keyed "host:port".
  std::map<std::string, WallTime> relaySkipsOn(const std::string& net) const;
  bool edgeSkipped(const std::string& net, const std::string& host, WallTime now) const;
  /// The API host stalled less than `stallFor` ago.
  bool stalledRecently(WallTime now) const;

  /// A relay answered on `net`: it is the one that works there, and its skip is lifted.
  void relayAnswered(const std::string& net, const ApiRoad& relay);
  /// A relay timed out on `net`: skipped for `relaySkipFor`, and no longer the one that works there.
  void relayTimedOut(const std::string& net, const ApiRoad& relay, WallTime now);
  /// An edge outcome on `net` in the edge memory's words: "ok" lifts the skip, "http_429" (busy)
  /// changes nothing, any other word skips the edge for `edgeSkipFor`.
  void edgeOutcome(const std::string& net, const std::string& host, std::string_view word, WallTime now);
};

}  // namespace wren
