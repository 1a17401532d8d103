/*
 * Sorts a plan's hops into the order they are tried and sets the wait for each, keeping no state
 * between calls. A road named in `stalled` moves to the back but is not dropped, so a plan whose
 * roads have all stalled is still walked.
 */
#include "core/tunnel/WalkOrder.h"

namespace wren::WalkOrder {

using Hop = TunnelPlan::Hop;

std::vector<Hop> demote(std::vector<Hop> hops, const std::set<std::string>& stalled) {
  if (stalled.empty()) return hops;
  std::vector<Hop> fresh, late;
  for (auto& h : hops) (stalled.contains(h.endpoint()) ? late : fresh).push_back(std::move(h));
  fresh.insert(fresh.end(), late.begin(), late.end());
  return fresh;
}

std::vector<Step> steps(const std::vector<Hop>& hops, bool raceSilent, bool hasDoor,
                        const std::set<std::string>& stalled) {
  std::vector<Hop> fresh, late;
  for (const auto& h : hops) (stalled.contains(h.endpoint()) ? late : fresh).push_back(h);
  const bool doorStalled = stalled.contains(std::string(doorRoad));
  std::vector<Step> out;
  if (!raceSilent) {
    out.assign(fresh.begin(), fresh.end());
    if (hasDoor && !doorStalled) out.emplace_back(Door{});
  } else {
    for (const auto& h : fresh)
      if (h.isRelay) out.emplace_back(h);
    if (hasDoor && !doorStalled) out.emplace_back(Door{});
    for (const auto& h : fresh)
      if (!h.isRelay) out.emplace_back(h);
  }
  out.insert(out.end(), late.begin(), late.end());
  // A stalled door goes behind even the stalled hops.
  if (hasDoor && doorStalled) out.emplace_back(Door{});
  return out;
}

double patience(const Hop& hop, bool isWinner, bool last, bool raceSilent) {
  // Tested first, so a winner that is also the last step gets 6 seconds, not 2.
  if (last) return 6;
  if (isWinner) return 2;
  if (hop.isRelay && raceSilent) return 2;
  return 3;
}

}  // namespace wren::WalkOrder
