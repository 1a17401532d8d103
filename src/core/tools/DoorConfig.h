#pragma once
// Turns a server's TCP-mode door into candidate endpoints (ways) per variant and into the TCP-mode
// engine's JSON configuration for one chosen way. Runs on the provider's side; pure functions.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/DoorTcp.h"

namespace wren::DoorConfig {

inline constexpr std::size_t maxRelays = 2;
inline constexpr std::int32_t directProbeMs = 5000;
inline constexpr std::int32_t relayProbeMs = 4000;

/// One candidate endpoint: the server itself or a relay.
struct Way {
  std::string host;
  std::int64_t port = 0;
  bool isRelay = false;

  std::int32_t probeMs() const { return isRelay ? relayProbeMs : directProbeMs; }
  /// "host:port", or "[host]:port" when the host holds a ":".
  std::string endpoint() const;

  friend bool operator==(const Way&, const Way&) = default;
};

/// The plain door's ways: the server (trimmed host, door port) when the host is not blank, then up
/// to two relay ways from the door's relays.
std::vector<Way> ways(const DoorTcp& door, std::string_view host);
/// The xhttp variant's direct way, when the host, port (1..65535), pbk, sni and path ("/...") fit.
std::optional<Way> xhttpWay(const DoorTcp& door, std::string_view host);
/// The xhttp variant's ways: its direct way when it fits, then its relay ways.
std::vector<Way> xhttpWays(const DoorTcp& door, std::string_view host);
/// The x443 variant's ways (those of the plain door) when its path and the door's pbk and sni fit.
std::vector<Way> x443Ways(const DoorTcp& door, std::string_view host);
/// The venc variant's only way, when the host, port and encryption text fit.
std::optional<Way> vencWay(const DoorTcp& door, std::string_view host);
/// "mlkem768x25519plus.random.0rtt.<key>" where the key is base64 or base64url of 32 or 1184 bytes.
bool vencStringOK(std::string_view enc);

/// The engine configuration for one way: compact JSON with sorted keys. The variant is chosen by the
/// switches (venc, then x443, then xhttp, else plain) and is never swapped for another; nothing when
/// the chosen variant's record is unfit.
std::optional<std::string> json(const DoorTcp& door, const Way& way, std::int64_t mtu, bool xhttp, bool x443,
                                bool venc);

}  // namespace wren::DoorConfig
