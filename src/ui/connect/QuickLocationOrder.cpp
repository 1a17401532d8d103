/*
 * Builds the short list in three steps: `rank` splits and sorts the items, `update` may freeze the
 * ids of that ranking, and `rows` merges the frozen ids with the fresh ranking. Call `update`
 * before `rows` with the same selection, because `rows` uses the frozen order only if it was taken
 * for that selection.
 */
#include "ui/connect/QuickLocationOrder.h"

#include <algorithm>
#include <set>

namespace wren::ui {

QuickLocationOrder::Ranked QuickLocationOrder::rank(
    const std::vector<Item>& items, const std::function<std::optional<std::int64_t>(const std::string&)>& latency) {
  Ranked out;
  std::vector<std::pair<std::int64_t, Item>> keyed;
  for (const auto& item : items) {
    // Checked before `selected`, so a selected item that is down is left out too.
    if (item.down) continue;
    if (item.selected) {
      out.chosen.push_back(item);
      continue;
    }
    const auto ms = latency(item.id);
    keyed.emplace_back(ms ? *ms : noLatency, item);
  }
  // Latencies of 40, none and 25 come out as 25, 40, none, and `allRanked` turns false below;
  // equal latencies keep their input order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [key, item] : keyed) {
    if (key == noLatency) out.allRanked = false;
    out.rest.push_back(std::move(item));
  }
  return out;
}

void QuickLocationOrder::update(const std::optional<std::string>& selectedId, const Ranked& ranked) {
  if (orderFor_ != selectedId) {
    order_.reset();
    orderFor_ = selectedId;
  }
  if (!order_ && ranked.allRanked) {
    std::vector<std::string> ids;
    // Keep ids alone: `rows` takes the items from the current ranking, so their data stays fresh.
    for (const auto& item : ranked.rest) ids.push_back(item.id);
    order_ = std::move(ids);
  }
}

void QuickLocationOrder::release() {
  order_.reset();
  orderFor_.reset();
}

std::vector<QuickLocationOrder::Item> QuickLocationOrder::rows(const std::optional<std::string>& selectedId,
                                                               const Ranked& ranked) const {
  std::vector<Item> out = ranked.chosen;
  if (orderFor_ == selectedId && order_) {
    std::set<std::string> placed;
    for (const auto& id : *order_) {
      auto it = std::find_if(ranked.rest.begin(), ranked.rest.end(), [&](const Item& i) { return i.id == id; });
      // Frozen b, a, c with b now down and d new gives a, c, d; `placed` also stops a repeated id
      // from showing twice.
      if (it != ranked.rest.end() && placed.insert(id).second) out.push_back(*it);
    }
    for (const auto& item : ranked.rest) {
      if (!placed.count(item.id)) out.push_back(item);
    }
  } else {
    out.insert(out.end(), ranked.rest.begin(), ranked.rest.end());
  }
  if (out.size() > maxRows) out.resize(maxRows);
  return out;
}

}  // namespace wren::ui
