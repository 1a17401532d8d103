/*
 * Keeps, per network, which relays and edges to pass over and which relay last answered there.
 * Outcomes of attempts write the maps and planning reads them, with the current time handed in by
 * the caller. A skip is stored as its end time, so it needs no clean-up: once the end has passed
 * the entry stops counting, and a later outcome overwrites or erases it.
 */
#include "core/api/ApiRoadMemory.h"

namespace wren {

std::string ApiRoadMemory::relayId(const ApiRoad& relay) { return relay.host + ":" + std::to_string(relay.port); }

bool ApiRoadMemory::relaySkipped(const std::string& net, const ApiRoad& relay, WallTime now) const {
  auto it = relaySkips.find(net + "|" + relayId(relay));
  return it != relaySkips.end() && it->second > now;
}

std::map<std::string, ApiRoadMemory::WallTime> ApiRoadMemory::relaySkipsOn(const std::string& net) const {
  std::map<std::string, WallTime> out;
  // The bar is part of the prefix, so asking for network "a" does not pick up the keys of "ab".
  const auto prefix = net + "|";
  for (const auto& [key, until] : relaySkips) {
    if (key.starts_with(prefix)) out[key.substr(prefix.size())] = until;
  }
  return out;
}

bool ApiRoadMemory::edgeSkipped(const std::string& net, const std::string& host, WallTime now) const {
  auto it = edgeSkips.find(net + "|" + host);
  return it != edgeSkips.end() && it->second > now;
}

bool ApiRoadMemory::stalledRecently(WallTime now) const {
  if (!stalledAt) return false;
  auto age = now - *stalledAt;
  // A negative age, as after the wall clock was set back, does not count as a stall.
  return age >= Clock::Duration::zero() && age < stallFor;
}

void ApiRoadMemory::relayAnswered(const std::string& net, const ApiRoad& relay) {
  const auto id = relayId(relay);
  relayWorked[net] = id;
  relaySkips.erase(net + "|" + id);
}

void ApiRoadMemory::relayTimedOut(const std::string& net, const ApiRoad& relay, WallTime now) {
  const auto id = relayId(relay);
  relaySkips[net + "|" + id] = now + relaySkipFor;
  // Another relay that has answered here since keeps its place.
  if (auto it = relayWorked.find(net); it != relayWorked.end() && it->second == id) relayWorked.erase(it);
}

void ApiRoadMemory::edgeOutcome(const std::string& net, const std::string& host, std::string_view word, WallTime now) {
  if (word == "http_429") return;
  const auto key = net + "|" + host;
  if (word == "ok") {
    edgeSkips.erase(key);
  } else {
    edgeSkips[key] = now + edgeSkipFor;
  }
}

}  // namespace wren
