/*
 * Holds what attempts have taught about relays and edges, separately for each network key. The
 * walk reports answers and time-outs here, and planning asks which roads are under a skip at a
 * given moment. Expired skips stay in the maps and are told apart by comparing their end with the
 * time passed in, so callers must not take a mere entry for a running skip.
 */
#include "core/api/RoadMemory.h"

namespace wren {

std::string RoadMemory::relayId(const ApiRoad& relay) { return relay.host + ":" + std::to_string(relay.port); }

bool RoadMemory::relaySkipped(const std::string& net, const ApiRoad& relay, WallTime now) const {
  auto it = relaySkips.find(net + "|" + relayId(relay));
  return it != relaySkips.end() && it->second > now;
}

std::map<std::string, RoadMemory::WallTime> RoadMemory::relaySkipsOn(const std::string& net) const {
  std::map<std::string, WallTime> out;
  const auto prefix = net + "|";
  for (const auto& [key, until] : relaySkips) {
    if (key.starts_with(prefix)) out[key.substr(prefix.size())] = until;
  }
  // The result can hold skips that have already ended; the caller compares the times itself.
  return out;
}

bool RoadMemory::edgeSkipped(const std::string& net, const std::string& host, WallTime now) const {
  auto it = edgeSkips.find(net + "|" + host);
  return it != edgeSkips.end() && it->second > now;
}

bool RoadMemory::stalledRecently(WallTime now) const {
  if (!stalledAt) return false;
  auto age = now - *stalledAt;
  // The lower bound covers a wall clock that was set back: a stall in the future counts as none.
  return age >= Clock::Duration::zero() && age < stallFor;
}

void RoadMemory::relayAnswered(const std::string& net, const ApiRoad& relay) {
  const auto id = relayId(relay);
  relayWorked[net] = id;
  relaySkips.erase(net + "|" + id);
}

void RoadMemory::relayTimedOut(const std::string& net, const ApiRoad& relay, WallTime now) {
  const auto id = relayId(relay);
  relaySkips[net + "|" + id] = now + relaySkipFor;
  // A time-out of one relay must not forget a different one that works on this network.
  if (auto it = relayWorked.find(net); it != relayWorked.end() && it->second == id) relayWorked.erase(it);
}

void RoadMemory::edgeOutcome(const std::string& net, const std::string& host, std::string_view word, WallTime now) {
  if (word == "http_429") return;
  const auto key = net + "|" + host;
  if (word == "ok") {
    edgeSkips.erase(key);
  } else {
    edgeSkips[key] = now + edgeSkipFor;
  }
}

}  // namespace wren
