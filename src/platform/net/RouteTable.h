#pragma once
// One reading of the kernel's IPv4 routing state over rtnetlink: the links, their IPv4 addresses,
// the routes of every table and the policy rules that decide which tables are consulted.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace wren::net {

struct RouteLink {
  int index = 0;
  std::string name;
  unsigned type = 0;   ///< ARPHRD_*
  unsigned flags = 0;  ///< IFF_*
  bool hasHardwareAddress = false;  ///< an address of link type that is not all zeros
  std::string kind;                 ///< "tun", "wireguard", ... ; empty when the kernel names none
  /// A link that carries packets to a peer rather than onto a segment: tun, WireGuard, PPP and other
  /// point-to-point links, and any link without a hardware address (loopback aside).
  bool isTunnel() const;
  friend bool operator==(const RouteLink&, const RouteLink&) = default;
};

struct RouteAddress {
  int index = 0;
  std::uint32_t address = 0;  ///< host order
  friend bool operator==(const RouteAddress&, const RouteAddress&) = default;
};

struct Ipv4Route {
  std::uint32_t table = 0;
  std::uint8_t type = 0;  ///< RTN_*
  std::uint32_t destination = 0;  ///< host order
  std::uint8_t prefixLength = 0;
  int outputIndex = 0;  ///< 0 when the route names no link
  friend bool operator==(const Ipv4Route&, const Ipv4Route&) = default;
};

struct Ipv4Rule {
  std::uint32_t table = 0;
  std::uint8_t action = 0;  ///< FR_ACT_*
  bool hasFwmark = false;
  friend bool operator==(const Ipv4Rule&, const Ipv4Rule&) = default;
};

struct RoutingSnapshot {
  std::vector<RouteLink> links;
  std::vector<RouteAddress> addresses;
  std::vector<Ipv4Route> routes;
  std::vector<Ipv4Rule> rules;
};

namespace RouteTable {

/// The snapshot of the calling thread's network namespace; nothing when rtnetlink cannot be read.
/// Blocks for at most about `timeoutMs` per dump.
std::optional<RoutingSnapshot> read(int timeoutMs = 2000);

/// The parsers of the dumps' messages (a run of netlink messages, as one receive returns them); each
/// appends what it understands and skips the rest. A truncated message ends the walk.
void parseLinks(std::span<const std::uint8_t> data, std::vector<RouteLink>& out);
void parseAddresses(std::span<const std::uint8_t> data, std::vector<RouteAddress>& out);
void parseRoutes(std::span<const std::uint8_t> data, std::vector<Ipv4Route>& out);
void parseRules(std::span<const std::uint8_t> data, std::vector<Ipv4Rule>& out);

/// One RTM_NEWROUTE message for an IPv4 unicast route (for tests and benchmarks).
std::vector<std::uint8_t> encodeRoute(const Ipv4Route& route);

}  // namespace RouteTable

}  // namespace wren::net
