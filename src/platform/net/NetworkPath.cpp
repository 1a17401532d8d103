/*
 * Classifies links and names a path after its physical interfaces. The kinds set by classify are
 * what uses and netKey search, and label is a coarser form of netKey.
 */
#include "platform/net/NetworkPath.h"

#include <linux/if_arp.h>

#include <algorithm>

namespace wren::net {
namespace {

bool underlying(const NetworkPath::Interface& i) {
  return i.type != NetworkPath::InterfaceType::other && i.type != NetworkPath::InterfaceType::loopback;
}

}  // namespace

bool NetworkPath::uses(InterfaceType type) const {
  return std::any_of(interfaces.begin(), interfaces.end(), [&](const Interface& i) { return i.type == type; });
}

std::string NetworkPath::netKey() const {
  auto has = [&](InterfaceType t) {
    return std::any_of(interfaces.begin(), interfaces.end(), [&](const Interface& i) { return underlying(i) && i.type == t; });
  };
  // The order is the precedence, whatever the interface order: a tunnel plus Wi-Fi gives "wifi", a
  // tunnel alone "other".
  if (has(InterfaceType::wifi)) return "wifi";
  if (has(InterfaceType::cellular)) return "cell";
  if (has(InterfaceType::wiredEthernet)) return "wired";
  return "other";
}

std::string NetworkPath::label() const {
  auto key = netKey();
  // Both "wired" and "other" become "net".
  return key == "wifi" || key == "cell" ? key : "net";
}

NetworkPath::InterfaceType NetworkPath::classify(int arphrdType, std::string_view kind, std::string_view devType,
                                                 bool wireless) {
  // Tested before the Ethernet case, because Wi-Fi devices commonly report ARPHRD_ETHER too: that
  // type with devType "wlan" must give wifi, not wiredEthernet.
  if (devType == "wlan" || wireless) return InterfaceType::wifi;
  if (devType == "wwan" || arphrdType == ARPHRD_RAWIP) return InterfaceType::cellular;
  if (arphrdType == ARPHRD_LOOPBACK) return InterfaceType::loopback;
  // A tap device is Ethernet-framed but is still a tunnel.
  if (arphrdType == ARPHRD_ETHER && kind != "tun" && kind != "wireguard") return InterfaceType::wiredEthernet;
  return InterfaceType::other;
}

}  // namespace wren::net
