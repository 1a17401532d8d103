#pragma once
// The fastest-location ranking: a fresh measurement beats the service's estimate, the estimate beats
// a stale measurement, and a stale measurement ranks `staleRank` behind its own value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wren::LatencyRank {

/// Server id to milliseconds, and the ids whose value is old. Owned by the caller.
using LatencyMap = std::map<std::string, std::int64_t>;
using StaleSet = std::set<std::string>;

/// Milliseconds ranking adds to a stale measurement.
inline constexpr std::int64_t staleRank = 1'000'000;

/// The ranking value of one server: its fresh measurement, else the estimate, else its stale
/// measurement plus `staleRank` (saturating at the largest value), else the largest value.
std::int64_t rankMs(const std::string& id, const LatencyMap& latency, const StaleSet& stale,
                    std::optional<std::int64_t> estimate);

/// The index of the item with the lowest ranking value (the earliest among equals); nothing for an
/// empty list.
std::optional<std::size_t> fastestIndex(
    std::size_t count, const std::function<std::string(std::size_t)>& id, const LatencyMap& latency,
    const StaleSet& stale, const std::function<std::optional<std::int64_t>(std::size_t)>& estimate);

/// The fastest item of `items`, or nothing for an empty list.
template <class T, class Id, class Estimate>
const T* fastest(const std::vector<T>& items, Id id, const LatencyMap& latency, const StaleSet& stale,
                 Estimate estimate) {
  auto i = fastestIndex(
      items.size(), [&](std::size_t k) { return std::string(id(items[k])); }, latency, stale,
      [&](std::size_t k) { return std::optional<std::int64_t>(estimate(items[k])); });
  return i ? &items[*i] : nullptr;
}

}  // namespace wren::LatencyRank
