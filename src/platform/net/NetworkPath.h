#pragma once
// The current network path as the system's routing table shows it: the interfaces that carry a
// default route, each with its kind. Tunnels (another VPN, or our own) are kept apart from the
// interface underneath them, so the network is named after what it physically is.

#include <string>
#include <string_view>
#include <vector>

namespace wren::net {

struct NetworkPath {
  enum class InterfaceType { wifi, cellular, wiredEthernet, loopback, other };
  struct Interface {
    std::string name;
    int index = 0;
    InterfaceType type = InterfaceType::other;
    friend bool operator==(const Interface&, const Interface&) = default;
  };

  /// Up interfaces with a default route (IPv4 or IPv6, any routing table), in index order.
  std::vector<Interface> interfaces;

  bool satisfied() const { return !interfaces.empty(); }
  bool uses(InterfaceType type) const;
  /// A tunnel (an interface of the "other" kind) carries a default route.
  bool tunnelUp() const { return uses(InterfaceType::other); }
  /// "wifi", else "cell", else "net": the name plans and road memories are kept under. Judged on
  /// the interfaces under any tunnel.
  std::string label() const;
  /// "wifi", else "cell", else "wired", else "other", judged the same way.
  std::string netKey() const;

  /// The kind of a link from what the kernel says of it: its ARPHRD type, its rtnetlink kind
  /// ("veth", "tun", "wireguard", ...), its sysfs DEVTYPE ("wlan", "wwan") and whether it has
  /// wireless extensions.
  static InterfaceType classify(int arphrdType, std::string_view kind, std::string_view devType, bool wireless);

  friend bool operator==(const NetworkPath&, const NetworkPath&) = default;
};

}  // namespace wren::net
