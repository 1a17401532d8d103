#pragma once
// A tunnel plan: everything the packet-tunnel provider needs to connect to one server: the device
// profile the service issued, the device's tunnel private key, the ordered ways to reach the server
// (hops), routes, keepalive, packet size, the network the plan was made on and when the profile was
// fetched. It travels to the provider as JSON and is kept in the shared keychain (SharedStore).
//
// The plan holds the tunnel's private key: never log or print a whole plan or its JSON.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/records/DeviceProfile.h"
#include "platform/json/EpochDate.h"
#include "platform/json/Json.h"

namespace wren {

struct TunnelPlan {
  /// One way to reach the server: directly to its host on one port, or through a relay.
  struct Hop {
    std::string host;
    std::int64_t port = 0;
    bool isRelay = false;

    /// "host:port", with an IPv6 host put in brackets (unless it already carries them).
    std::string endpoint() const;
    /// "direct " or "relay " followed by the endpoint.
    std::string description() const;

    friend bool operator==(const Hop&, const Hop&) = default;
    /// The keys "host", "port" and "isRelay", all required; throws json::Error.
    static Hop read(const json::Value& v);
    void write(json::Ordered& out) const;
  };

  /// The routes of every plan: all of IPv4, then all of IPv6.
  static const std::vector<std::string> allowedAll;
  /// The packet size from which `fitMTU` subtracts a small "s4" value.
  static constexpr std::int64_t wireRoom = 1420;
  /// The packet-size limit when the "s4" value is larger than 140.
  static constexpr std::int64_t minTunnelMTU = 1280;
  /// A unique-local IPv6 host route the provider uses; nothing in the app reads it.
  static constexpr std::string_view ipv6Blackhole = "fd7e:a1c0:7ea1::2/128";
  /// Keepalive in seconds when the profile names none.
  static constexpr std::int64_t defaultKeepalive = 25;

  /// What the plan is built from besides the profile, the key and the network.
  struct Memories {
    std::optional<std::int64_t> rememberedPort;
    std::optional<std::int64_t> chosenPort;
    std::optional<std::string> rememberedRelay;  ///< an endpoint text
    std::optional<std::int64_t> mtu;             ///< the user's packet size
    std::set<std::string> stalled;               ///< endpoint texts tried last
  };

  DeviceProfile profile;
  std::string privateKey;
  std::vector<Hop> hops;
  std::vector<std::string> allowedIPs;
  std::int64_t keepalive = defaultKeepalive;
  std::int64_t mtu = 0;
  std::string network;
  /// When the profile was fetched, kept as the stored double so a round trip compares equal.
  ReferenceDate fetchedAt;

  TunnelPlan() = default;
  /// Builds the plan for `profile`: hop order from the remembered port and relay, the chosen port,
  /// the server's ports and relays, its relay preference and door hint, stalled hops moved last;
  /// keepalive from the profile (else 25); the packet size through `fitMTU`. Never fails; the plan
  /// may have no hops.
  TunnelPlan(DeviceProfile profile, std::string privateKey, std::string network, ReferenceDate fetchedAt,
             const Memories& memories = {});

  /// A relay text ("host:port", an IPv6 host in brackets) as a relay hop: ASCII spaces and tabs
  /// trimmed at both ends, split at the last ":", port 1..65535 (optional sign), brackets around
  /// the host removed, host non-empty. Nothing for anything else.
  static std::optional<Hop> parseRelay(std::string_view text);
  /// The packet size to use for `mtu` under the obfuscation's "s4" value; never above `mtu`.
  static std::int64_t fitMTU(std::int64_t mtu, const std::map<std::string, std::string>& obfuscation);
  /// Seconds the provider waits on the hop at `index`: 6 for the last hop, 3 for any other.
  double attemptTimeout(std::size_t index) const;

  /// The plan for the profile's alternate interface (same key, network, packet size and fetch
  /// time, nothing remembered); nothing when the profile has none or it yields no hops.
  std::optional<TunnelPlan> altPlan() const;
  /// The profile has an alternate interface with its `first` flag set.
  bool altFirst() const;
  /// The profile has an alternate interface with its `knock` flag set.
  bool altKnock() const;

  /// The obfuscation map the plan sends: the profile's, with the built-in junk-packet templates
  /// when it brings none of its own.
  std::map<std::string, std::string> sentObfuscation() const;
  /// The behaviour knobs set in `sentObfuscation()`.
  std::map<std::string, std::string> behaviour() const;
  /// The line-based tunnel configuration for one hop, every line ending in a line feed. Nothing
  /// when any value copied into it holds a carriage return, line feed or NUL, so that no service
  /// value can add lines of its own.
  std::optional<std::string> configText(const Hop& hop) const;

  friend bool operator==(const TunnelPlan&, const TunnelPlan&) = default;
  /// Every key required, unknown keys ignored; throws json::Error.
  static TunnelPlan read(const json::Value& v);
  void write(json::Ordered& out) const;
};

}  // namespace wren
