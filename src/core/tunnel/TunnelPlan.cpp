#include "core/tunnel/TunnelPlan.h"

#include <algorithm>

#include "core/text/Decimal.h"
#include "core/text/Trim.h"
#include "core/tools/Imitation.h"
#include "core/tunnel/BehaviourKnobs.h"
#include "core/tunnel/WalkOrder.h"
#include "platform/json/KeyTable.h"

namespace wren {
namespace {

const auto hopKeys = json::table(                                        //
    json::required("host", &TunnelPlan::Hop::host),                      //
    json::required("port", &TunnelPlan::Hop::port).acceptWholeFloats(),  //
    json::required("isRelay", &TunnelPlan::Hop::isRelay));

const auto planKeys = json::table(                                            //
    json::required("profile", &TunnelPlan::profile),                          //
    json::required("privateKey", &TunnelPlan::privateKey),                    //
    json::required("hops", &TunnelPlan::hops),                                //
    json::required("allowedIPs", &TunnelPlan::allowedIPs),                    //
    json::required("keepalive", &TunnelPlan::keepalive).acceptWholeFloats(),  //
    json::required("mtu", &TunnelPlan::mtu).acceptWholeFloats(),              //
    json::required("network", &TunnelPlan::network),                          //
    json::required("fetchedAt", &TunnelPlan::fetchedAt));

using Hop = TunnelPlan::Hop;

// Moves the first relay hop whose endpoint is `endpoint` out of `relays`.
std::optional<Hop> takeRelay(std::vector<Hop>& relays, const std::optional<std::string>& endpoint) {
  // The hop is erased from the list as well as returned, so the caller can place it early without
  // it appearing again among the remaining relays.
  if (!endpoint) return std::nullopt;
  auto it =
      std::find_if(relays.begin(), relays.end(), [&](const Hop& h) { return h.endpoint() == *endpoint; });
  if (it == relays.end()) return std::nullopt;
  Hop hop = *it;
  relays.erase(it);
  return hop;
}

std::vector<Hop> buildHops(const DeviceProfile::Server& server, const TunnelPlan::Memories& m) {
  std::vector<std::int64_t> ports;
  auto addPort = [&](std::int64_t p) {
    if (std::find(ports.begin(), ports.end(), p) == ports.end()) ports.push_back(p);
  };
  // The first mention of a port fixes its place: remembered 443, chosen 51820 and server ports
  // 51820, 443, 80 give 443, 51820, 80. The remembered and chosen ports are used even when the
  // server does not list them.
  if (m.rememberedPort) addPort(*m.rememberedPort);
  if (m.chosenPort) addPort(*m.chosenPort);
  for (auto p : server.ports) addPort(p);
  // Without a host to dial directly, or with a server marked entryOnly, only relays can become
  // hops; the remembered and chosen ports are dropped too.
  if (server.entryOnly || server.host.empty()) ports.clear();

  std::vector<Hop> direct;
  for (auto p : ports) direct.push_back(Hop{server.host, p, false});

  std::vector<Hop> relays;
  for (const auto& text : server.relays) {
    auto hop = TunnelPlan::parseRelay(text);
    if (hop && std::find(relays.begin(), relays.end(), *hop) == relays.end()) relays.push_back(*hop);
  }

  std::optional<std::string> relayFirst;
  if (server.doorHint) relayFirst = server.doorHint->relayFirst;

  std::vector<Hop> hops;
  if (!server.preferRelay) {
    if (auto hop = takeRelay(relays, m.rememberedRelay)) {
      // A remembered relay goes second, behind the remembered port, or first when no port is
      // remembered: 443, relay, 51820, 80. Testing for an empty direct list keeps the insert
      // position inside the vector.
      std::size_t at = m.rememberedPort && !direct.empty() ? 1 : 0;
      direct.insert(direct.begin() + static_cast<std::ptrdiff_t>(at), *hop);
    } else if (auto hinted = takeRelay(relays, relayFirst)) {
      direct.insert(direct.begin(), *hinted);
    }
    hops = std::move(direct);
    hops.insert(hops.end(), relays.begin(), relays.end());
  } else {
    // With relays preferred, the remembered relay leads, else the hinted one, then the other
    // relays in server order, and the direct hops come last.
    auto first = takeRelay(relays, m.rememberedRelay);
    if (!first) first = takeRelay(relays, relayFirst);
    if (first) hops.push_back(*first);
    hops.insert(hops.end(), relays.begin(), relays.end());
    hops.insert(hops.end(), direct.begin(), direct.end());
  }
  // Demotion runs last, on the finished order, so a stalled hop loses its lead even when it was
  // remembered or hinted.
  return WalkOrder::demote(std::move(hops), m.stalled);
}

bool safeLine(std::string_view value) {
  // The explicit length 3 is needed: without it the view would end at the NUL and that character
  // would not be searched for.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

constexpr std::string_view tunnelKeys[] = {"jc", "jmin", "jmax", "s1", "s2", "s3", "s4", "h1",
                                           "h2", "h3",   "h4",   "i1", "i2", "i3", "i4", "i5"};

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace

const std::vector<std::string> TunnelPlan::allowedAll = {"0.0.0.0/0", "::/0"};

Hop Hop::read(const json::Value& v) {
  return hopKeys.read(v);
}
void Hop::write(json::Ordered& out) const {
  hopKeys.write(*this, out);
}

std::string Hop::endpoint() const {
  std::string port_ = text::decimal(port);
  // Host "::1" with port 443 becomes "[::1]:443", so the port can be told from the address.
  // Remembered relays and stalled roads are matched against this text, so a change of form would
  // stop them matching.
  if (host.find(':') != std::string::npos && !host.starts_with('[')) return "[" + host + "]:" + port_;
  return host + ":" + port_;
}

std::string Hop::description() const {
  return (isRelay ? "relay " : "direct ") + endpoint();
}

// Members are initialised in their declared order, so profile is already filled when keepalive and
// mtu read it; the parameter has been moved from by then. The hops are built in the body from the
// same member.
TunnelPlan::TunnelPlan(DeviceProfile profile_, std::string privateKey_, std::string network_,
                       ReferenceDate fetchedAt_, const Memories& memories)
    : profile(std::move(profile_)),
      privateKey(std::move(privateKey_)),
      allowedIPs(allowedAll),
      keepalive(profile.keepalive.value_or(defaultKeepalive)),
      mtu(fitMTU(memories.mtu.value_or(profile.mtu), profile.obfuscation)),
      network(std::move(network_)),
      fetchedAt(fetchedAt_) {
  hops = buildHops(profile.server, memories);
}

std::optional<Hop> TunnelPlan::parseRelay(std::string_view text) {
  std::string_view t = text::trimSpacesTabs(text);
  // The last colon is the separator because an IPv6 host holds colons itself: "[2001:db8::1]:443"
  // gives host "2001:db8::1" and port 443. The brackets are taken off below and endpoint() puts
  // them back.
  std::size_t colon = t.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  auto port = text::parseDecimal(t.substr(colon + 1));
  if (!port || *port < 1 || *port > 65535) return std::nullopt;
  std::string_view host = t.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  if (host.empty()) return std::nullopt;
  return Hop{std::string(host), *port, true};
}

std::int64_t TunnelPlan::fitMTU(std::int64_t mtu, const std::map<std::string, std::string>& obfuscation) {
  auto s = BehaviourKnobs::s4(obfuscation);
  if (!s || *s <= 0) return mtu;
  // With "s4" at 20, a packet size of 1420 becomes 1400 while 1380 stays. At 140 the subtraction
  // gives 1280, the same limit that larger values get, so the result does not jump there. A
  // missing, zero or negative value changes nothing.
  return std::min(mtu, *s <= 140 ? wireRoom - *s : minTunnelMTU);
}

double TunnelPlan::attemptTimeout(std::size_t index) const {
  // The test for an empty list comes first because size() - 1 would wrap around at zero. An index
  // past the end gets 3 seconds.
  return !hops.empty() && index == hops.size() - 1 ? 6.0 : 3.0;
}

std::optional<TunnelPlan> TunnelPlan::altPlan() const {
  auto alt = profile.altProfile();
  if (!alt) return std::nullopt;
  // The packet size passed on was already fitted to this profile and is fitted again to the
  // alternate one, so it can only stay or shrink.
  TunnelPlan plan(std::move(*alt), privateKey, network, fetchedAt, Memories{.mtu = mtu});
  if (plan.hops.empty()) return std::nullopt;
  return plan;
}

bool TunnelPlan::altFirst() const {
  return profile.alt && profile.alt->first;
}
bool TunnelPlan::altKnock() const {
  return profile.alt && profile.alt->knock;
}

std::map<std::string, std::string> TunnelPlan::sentObfuscation() const {
  return Imitation::apply(profile.obfuscation);
}

std::map<std::string, std::string> TunnelPlan::behaviour() const {
  return BehaviourKnobs::pick(sentObfuscation());
}

std::optional<std::string> TunnelPlan::configText(const Hop& hop) const {
  const auto sent = sentObfuscation();
  const auto knobs = BehaviourKnobs::pick(sent);
  bool safe = true;
  std::string out;
  auto line = [&](std::string_view head, std::string_view value) {
    // One bad value marks the whole text as unusable; building goes on, and the result is
    // discarded at the end. Only values are checked, so heads must come from fixed text or key
    // lists.
    safe = safe && safeLine(value);
    out.append(head).append(value).push_back('\n');
  };
  line("[Interface]", "");
  line("PrivateKey = ", privateKey);
  line("Address = ", profile.address);
  if (!profile.dns.empty()) line("DNS = ", profile.dns);
  line("MTU = ", text::decimal(mtu));
  // Walking the fixed list, not the map, sets the line order and keeps unknown keys from the
  // service out of the text.
  for (auto key : tunnelKeys) {
    auto it = sent.find(std::string(key));
    if (it != sent.end()) line(upper(key) + " = ", it->second);
  }
  for (auto key : BehaviourKnobs::keys) {
    auto it = knobs.find(std::string(key));
    if (it != knobs.end()) line(std::string(key) + " = ", it->second);
  }
  line("", "");
  line("[Peer]", "");
  line("PublicKey = ", profile.server.publicKey);
  if (profile.presharedKey) line("PresharedKey = ", *profile.presharedKey);
  line("Endpoint = ", hop.endpoint());
  std::string routes;
  for (const auto& r : allowedIPs) {
    if (!routes.empty()) routes += ", ";
    routes += r;
  }
  line("AllowedIPs = ", routes);
  line("PersistentKeepalive = ", text::decimal(keepalive));
  if (!safe) return std::nullopt;
  return out;
}

TunnelPlan TunnelPlan::read(const json::Value& v) {
  return planKeys.read(v);
}
void TunnelPlan::write(json::Ordered& out) const {
  planKeys.write(*this, out);
}

}  // namespace wren
