#pragma once
// Whether another VPN carries this computer's whole IPv4 traffic, and which one: the routing state
// read over rtnetlink (every table the policy rules consult), the names NetworkManager gives its
// connections, and a table of Linux VPN programs matched against the running processes.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/RouteTable.h"
#include "platform/process/ProcessList.h"

namespace wren::ForeignTunnel {

/// A VPN program the table knows.
struct KnownApp {
  std::string_view process;  ///< the program's name as the kernel shows it (comm) or its file name
  std::string_view name;     ///< the name shown to the user
  std::vector<std::string_view> open;  ///< the command that brings its window forward; empty: none
};
std::span<const KnownApp> knownApps();

/// A running VPN program recognised through the table.
struct App {
  pid_t pid = 0;
  std::string process;
  std::vector<std::string> open;
  friend bool operator==(const App&, const App&) = default;
};

struct Other {
  std::string name;
  /// Set only when recognised through the table and it can be opened.
  std::optional<App> app;
  friend bool operator==(const Other&, const Other&) = default;
};

/// Names of the tunnel links that hold a full IPv4 route (the default route, or either /1 half) in a
/// table that the policy rules consult.
std::set<std::string> fullTunnelInterfaces(const net::RoutingSnapshot& snapshot);
/// Each tunnel link's IPv4 addresses as dotted text.
std::map<std::string, std::vector<std::string>> tunnelAddresses(const net::RoutingSnapshot& snapshot);

/// The other full-route tunnel links, sorted: our own tunnel (the link holding `ownAddress`, given with
/// or without a "/" prefix length) left out. One other is reported whether our tunnel is on or not
/// (`wrenOn`): ours is already left out by its address, and one other full route is exactly the case
/// where traffic may pass ours by.
std::vector<std::string> others(const net::RoutingSnapshot& snapshot, const std::optional<std::string>& ownAddress,
                                bool wrenOn);
/// The same over a fresh reading of this network namespace (blocking); none when it cannot be read.
std::vector<std::string> others(const std::optional<std::string>& ownAddress, bool wrenOn);

/// The connection name NetworkManager (or another network service) gives a link; nothing when none.
using ServiceName = std::function<std::optional<std::string>(const std::string& interface)>;

/// The first link with a non-empty service name names the VPN (no app); else the first running
/// process in the table (never `ownProgram`); else nothing.
std::optional<Other> identify(const std::vector<std::string>& interfaces, const ServiceName& serviceName,
                              const std::vector<RunningProcess>& processes, std::string_view ownProgram);

}  // namespace wren::ForeignTunnel
