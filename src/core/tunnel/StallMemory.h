#pragma once
// Roads that stalled recently, per network and server, so that they are tried last for 30 minutes.
// Item "stalled_roads_json": key (network label, "|", server memory key) to road name (a hop's
// endpoint text or "door") to the Unix seconds it was last noted.

#include <chrono>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace wren {

class Keychain;

namespace StallMemory {

using Time = std::chrono::system_clock::time_point;

/// The road names whose noted time t is live at `now`: now - t < 1800 s and t <= now.
std::set<std::string> live(const std::map<std::string, double>& roads, Time now);
/// The live roads of the network and server; empty when nothing is noted.
std::set<std::string> stalled(std::string_view network, std::string_view host, const Keychain& keychain,
                              Time now);
/// Notes `road` as stalled now, dropping the entries of this key that are no longer live.
void note(std::string_view road, std::string_view network, std::string_view host, Keychain& keychain,
          Time now);
/// Forgets one road (and the key when it was its last); writes nothing when it was not noted.
void clear(std::string_view road, std::string_view network, std::string_view host, Keychain& keychain);

}  // namespace StallMemory
}  // namespace wren
