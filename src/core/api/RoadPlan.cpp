/*
 * Turns the gathered roads and the memory of this network into one walking order. A service order,
 * when given, is completed first and its groups are then laid out kind by kind; without one the
 * order follows from what worked here and whether the API host stalls. Roads are matched by key,
 * so the same host and port reached from a signed list is not planned again. The warm road is
 * moved last of all, so it overrides both ways.
 */
#include "core/api/RoadPlan.h"

#include <algorithm>
#include <set>

namespace wren {

namespace {

const std::vector<std::string> builtInOrder{"cf", "relay", "edge", "list"};

}  // namespace

std::optional<std::vector<std::string>> RoadPlan::orderedKinds(const std::optional<std::vector<std::string>>& order,
                                                              bool edgeWorkedHere, bool relayWorkedHere) {
  if (!order || order->empty()) return std::nullopt;
  // The service's order {"relay"} becomes relay, cf, edge, list; if an edge worked here it ends as
  // edge, relay, cf, list. Names that are not built in stay in the result, and order() passes over
  // them.
  auto kinds = *order;
  for (const auto& kind : builtInOrder) {
    if (std::find(order->begin(), order->end(), kind) == order->end()) kinds.push_back(kind);
  }
  auto toFront = [&](std::string_view kind) {
    auto it = std::find(kinds.begin(), kinds.end(), kind);
    // Rotating moves the one kind to the front and leaves the others in their relative order.
    if (it != kinds.end()) std::rotate(kinds.begin(), it, it + 1);
  };
  if (edgeWorkedHere) {
    toFront("edge");
  } else if (relayWorkedHere) {
    toFront("relay");
  }
  return kinds;
}

std::vector<ApiRoad> RoadPlan::order() const {
  auto skipped = [&](const ApiRoad& road) {
    return road.kind == ApiRoad::Kind::relay &&
           std::find(skippedRelays.begin(), skippedRelays.end(), road.key()) != skippedRelays.end();
  };
  std::vector<ApiRoad> plan;
  std::set<std::string> seen;
  if (auto kinds = orderedKinds(serviceOrder, edgeWorkedHere, relayWorkedHere)) {
    for (const auto& kind : *kinds) {
      const std::vector<ApiRoad>* group = kind == "cf"      ? &bases
                                          : kind == "relay" ? &relays
                                          : kind == "edge"  ? &edges
                                          : kind == "list"  ? &listed
                                                            : nullptr;
      if (!group) continue;
      for (const auto& road : *group) {
        // The skip test covers the listed group alone; relays of the client's own group are
        // planned as they were handed in.
        if (group == &listed && skipped(road)) continue;
        if (seen.insert(road.key()).second) plan.push_back(road);
      }
    }
  } else {
    std::vector<ApiRoad> middle;
    const bool edgesFirst = edgeWorkedHere && !relayWorkedHere;
    const auto& firstMiddle = edgesFirst ? edges : relays;
    const auto& secondMiddle = edgesFirst ? relays : edges;
    middle.insert(middle.end(), firstMiddle.begin(), firstMiddle.end());
    middle.insert(middle.end(), secondMiddle.begin(), secondMiddle.end());
    if (stalled) {
      plan = std::move(middle);
      plan.insert(plan.end(), bases.begin(), bases.end());
    } else {
      plan = bases;
      plan.insert(plan.end(), middle.begin(), middle.end());
    }
    for (const auto& road : plan) seen.insert(road.key());
    for (const auto& road : listed) {
      if (seen.contains(road.key()) || skipped(road)) continue;
      seen.insert(road.key());
      plan.push_back(road);
    }
  }
  if (warm) {
    auto it = std::find_if(plan.begin(), plan.end(), [&](const ApiRoad& r) { return r.key() == *warm; });
    // A warm key that is not in the plan changes nothing, so a remembered road cannot bring itself
    // back in.
    if (it != plan.end()) std::rotate(plan.begin(), it, it + 1);
  }
  return plan;
}

}  // namespace wren
