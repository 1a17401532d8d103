#pragma once
// The TCP road (door) that last worked per network and server (item "last_good_tcp_road"); the provider
// writes and reads it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace wren {

class Keychain;

namespace TCPRoadMemory {

/// Lifetime the provider gives a TCP-road entry, in seconds (the lookup here uses `leadFor`).
inline constexpr double ttl = 86400;
/// How long a remembered TCP road is handed out, in seconds.
inline constexpr double leadFor = 1800;

/// One remembered road and when ("at", Unix seconds); both keys required.
struct Entry {
  std::string road{};
  double at = 0;

  friend bool operator==(const Entry&, const Entry&) = default;
  static Entry read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The remembered road name while younger than leadFor and not empty; nothing otherwise.
std::optional<std::string> road(std::string_view network, std::string_view host, const Keychain& keychain,
                                std::chrono::system_clock::time_point now);
/// Stores {road, now} for the network and server, replacing any entry.
void remember(std::string road, std::string_view network, std::string_view host, Keychain& keychain,
              std::chrono::system_clock::time_point now);
/// Removes the entry; writes only when there was one.
void forget(std::string_view network, std::string_view host, Keychain& keychain);

}  // namespace TCPRoadMemory
}  // namespace wren
