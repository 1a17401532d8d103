#pragma once
// Networks on which the tunnel needed its TCP door (item "network_needs_door": network label to the
// Unix seconds the need was noted). The provider writes and reads it.

#include <chrono>
#include <string_view>

namespace wren {

class Keychain;

namespace NetworkDoorMemory {

/// True while the need was noted less than RoadMemory::ttl ago (a later date counts as fresh).
bool needsDoor(std::string_view network, const Keychain& keychain, std::chrono::system_clock::time_point now);
/// With `needs`, notes the need now; without, forgets it (writing only when there was an entry).
void set(std::string_view network, bool needs, Keychain& keychain, std::chrono::system_clock::time_point now);

}  // namespace NetworkDoorMemory
}  // namespace wren
