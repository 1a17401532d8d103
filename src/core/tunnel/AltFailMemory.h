#pragma once
// Failures of the profile's alternate interface, per network and server and network-wide (item
// "alt_failed"), with a back-off that grows with failures in a row. For a server key k (network,
// "|", host) and the network key w (network, "|*"): k and w hold the Unix seconds of the latest
// failure, k + "#n" and w + "#n" the failures in a row. The provider writes and reads it.

#include <chrono>
#include <cstdint>
#include <string_view>

namespace wren {

class Keychain;

namespace AltFailMemory {

/// Entries older than this are pruned at each note, in seconds.
inline constexpr double retention = 86400;

/// Back-off in seconds: 600 after one failure in a row (or fewer), 3600 after two, 21600 after three
/// or more.
double wait(std::int64_t failuresInARow);
/// The server's or the network's latest failure is younger than its back-off (and not in the future).
bool failedLately(std::string_view network, std::string_view host, const Keychain& keychain,
                  std::chrono::system_clock::time_point now);
/// The interface failed towards this server before (not in the future) and no back-off holds any more.
bool retryDue(std::string_view network, std::string_view host, const Keychain& keychain,
              std::chrono::system_clock::time_point now);
/// Records a failure (counting failures within a day in a row) or a success (clearing the server's
/// and the network's entries) under both keys, then prunes entries older than a day.
void note(bool failed, std::string_view network, std::string_view host, Keychain& keychain,
          std::chrono::system_clock::time_point now);

}  // namespace AltFailMemory
}  // namespace wren
