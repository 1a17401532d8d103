/*
 * Turns roads, durations, attempt counts, ports and location texts into a fixed vocabulary of
 * short words. Road names live in one table indexed by the enum value, and both the reverse lookup
 * and the tunnel test read that table. Time and attempt words are picked by position from the
 * header's arrays, so the thresholds here and the words there must change together. The word sets
 * are built on first use and handed out by reference; nothing else outlives a call.
 */
#include "core/telemetry/RoadReport.h"

#include <algorithm>
#include <cmath>

#include "core/text/Unicode.h"
#include "platform/text/Ascii.h"

namespace wren::RoadReport {
namespace {

// Must follow the enum's order, as the enum value is the index: `Road::vpnUdp` is 4 and
// rawValues[4] is "vpn_udp". One name too many does not compile, but one too few does and leaves
// an empty name at the end.
constexpr std::array<std::string_view, allRoads.size()> rawValues = {
    "api_cf",        "api_relay",     "api_edge",     "api_list", "vpn_udp",  "vpn_udp_port", "vpn_relay",
    "vpn_udp_alt",   "vpn_relay_alt", "vpn_door",     "vpn_door_relay",      "vpn_xhttp", "vpn_x443",
    "vpn_venc",
};

bool isCodeCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }

}  // namespace

std::string_view rawValue(Road road) { return rawValues[static_cast<std::size_t>(road)]; }

std::optional<Road> road(std::string_view text) {
  for (Road r : allRoads) {
    if (rawValue(r) == text) return r;
  }
  return std::nullopt;
}

bool isTunnel(std::string_view raw) { return raw.starts_with("vpn_"); }
bool isTunnel(Road road) { return isTunnel(rawValue(road)); }

const std::set<std::string, std::less<>>& errors() {
  static const std::set<std::string, std::less<>> words = {
      "timeout", "refused", "reset", "tls", "dns", "http_429", "http_other", "no_handshake", "no_data", "stalled",
      "other"};
  return words;
}

const std::set<std::string, std::less<>>& reachDirects() {
  static const std::set<std::string, std::less<>> words = {"ok", "fail", "skipped"};
  return words;
}

const std::set<std::string, std::less<>>& reachFinals() {
  static const std::set<std::string, std::less<>> words = {"direct", "relay", "door", "door_relay", "xhttp", "none"};
  return words;
}

double unixSeconds(Time now) { return std::chrono::duration<double>(now.time_since_epoch()).count(); }

// Floor, not a truncating cast, so that times before 1970 also round down: half an hour before the
// epoch is hour -1, not 0.
std::int64_t hour(Time now) { return std::chrono::floor<std::chrono::hours>(now.time_since_epoch()).count(); }

std::string_view bucket(std::optional<double> seconds) {
  // NaN compares false with every limit below, so without this test it would end up in the slowest
  // class.
  if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return "";
  const double ms = *seconds * 1000;
  // Upper limits are exclusive: 0.999 s is "lt1s", exactly 1 s is 1000 ms and "1to3s".
  if (ms < 1000) return times[0];
  if (ms < 3000) return times[1];
  if (ms < 10000) return times[2];
  if (ms < 30000) return times[3];
  return times[4];
}

std::string_view triesBucket(std::int64_t attempts) {
  if (attempts < 2) return triesBuckets[0];
  if (attempts == 2) return triesBuckets[1];
  if (attempts <= 5) return triesBuckets[2];
  return triesBuckets[3];
}

std::optional<std::string> locCode(std::string_view text) {
  // Unicode's lower-casing, not ASCII's: a few non-ASCII letters (the Kelvin sign) become ASCII
  // ones and are then accepted.
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  std::string code = ascii ? ascii::lower(text) : unicode::lower(text);
  // Length is counted in bytes and only after lowering, which can shorten the text: the Kelvin
  // sign takes three bytes, its "k" one. The empty text needs its own test because `all_of`
  // accepts it.
  if (code.empty() || code.size() > 24 || !std::all_of(code.begin(), code.end(), isCodeCharacter)) return std::nullopt;
  return code;
}

std::string_view reachDirect(std::string_view final, const std::vector<std::string>& directEndpoints,
                             const std::set<std::string, std::less<>>& failed) {
  if (final == "direct") return "ok";
  // `all_of` is true for an empty list, so without the first test a connection with no direct
  // endpoints would read "fail" instead of "skipped".
  if (!directEndpoints.empty() &&
      std::all_of(directEndpoints.begin(), directEndpoints.end(), [&](const std::string& e) { return failed.contains(e); }))
    return "fail";
  return "skipped";
}

std::string_view reachFinal(std::optional<Road> road) {
  if (!road) return "none";
  switch (*road) {
    case Road::vpnUdp:
    case Road::vpnUdpPort: return "direct";
    case Road::vpnRelay: return "relay";
    case Road::vpnDoor:
    case Road::vpnVenc: return "door";
    case Road::vpnDoorRelay: return "door_relay";
    case Road::vpnXhttp:
    case Road::vpnX443: return "xhttp";
    // A road added to the enum without a case here is silently reported as "none".
    default: return "none";
  }
}

Road tunnelRoad(bool isRelay, std::int64_t port, const std::vector<std::int64_t>& serverPorts) {
  if (isRelay) return Road::vpnRelay;
  // Only the first listed port counts as the usual one: with {500, 443}, port 443 gives
  // `vpnUdpPort`.
  const std::int64_t first = serverPorts.empty() ? 443 : serverPorts.front();
  return port == first ? Road::vpnUdp : Road::vpnUdpPort;
}

Road doorRoad(bool isRelay) { return isRelay ? Road::vpnDoorRelay : Road::vpnDoor; }

bool isStall(Time connectedAt, Time now) {
  const double d = std::chrono::duration<double>(now - connectedAt).count();
  // The system clock can be set back between the two times; the negative difference is then no
  // stall. Exactly 120 s is none either.
  return d >= 0 && d < stallWindow;
}

std::string net(const std::optional<std::string>& mccMnc, std::string_view pathKind) {
  if (pathKind == "wifi") return "wifi";
  if (mccMnc && (mccMnc->size() == 5 || mccMnc->size() == 6) &&
      std::all_of(mccMnc->begin(), mccMnc->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return *mccMnc;
  return "other";
}

}  // namespace wren::RoadReport
