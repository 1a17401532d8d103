#pragma once
// What the tunnel side remembers per network and server: shared rules of the road memories
// (PortMemory, RelayMemory, TCPRoadMemory, NetworkDoorMemory, AltFailMemory and StallMemory). Each
// memory is one JSON map in one item of the shared keychain, keyed by the network label, "|" and
// the server's memory key, with times in Unix seconds. Writes are read-modify-writes under the
// store's lock; nothing here reports a failure.

#include <chrono>
#include <string>
#include <string_view>

namespace wren {

class Keychain;

namespace RoadMemory {

/// Lifetime of a port, relay or door entry, in seconds.
inline constexpr double ttl = 86400;

/// network + "|" + host (the server's memory key, `DeviceProfile::Server::memoryKey`).
std::string key(std::string_view network, std::string_view host);
/// Unix seconds of a time point, with fractions.
double unixSeconds(std::chrono::system_clock::time_point t);

/// Deletes "working_ports", "last_good_relay", "last_good_tcp_road" and "alt_failed", in this
/// order; the door and stall memories stay.
void forgetAll(Keychain& keychain);

}  // namespace RoadMemory
}  // namespace wren
