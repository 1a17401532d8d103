/*
 * Reduces what is known about each server to one comparable number, then scans the list once for
 * the smallest, calling both callbacks once per index.
 */
#include "core/probe/LatencyRank.h"

#include <limits>

#include "platform/numeric/Saturating.h"

namespace wren::LatencyRank {

std::int64_t rankMs(const std::string& id, const LatencyMap& latency, const StaleSet& stale,
                    std::optional<std::int64_t> estimate) {
  auto it = latency.find(id);
  const bool isStale = stale.contains(id);
  if (it != latency.end() && !isStale) return it->second;
  // The estimate wins even over a lower stale value: stale 50 with estimate 90 ranks 90, and
  // without an estimate 1000050.
  if (estimate) return *estimate;
  if (it != latency.end()) return saturating::add(it->second, staleRank);
  return std::numeric_limits<std::int64_t>::max();
}

std::optional<std::size_t> fastestIndex(
    std::size_t count, const std::function<std::string(std::size_t)>& id, const LatencyMap& latency,
    const StaleSet& stale, const std::function<std::optional<std::int64_t>(std::size_t)>& estimate) {
  std::optional<std::size_t> best;
  std::int64_t bestRank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t r = rankMs(id(i), latency, stale, estimate(i));
    // Testing for an empty best lets the first item stand even at the largest rank, so a non-empty
    // list always has an answer.
    if (!best || r < bestRank) {
      best = i;
      bestRank = r;
    }
  }
  return best;
}

}  // namespace wren::LatencyRank
