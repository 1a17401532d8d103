#pragma once
// The plan of one request's roads: the client gathers the roads of each kind (the base URL on its
// ports, the relays, at most two edges, the roads of a signed endpoint list) and what it remembers
// of this network, and `order` puts them in the order the walk tries them. Pure: no I/O, any thread.

#include "core/api/ApiRoad.h"

#include <optional>
#include <string>
#include <vector>

namespace wren {

struct RoadPlan {
  std::vector<ApiRoad> bases;
  std::vector<ApiRoad> relays;
  std::vector<ApiRoad> edges;
  /// Roads of a signed endpoint list.
  std::vector<ApiRoad> listed;
  /// The service's road-kind order ("cf", "relay", "edge", "list"), when it gave one.
  std::optional<std::vector<std::string>> serviceOrder;
  /// What worked on this network: an edge, a relay.
  bool edgeWorkedHere = false;
  bool relayWorkedHere = false;
  /// The API host stalled lately on this network.
  bool stalled = false;
  /// Keys of relays skipped on this network now.
  std::vector<std::string> skippedRelays;
  /// The key of the warm road, when one is known.
  std::optional<std::string> warm;

  /// The roads in walking order, each once. With the service's order: its kinds (the missing ones
  /// after them in the built-in order "cf", "relay", "edge", "list"; an edge or relay that worked
  /// here brought to the front). Without one: the bases, then the relays and edges (edges first
  /// when an edge worked here and no relay did), with the bases last while the API host stalls;
  /// then the listed roads not already planned. Skipped relays of the list are left out. The warm
  /// road, when planned, goes first.
  std::vector<ApiRoad> order() const;

  /// The service's kind order completed and re-ordered by what worked here; nothing without one.
  static std::optional<std::vector<std::string>> orderedKinds(const std::optional<std::vector<std::string>>& order,
                                                              bool edgeWorkedHere, bool relayWorkedHere);
};

}  // namespace wren
