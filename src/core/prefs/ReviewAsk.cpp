/*
 * Keeps a running count in the settings store and decides, from a count and two times handed in by
 * the caller, whether a request is due.
 */
#include "core/prefs/ReviewAsk.h"

#include <cmath>
#include <limits>

#include "platform/settings/SettingsStore.h"

namespace wren {

std::int64_t ReviewAsk::goodConnections(const SettingsStore& store) {
  auto value = store.get(goodConnectionsKey);
  if (!value) return 0;
  if (auto* i = std::get_if<std::int64_t>(&*value)) return *i;
  if (auto* d = std::get_if<double>(&*value)) {
    constexpr double lo = static_cast<double>(std::numeric_limits<std::int64_t>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<std::int64_t>::max());
    // The largest 64-bit integer rounds up to 2^63 as a double, so a value equal to hi is already
    // out of range, while lo is exact and allowed; casting an out-of-range double would be
    // undefined.
    if (!std::isfinite(*d) || *d < lo || *d >= hi) return 0;
    return static_cast<std::int64_t>(*d);
  }
  if (auto* b = std::get_if<bool>(&*value)) return *b ? 1 : 0;
  return 0;
}

void ReviewAsk::onGoodConnection(SettingsStore& store, Clock::time_point) {
  std::int64_t count = goodConnections(store);
  if (count < std::numeric_limits<std::int64_t>::max()) ++count;
  store.set(goodConnectionsKey, count);
}

bool ReviewAsk::shouldAsk(std::int64_t goodConnections, std::optional<Clock::time_point> lastAsked,
                          Clock::time_point now) {
  if (goodConnections < 2) return false;
  if (!lastAsked) return true;
  return now - *lastAsked >= cooldown;
}

}  // namespace wren
