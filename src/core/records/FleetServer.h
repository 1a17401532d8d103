#pragma once
// The fleet: VPN servers a signed-in account may use, with the relays through which their latency is
// probed, and the fleet answer with the service's suggested order of road kinds. The server reader is
// lenient about reach, probe relays and estimates: it repairs or drops them instead of failing.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/Json.h"

namespace wren {

struct FleetServer {
  /// A relay through which the server's latency is probed, and the milliseconds probes through it
  /// carry on top.
  struct PingVia {
    std::string host;
    std::int64_t addMs = 0;

    friend bool operator==(const PingVia&, const PingVia&) = default;
    static PingVia read(const json::Value& v);  ///< strict; throws json::Error
    void write(json::Ordered& out) const;
  };

  std::string id;
  std::string name;
  std::string country;
  std::string flag;
  std::string host;
  std::int64_t port = 0;  ///< when missing: the first of `ports`, or 0
  std::vector<std::int64_t> ports;
  std::string status = "online";  ///< as sent; compared without regard to case
  std::optional<std::string> note;
  std::optional<double> latitude;
  std::optional<double> longitude;
  std::string reach = "ok";  ///< "ok", "relay" or "may_fail"
  std::optional<PingVia> pingVia;
  std::vector<PingVia> pingVias;
  std::optional<std::int64_t> estMs;  ///< 1..5000

  /// The status, lower-cased, is "online", "up" or "busy".
  bool isOnline() const;
  /// Why the server cannot be used: nothing when online; else the note, "Under maintenance" or
  /// "Temporarily offline".
  std::optional<std::string> unavailableReason() const;
  /// `pingVias` when not empty, else `pingVia` alone, else nothing.
  std::vector<PingVia> relayCandidates() const;
  bool mayFail() const { return reach == "may_fail"; }

  friend bool operator==(const FleetServer&, const FleetServer&) = default;
  static FleetServer read(const json::Value& v);  ///< throws json::Error
  void write(json::Ordered& out) const;
};

/// The fleet answer.
struct FleetResponse {
  std::vector<FleetServer> servers;
  std::optional<std::vector<std::string>> apiOrder;

  static FleetResponse read(const json::Value& v);  ///< one bad server fails the answer
  void write(json::Ordered& out) const;
};

}  // namespace wren
