#pragma once
// The rules of the provider's walk over a plan's hops and its TCP door: the order of the steps, how
// long to wait on each, and the demotion of stalled roads. Pure functions.

#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/tunnel/TunnelPlan.h"

namespace wren::WalkOrder {

/// One step of the walk: a hop of the plan, or the TCP door.
struct Door {
  friend bool operator==(const Door&, const Door&) = default;
};
using Step = std::variant<TunnelPlan::Hop, Door>;

/// The road name under which the door is noted as stalled.
inline constexpr std::string_view doorRoad = "door";
/// How long a noted stall counts, in seconds.
inline constexpr double stallTTL = 1800;

/// The hops whose endpoint is not in `stalled`, then those whose endpoint is, each in their order.
std::vector<TunnelPlan::Hop> demote(std::vector<TunnelPlan::Hop> hops, const std::set<std::string>& stalled);

/// The walk: fresh hops (with `raceSilent`, fresh relays, the door, then fresh direct hops; else
/// fresh hops then the door), then stalled hops and a stalled door. The door appears only with
/// `hasDoor`, at most once.
std::vector<Step> steps(const std::vector<TunnelPlan::Hop>& hops, bool raceSilent, bool hasDoor,
                        const std::set<std::string>& stalled);

/// Seconds to wait on a hop: 6 for the last, 2 for the winner or (with `raceSilent`) a relay, else 3.
double patience(const TunnelPlan::Hop& hop, bool isWinner, bool last, bool raceSilent);

}  // namespace wren::WalkOrder
