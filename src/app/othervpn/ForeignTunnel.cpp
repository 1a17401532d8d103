/*
 * Finds tunnel links that carry all IPv4 traffic and tries to put a name to the VPN behind them. A
 * routing snapshot goes through fullTunnelInterfaces for the links and tunnelAddresses for their
 * addresses; others combines both to drop our own link. identify takes link names, asks the
 * service name first and falls back on a table of known programs. Apart from that constant table
 * nothing is kept between calls.
 */
#include "app/othervpn/ForeignTunnel.h"

#include <net/if.h>
#include <linux/fib_rules.h>
#include <linux/rtnetlink.h>

#include <algorithm>

namespace wren::ForeignTunnel {

namespace {

// The rows are string views on literals in a static table, so the span from knownApps stays valid.
// The kernel cuts comm to 15 characters; a longer process name could match only through program.
const std::vector<KnownApp>& table() {
  static const std::vector<KnownApp> apps{
      {"AmneziaVPN", "AmneziaVPN", {"AmneziaVPN"}},
      {"amneziawg-go", "AmneziaWG", {}},
      {"nordvpnd", "NordVPN", {"nordvpn-gui"}},
      {"expressvpnd", "ExpressVPN", {"expressvpn-client"}},
      {"surfshark", "Surfshark", {"surfshark"}},
      {"protonvpn-app", "Proton VPN", {"protonvpn-app"}},
      {"pia-daemon", "Private Internet Access", {"pia-client"}},
      {"mullvad-daemon", "Mullvad VPN", {"mullvad-vpn"}},
      {"cyberghostvpn", "CyberGhost", {}},
      {"windscribe", "Windscribe", {"windscribe"}},
      {"ivpn-service", "IVPN", {"ivpn-ui"}},
      {"warp-svc", "1.1.1.1", {"warp-taskbar"}},
      {"Outline-Client", "Outline", {"outline-client"}},
      {"hotspotshield", "Hotspot Shield", {}},
      {"zerotier-one", "ZeroTier", {}},
      {"openvpn", "OpenVPN", {}},
      {"v2raya", "v2rayA", {}},
      {"v2rayN", "v2rayN", {"v2rayN"}},
      {"clash-verge", "Clash Verge", {"clash-verge"}},
      {"hiddify", "Hiddify", {"hiddify"}},
      {"nekoray", "NekoRay", {"nekoray"}},
      {"tailscaled", "Tailscale", {}},
  };
  return apps;
}

std::string dotted(std::uint32_t a) {
  // The first octet is the highest byte of the number: 0x0A080002 gives 10.8.0.2.
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 0xff) + "." + std::to_string((a >> 8) & 0xff) +
         "." + std::to_string(a & 0xff);
}

const net::RouteLink* linkAt(const net::RoutingSnapshot& s, int index) {
  for (const auto& l : s.links) {
    if (l.index == index) return &l;
  }
  return nullptr;
}

}  // namespace

std::span<const KnownApp> knownApps() { return table(); }

std::set<std::string> fullTunnelInterfaces(const net::RoutingSnapshot& s) {
  // The tables a lookup may reach: main always, and every table a rule sends lookups to.
  std::set<std::uint32_t> consulted{RT_TABLE_MAIN};
  for (const auto& r : s.rules) {
    if (r.action == FR_ACT_TO_TBL && r.table != RT_TABLE_UNSPEC) consulted.insert(r.table);
  }
  std::map<int, const net::RouteLink*> tunnels;
  for (const auto& l : s.links) {
    if (l.isTunnel()) tunnels[l.index] = &l;
  }
  std::set<std::string> out;
  if (tunnels.empty()) return out;
  for (const auto& r : s.routes) {
    // Blackhole and unreachable routes cover a prefix without sending anything out of a link.
    if (r.type != RTN_UNICAST || !consulted.count(r.table)) continue;
    bool full = r.prefixLength == 0 ||
                (r.prefixLength == 1 && (r.destination == 0 || r.destination == 0x80000000u));
    if (!full) continue;
    auto it = tunnels.find(r.outputIndex);
    if (it != tunnels.end()) out.insert(it->second->name);
  }
  return out;
}

std::map<std::string, std::vector<std::string>> tunnelAddresses(const net::RoutingSnapshot& s) {
  std::map<std::string, std::vector<std::string>> out;
  for (const auto& a : s.addresses) {
    const auto* l = linkAt(s, a.index);
    if (l && l->isTunnel()) out[l->name].push_back(dotted(a.address));
  }
  return out;
}

std::vector<std::string> others(const net::RoutingSnapshot& s, const std::optional<std::string>& ownAddress,
                                bool /*wrenOn*/) {
  std::optional<std::string> own;
  if (ownAddress) {
    // The part before the first "/", empty parts dropped (a leading "/" is ignored).
    std::string_view text = *ownAddress;
    while (!text.empty()) {
      auto slash = text.find('/');
      std::string_view part = text.substr(0, slash);
      if (!part.empty()) {
        own = std::string(part);
        break;
      }
      if (slash == std::string_view::npos) break;
      text.remove_prefix(slash + 1);
    }
  }
  auto full = fullTunnelInterfaces(s);
  if (full.empty()) return {};
  auto addresses = tunnelAddresses(s);
  std::vector<std::string> kept;
  for (const auto& name : full) {  // std::set: ascending
    if (own) {
      auto it = addresses.find(name);
      // Addresses are compared as text, so own must be plain dotted IPv4 to match.
      if (it != addresses.end() && std::find(it->second.begin(), it->second.end(), *own) != it->second.end()) {
        continue;
      }
    }
    kept.push_back(name);
  }
  return kept;
}

std::vector<std::string> others(const std::optional<std::string>& ownAddress, bool wrenOn) {
  auto snapshot = net::RouteTable::read();
  // An unreadable routing state looks the same to the caller as no other VPN.
  if (!snapshot) return {};
  return others(*snapshot, ownAddress, wrenOn);
}

std::optional<Other> identify(const std::vector<std::string>& interfaces, const ServiceName& serviceName,
                              const std::vector<RunningProcess>& processes, std::string_view ownProgram) {
  if (serviceName) {
    for (const auto& i : interfaces) {
      if (auto name = serviceName(i); name && !name->empty()) return Other{*name, std::nullopt};
    }
  }
  // The order of processes decides, not that of the table, and a match is not tied to any of the
  // given links.
  for (const auto& p : processes) {
    if (p.comm.empty() && p.program.empty()) continue;
    if (!ownProgram.empty() && (p.comm == ownProgram || p.program == ownProgram)) continue;
    for (const auto& k : table()) {
      if (k.process != p.comm && k.process != p.program) continue;
      Other o{std::string(k.name), std::nullopt};
      // Without a command to open it, a program is still named but app stays empty.
      if (!k.open.empty()) {
        App app{p.pid, std::string(k.process), {}};
        for (auto a : k.open) app.open.emplace_back(a);
        o.app = std::move(app);
      }
      return o;
    }
  }
  return std::nullopt;
}

}  // namespace wren::ForeignTunnel
