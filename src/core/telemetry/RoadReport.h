#pragma once
// The vocabulary of road reports: how each way of reaching the API or a VPN server is named, the
// limits of the ledger that holds the counts until they are sent, the word lists its records use,
// and the pure helpers that turn raw observations (seconds, attempts, ports, location texts,
// network kinds) into those words. The records are in RoadReportRecords.h, the ledger in
// RoadReportLedger.h, the report body in RoadReportPayload.h and the error words in
// RoadReportErrKind.h.
//
// Everything here is pure and may be called from any thread; times are always handed in.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace wren::RoadReport {

using Time = std::chrono::system_clock::time_point;

/// A way to the service's API (the first four) or to a VPN server (the rest, "vpn_...").
enum class Road : std::uint8_t {
  apiCf,
  apiRelay,
  apiEdge,
  apiList,
  vpnUdp,
  vpnUdpPort,
  vpnRelay,
  vpnUdpAlt,
  vpnRelayAlt,
  vpnDoor,
  vpnDoorRelay,
  vpnXhttp,
  vpnX443,
  vpnVenc,
};

/// Every road, in declaration order.
inline constexpr std::array<Road, 14> allRoads = {
    Road::apiCf,       Road::apiRelay,    Road::apiEdge, Road::apiList,      Road::vpnUdp,
    Road::vpnUdpPort,  Road::vpnRelay,    Road::vpnUdpAlt, Road::vpnRelayAlt, Road::vpnDoor,
    Road::vpnDoorRelay, Road::vpnXhttp,   Road::vpnX443, Road::vpnVenc,
};

/// "api_cf", "api_relay", ..., "vpn_venc".
std::string_view rawValue(Road road);
/// The road whose raw value is `text`; nothing for any other text.
std::optional<Road> road(std::string_view text);
/// True for the tunnel roads, whose raw values begin with "vpn_".
bool isTunnel(Road road);
bool isTunnel(std::string_view rawValue);

// ---- limits ------------------------------------------------------------------------------------

/// Most road entries kept; also the most health and tries records kept.
inline constexpr std::size_t maxKeys = 200;
/// The age window, in hours: records older than this many hours are dropped.
inline constexpr std::int64_t maxAgeHours = 48;
/// Most road entries in one report.
inline constexpr std::size_t maxPerCall = 60;
/// Highest count of one road entry.
inline constexpr std::int64_t maxCount = 100;
/// Seconds from one report attempt to the next, before jitter.
inline constexpr double sendEvery = 10800.0;
/// Largest random delay, in seconds, added to a send time.
inline constexpr double jitterMax = 1800.0;
/// Seconds after a connection within which its failure counts as a stall.
inline constexpr double stallWindow = 120.0;
/// The error word of a connection this client closed itself; such failures are not counted.
inline constexpr std::string_view closedByUs = "closed_by_us";
inline constexpr std::size_t maxReachPerCall = 30;
inline constexpr std::int64_t maxReachCount = 50;
inline constexpr std::size_t maxReachKeys = 100;
inline constexpr std::size_t maxFunnelPerCall = 40;
inline constexpr std::int64_t maxFunnelCount = 100;
inline constexpr std::size_t maxHealthPerCall = 60;
inline constexpr std::int64_t maxHealthCount = 600;
inline constexpr std::size_t maxTriesPerCall = 60;
inline constexpr std::int64_t maxTriesCount = 600;

// ---- word lists --------------------------------------------------------------------------------

/// The error words a failed road entry may carry; any other word is counted as "other".
const std::set<std::string, std::less<>>& errors();
/// "lt1s", "1to3s", "3to10s", "10to30s", "gt30s", in this order.
inline constexpr std::array<std::string_view, 5> times = {"lt1s", "1to3s", "3to10s", "10to30s", "gt30s"};
/// "ok", "fail", "skipped".
const std::set<std::string, std::less<>>& reachDirects();
/// "direct", "relay", "door", "door_relay", "xhttp", "none".
const std::set<std::string, std::less<>>& reachFinals();
/// "1", "2", "3-5", "6+", in this order.
inline constexpr std::array<std::string_view, 4> triesBuckets = {"1", "2", "3-5", "6+"};

// ---- classification ----------------------------------------------------------------------------

/// Seconds since 1970-01-01 00:00 UTC, with fraction.
double unixSeconds(Time now);
/// Whole hours since 1970-01-01 00:00 UTC, rounded down.
std::int64_t hour(Time now);
/// The time word of a success that took `seconds`; "" for nothing, NaN, infinities and negatives.
std::string_view bucket(std::optional<double> seconds);
/// "1" below 2 attempts (zero and negatives included), "2", "3-5" or "6+".
std::string_view triesBucket(std::int64_t attempts);
/// The lower-cased text when it has 1 to 24 characters, each "a"-"z", "0"-"9" or "-"; else nothing.
std::optional<std::string> locCode(std::string_view text);
/// "ok" when the final family is "direct"; "fail" when there were direct endpoints and every one
/// of them failed; otherwise "skipped".
std::string_view reachDirect(std::string_view final, const std::vector<std::string>& directEndpoints,
                             const std::set<std::string, std::less<>>& failed);
/// The road family that carried a connection: "direct", "relay", "door", "door_relay", "xhttp";
/// "none" for the alternate-interface roads, the API roads and no road.
std::string_view reachFinal(std::optional<Road> road);
/// The road of a plan hop: `vpnRelay` for a relay; `vpnUdp` on the server's first port (443 when it
/// lists none); else `vpnUdpPort`.
Road tunnelRoad(bool isRelay, std::int64_t port, const std::vector<std::int64_t>& serverPorts);
/// `vpnDoorRelay` for a relay, else `vpnDoor`.
Road doorRoad(bool isRelay);
/// True when 0 <= now - connectedAt < `stallWindow` seconds.
bool isStall(Time connectedAt, Time now);
/// "wifi" for the path kind "wifi"; else a mobile country-and-network code of 5 or 6 ASCII digits
/// when one is given; else "other".
std::string net(const std::optional<std::string>& mccMnc, std::string_view pathKind);

}  // namespace wren::RoadReport
