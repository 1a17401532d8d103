/*
 * Keeps failure times and counts in one keychain item and derives from them whether a back-off
 * still holds. `note` writes a time and a count under the server's key and the network's key;
 * `failedLately` and `retryDue` read both through `saysFailed`. The count picks the length of the
 * back-off in `wait`, and the time tells how much of it has passed.
 */
#include "core/tunnel/AltFailMemory.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "core/tunnel/KeychainRecord_p.h"
#include "core/tunnel/RoadMemory.h"

namespace wren::AltFailMemory {
namespace {

using Item = std::map<std::string, double>;
constexpr auto itemKey = Keychain::Key::altFailed;
constexpr std::string_view countSuffix = "#n";

std::optional<double> get(const Item& item, const std::string& key) {
  auto it = item.find(key);
  if (it == item.end()) return std::nullopt;
  return it->second;
}

// The whole-number part of the stored count, or 1 when there is none. A count too large for an
// integer (only a damaged item holds one) counts as many.
std::int64_t inARow(const Item& item, const std::string& key) {
  auto n = get(item, key + std::string(countSuffix));
  if (!n) return 1;
  double whole = std::trunc(*n);
  // NaN and infinities fail this range test as well, so the cast below stays defined; a huge
  // positive count gives 3, the longest back-off, and the rest give 1.
  if (!(whole > -1e15 && whole < 1e15)) return whole > 0 ? 3 : 1;
  return static_cast<std::int64_t>(whole);
}

bool saysFailed(const Item& item, const std::string& key, double now) {
  auto t = get(item, key);
  if (!t) return false;
  double age = now - *t;
  // After two failures in a row, an age of 3599 seconds still holds and 3600 no longer does.
  return age >= 0 && age < wait(inARow(item, key));
}

std::string networkKey(std::string_view network) {
  return RoadMemory::key(network, "*");
}

}  // namespace

double wait(std::int64_t failuresInARow) {
  if (failuresInARow < 2) return 600;
  if (failuresInARow == 2) return 3600;
  return 21600;
}

bool failedLately(std::string_view network, std::string_view host, const Keychain& keychain,
                  std::chrono::system_clock::time_point now) {
  auto item = keychainrecord::load<Item>(keychain, itemKey).value_or(Item{});
  const double n = RoadMemory::unixSeconds(now);
  return saysFailed(item, RoadMemory::key(network, host), n) || saysFailed(item, networkKey(network), n);
}

bool retryDue(std::string_view network, std::string_view host, const Keychain& keychain,
              std::chrono::system_clock::time_point now) {
  auto item = keychainrecord::load<Item>(keychain, itemKey).value_or(Item{});
  const double n = RoadMemory::unixSeconds(now);
  const std::string k = RoadMemory::key(network, host);
  auto t = get(item, k);
  // Only the server's own entry makes a retry due; a network-wide failure alone can't, though it
  // can still hold one back below.
  if (!t || *t > n) return false;
  return !(saysFailed(item, k, n) || saysFailed(item, networkKey(network), n));
}

void note(bool failed, std::string_view network, std::string_view host, Keychain& keychain,
          std::chrono::system_clock::time_point now) {
  const double n = RoadMemory::unixSeconds(now);
  keychainrecord::modify<Item>(keychain, itemKey, [&](Item& item) {
    // Failures at two different servers within a day raise the network's count to 2, so every
    // server on that network then waits an hour.
    for (const std::string& key : {RoadMemory::key(network, host), networkKey(network)}) {
      const std::string countKey = key + std::string(countSuffix);
      if (failed) {
        auto t = get(item, key);
        bool recent = t && n - *t >= 0 && n - *t < retention;
        // A stored count of 0 or less is raised to 1 first, so a repeated failure gives at least
        // 2.
        item[countKey] = recent ? static_cast<double>(std::max<std::int64_t>(inARow(item, key), 1) + 1) : 1.0;
        item[key] = n;
      } else {
        item.erase(key);
        item.erase(countKey);
      }
    }
    std::set<std::string> live;
    for (const auto& [key, t] : item) {
      if (!key.ends_with(countSuffix) && n - t < retention) live.insert(key);
    }
    std::erase_if(item, [&](const auto& entry) {
      // A count lives and dies with its time entry: the suffix is cut off and the bare key looked
      // up.
      const std::string& key = entry.first;
      return !live.contains(key.ends_with(countSuffix) ? key.substr(0, key.size() - countSuffix.size())
                                                       : key);
    });
    return true;
  });
}

}  // namespace wren::AltFailMemory
