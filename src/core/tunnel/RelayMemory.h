#pragma once
// The relay that last worked per network and server (item "last_good_relay"), written by the provider and
// read by the app when it builds a plan.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/Json.h"

namespace wren {

class Keychain;

namespace RelayMemory {

/// One remembered relay and when ("at", Unix seconds); both keys required.
struct Entry {
  std::string relay{};
  double at = 0;

  friend bool operator==(const Entry&, const Entry&) = default;
  static Entry read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The remembered relay text while younger than RoadMemory::ttl; nothing otherwise.
std::optional<std::string> relay(std::string_view network, std::string_view host, const Keychain& keychain,
                                 std::chrono::system_clock::time_point now);
/// Stores {relay, now} for the network and server, replacing any entry.
void remember(std::string relay, std::string_view network, std::string_view host, Keychain& keychain,
              std::chrono::system_clock::time_point now);
/// Removes the entry; the item is rewritten even when there was none.
void forget(std::string_view network, std::string_view host, Keychain& keychain);

}  // namespace RelayMemory
}  // namespace wren
