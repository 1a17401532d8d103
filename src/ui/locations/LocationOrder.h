#pragma once
// The order and the grouping both location lists keep, the desktop page's cards (`LocationCards`) and
// the narrow list's rows (`NarrowLocations`): one entry per location in the source's order (the
// fleet's servers while signed in with a loaded fleet, else the service's public locations), the
// selected ones moved to the front, and the grouping by region (the named regions in their order,
// then the locations of no named region). Pure functions of the model's published state.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/geo/Region.h"
#include "core/probe/LatencySignal.h"

namespace wren {
class AppModel;
}

namespace wren::ui {

struct LocationOrder {
  struct Entry {
    /// The server's id; for a public location its country, "/" and its name.
    std::string id;
    /// As the record stores it: a two-letter code for a server, the country's name for a public
    /// location.
    std::string country;
    std::string flag;
    /// The server's or public location's own name.
    std::string city;
    bool online = false;
    std::optional<std::string> reason;
    bool selected = false;
    /// A fresh measurement only.
    std::optional<std::int64_t> latency;
    bool mayFail = false;
    LatencySignal::State signal = LatencySignal::State::none();
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  /// Every location, in the source's order. Main executor.
  static std::vector<Entry> all(const AppModel& model);

  /// The selected rows moved to the front; otherwise the order stays.
  template <class Row>
  static void selectedFirst(std::vector<Row>& rows) {
    std::stable_partition(rows.begin(), rows.end(), [](const Row& row) { return row.selected; });
  }

  /// The named regions (`other` left out), in their order, that hold at least one row.
  template <class Row, class RegionOf>
  static std::vector<Region::Value> present(std::span<const Row> rows, RegionOf regionOf) {
    bool has[Region::allCases.size()] = {};
    for (const Row& row : rows) has[regionOf(row)] = true;
    std::vector<Region::Value> out;
    for (auto region : Region::allCases)
      if (region != Region::other && has[region]) out.push_back(region);
    return out;
  }

  /// `rows` by region: one group for each of `regions`, in that order, then one for the rows of no
  /// named region (`other`); each group keeps the rows' order, and an empty group stays in its place.
  /// A row of a named region not in `regions` is in no group.
  template <class Row, class RegionOf>
  static std::vector<std::vector<Row>> byRegion(std::span<const Row> rows, std::span<const Region::Value> regions,
                                                RegionOf regionOf) {
    std::vector<std::vector<Row>> out(regions.size() + 1);
    for (const Row& row : rows) {
      const Region::Value region = regionOf(row);
      if (auto at = std::find(regions.begin(), regions.end(), region); at != regions.end())
        out[static_cast<std::size_t>(at - regions.begin())].push_back(row);
      if (region == Region::other) out.back().push_back(row);
    }
    return out;
  }
};

}  // namespace wren::ui
