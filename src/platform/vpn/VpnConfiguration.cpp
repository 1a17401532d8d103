/*
 * Converts a VPN configuration to and from a JSON object whose keys are the same in both
 * directions. Reading starts from a default-built configuration and overwrites just the members
 * present, so what `toJson` writes reads back with the same values. A member added to one
 * direction needs adding to the other.
 */
#include "platform/vpn/VpnConfiguration.h"

#include <nlohmann/json.hpp>

namespace wren {

namespace {

// An absent key leaves `out` as it was, which is how defaults survive. A present null counts as a
// wrong type and throws, with the key in the error.
template <class T>
void readMember(const json::Value& v, const char* key, T& out) {
  auto it = v.find(key);
  if (it == v.end()) return;
  if constexpr (std::is_same_v<T, bool>) {
    if (!it->is_boolean()) throw json::Error("not a boolean", key);
  } else {
    if (!it->is_string()) throw json::Error("not a text", key);
  }
  out = it->template get<T>();
}

}  // namespace

json::Value VpnConfiguration::toJson() const {
  return {{"providerIdentifier", providerIdentifier},
          {"serverAddress", serverAddress},
          {"includeAllNetworks", includeAllNetworks},
          {"enforceRoutes", enforceRoutes},
          {"excludeLocalNetworks", excludeLocalNetworks},
          {"localizedDescription", localizedDescription},
          {"enabled", enabled},
          {"onDemandEnabled", onDemandEnabled},
          {"onDemandConnectAnyInterface", onDemandConnectAnyInterface}};
}

VpnConfiguration VpnConfiguration::read(const json::Value& v) {
  if (!v.is_object()) throw json::Error("not an object");
  // Checked apart because `readMember` would silently accept its absence; an empty text still
  // passes.
  if (!v.contains("providerIdentifier")) throw json::Error("missing", "providerIdentifier");
  VpnConfiguration c;
  readMember(v, "providerIdentifier", c.providerIdentifier);
  readMember(v, "serverAddress", c.serverAddress);
  readMember(v, "includeAllNetworks", c.includeAllNetworks);
  readMember(v, "enforceRoutes", c.enforceRoutes);
  readMember(v, "excludeLocalNetworks", c.excludeLocalNetworks);
  readMember(v, "localizedDescription", c.localizedDescription);
  readMember(v, "enabled", c.enabled);
  readMember(v, "onDemandEnabled", c.onDemandEnabled);
  readMember(v, "onDemandConnectAnyInterface", c.onDemandConnectAnyInterface);
  return c;
}

}  // namespace wren
