/*
 * Edits and filters a two-level map kept in one keychain item, from the key of network and host to
 * road names with their times. Reads leave stale entries out of the result without changing the
 * item; note is what purges them, and only under its own key.
 */
#include "core/tunnel/StallMemory.h"

#include "core/tunnel/KeychainRecord_p.h"
#include "core/tunnel/RoadMemory.h"
#include "core/tunnel/WalkOrder.h"

namespace wren::StallMemory {
namespace {

using Roads = std::map<std::string, double>;
using Item = std::map<std::string, Roads>;
constexpr auto itemKey = Keychain::Key::stalledRoads;

// A road noted at 1000 is live at 2799 but not at 2800. A time later than now, as after the clock
// was set back, does not count either.
bool isLive(double t, double now) {
  return now - t < WalkOrder::stallTTL && t <= now;
}

}  // namespace

std::set<std::string> live(const Roads& roads, Time now) {
  const double n = RoadMemory::unixSeconds(now);
  std::set<std::string> out;
  for (const auto& [road, t] : roads) {
    if (isLive(t, n)) out.insert(road);
  }
  return out;
}

std::set<std::string> stalled(std::string_view network, std::string_view host, const Keychain& keychain,
                              Time now) {
  auto item = keychainrecord::load<Item>(keychain, itemKey).value_or(Item{});
  auto it = item.find(RoadMemory::key(network, host));
  return it == item.end() ? std::set<std::string>{} : live(it->second, now);
}

void note(std::string_view road, std::string_view network, std::string_view host, Keychain& keychain,
          Time now) {
  const double n = RoadMemory::unixSeconds(now);
  keychainrecord::modify<Item>(keychain, itemKey, [&](Item& item) {
    Roads& roads = item[RoadMemory::key(network, host)];
    std::erase_if(roads, [&](const auto& entry) { return !isLive(entry.second, n); });
    roads[std::string(road)] = n;
    return true;
  });
}

void clear(std::string_view road, std::string_view network, std::string_view host, Keychain& keychain) {
  keychainrecord::modify<Item>(keychain, itemKey, [&](Item& item) {
    auto it = item.find(RoadMemory::key(network, host));
    // Returning false leaves the item unwritten, both for an unknown key and for a road not noted
    // under it.
    if (it == item.end() || it->second.erase(std::string(road)) == 0) return false;
    if (it->second.empty()) item.erase(it);
    return true;
  });
}

}  // namespace wren::StallMemory
