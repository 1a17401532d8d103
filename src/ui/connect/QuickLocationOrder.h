#pragma once
// The dashboard's short list of locations: the selected one first, then the other reachable ones by
// latency, at most four rows. Once every candidate has a latency the order is frozen for the current
// selection, so later measurements do not make the rows jump; a new selection releases it, and
// locations that arrive later are appended after the frozen ones.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/locations/WideLocations.h"

namespace wren::ui {

class QuickLocationOrder {
 public:
  using Item = WideLocations::Item;
  static constexpr std::size_t maxRows = 4;
  /// The sort key of an item without a latency.
  static constexpr std::int64_t noLatency = INT64_MAX;

  struct Ranked {
    /// The reachable items that are not selected, by latency (stable; those without one last).
    std::vector<Item> rest;
    /// The reachable selected items.
    std::vector<Item> chosen;
    /// Every item of `rest` has a latency (true for none).
    bool allRanked = true;
  };

  /// `latency`: an item's milliseconds, or none. Pure.
  static Ranked rank(const std::vector<Item>& items,
                     const std::function<std::optional<std::int64_t>(const std::string&)>& latency);

  /// Takes the ranking of a redraw for the current selection: a changed selection releases the
  /// frozen order; then a complete ranking is frozen unless an order is held already.
  void update(const std::optional<std::string>& selectedId, const Ranked& ranked);
  /// Forgets the order (the list left the screen).
  void release();

  /// The rows for `ranked`, at most `maxRows`: the chosen items, then `rest` in the frozen order
  /// (when it was taken for `selectedId`), newcomers after it in their ranking.
  std::vector<Item> rows(const std::optional<std::string>& selectedId, const Ranked& ranked) const;

  const std::optional<std::vector<std::string>>& frozen() const { return order_; }

 private:
  std::optional<std::vector<std::string>> order_;
  std::optional<std::string> orderFor_;
};

}  // namespace wren::ui
