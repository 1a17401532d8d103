#pragma once
// The port that last worked per network and server (item "working_ports"), written by the app's hop report.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace wren {

class Keychain;

namespace PortMemory {

/// One remembered port and when ("at", Unix seconds); both keys required.
struct Entry {
  std::int64_t port{};
  double at = 0;

  friend bool operator==(const Entry&, const Entry&) = default;
  static Entry read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The remembered port while younger than RoadMemory::ttl; nothing otherwise.
std::optional<std::int64_t> port(std::string_view network, std::string_view host, const Keychain& keychain,
                                 std::chrono::system_clock::time_point now);
/// Stores {port, now} for the network and server, replacing any entry.
void remember(std::int64_t port, std::string_view network, std::string_view host, Keychain& keychain,
              std::chrono::system_clock::time_point now);
/// Removes the entry; the item is rewritten even when there was none.
void forget(std::string_view network, std::string_view host, Keychain& keychain);

}  // namespace PortMemory
}  // namespace wren
