#pragma once
// A saved VPN configuration as the VPN service keeps it: one per provider identifier.

#include <string>

#include "platform/json/Json.h"

namespace wren {

struct VpnConfiguration {
  /// The packet-tunnel provider the configuration starts; the key under which the service keeps it.
  std::string providerIdentifier;
  /// Shown by the system as the server; the app writes the plan's server name.
  std::string serverAddress;
  /// Kill switch: every route through the tunnel, and the tunnel's routes enforced.
  bool includeAllNetworks = false;
  bool enforceRoutes = false;
  /// Local networks reachable outside the tunnel.
  bool excludeLocalNetworks = false;
  std::string localizedDescription;
  bool enabled = false;
  /// Connect on demand, with one rule: connect on any interface.
  bool onDemandEnabled = false;
  bool onDemandConnectAnyInterface = false;

  friend bool operator==(const VpnConfiguration&, const VpnConfiguration&) = default;

  /// Every member under its own name; `read` needs "providerIdentifier" and fills absent members
  /// with their defaults; throws json::Error for a member of the wrong type.
  json::Value toJson() const;
  static VpnConfiguration read(const json::Value& v);
};

}  // namespace wren
