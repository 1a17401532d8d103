#pragma once
// Every road of the API client stood up on loopback around one service simulator: the base road on
// the simulator's default port, a socat relay in front of another port, a websockify edge in front of
// a third, a fourth port for the roads of a signed endpoint list, and a fifth that serves that list
// as its mirror. Each port can be blackholed on its own (`ServiceSimulator::Mode::silent`), and
// `client` builds a fresh client of the app's configuration aimed at these peers by names.

#include "core/api/ApiClient.h"
#include "platform/deploy/ResolveTable.h"

#include "support/LocalPeers.h"
#include "support/ServiceSimulator.h"
#include "support/TestCa.h"
#include "support/WebSocketPeers.h"
#include "support/core/LiveApiClient.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wren::test {

/// A chain for `name` issued by the service simulator's own intermediate, so the local deployment's
/// trust anchor accepts it; made in a temporary directory kept for the process.
const TestChain& serviceIssuedChain(const std::string& name);

class LoopbackRoads {
 public:
  /// The simulator's ports by role.
  static constexpr int basePort = 443;
  static constexpr int edgeTarget = 2053;
  static constexpr int listPort = 2087;
  static constexpr int relayTarget = 8443;
  static constexpr int mirrorPort = 9443;
  /// The edge host the clients are given, and the host of the endpoint list's base road.
  static constexpr const char* edgeHost = "wren-edge.apps-a.test";
  static constexpr const char* listHost = "api2.wren.test";

  struct Options {
    /// Stand up the websockify edge (a Python child that takes a moment to start).
    bool edge = true;
    /// Where the API host's name leads; empty: to the simulator.
    std::string apiAddress;
    /// The clients keep the app's fallback ports of the API host (else they have none).
    bool appFallbackPorts = false;
  };

  explicit LoopbackRoads(Options options);
  LoopbackRoads() : LoopbackRoads(Options{}) {}

  /// Timing short enough for real-time tests: non-last roads 300 ms (base) and 1 s (relay, edge).
  static ApiClient::Timing quickTiming();

  /// A fresh client (own keychain, defaults and road ledger) of the app's configuration with no
  /// fallback ports (unless `Options::appFallbackPorts`), the relay as its one seed, the edge as its
  /// one edge host (when stood up), this mirror as its one endpoint-list source and `timing`.
  std::unique_ptr<LiveApiClient> client(ApiClient::Timing timing = quickTiming()) const;

  /// Signs `payload` (JSON text of an endpoint list) with the local deployment's signer "k1" and serves
  /// it from the mirror port.
  void publishList(const std::string& payload) const;
  /// An endpoint-list payload valid from a minute ago for a day, with these bases and relays.
  static std::string listPayload(const std::vector<std::string>& bases, const std::vector<std::string>& relays = {},
                                 std::int64_t version = 1);
  /// "https://api2.wren.test:2087", the list road that reaches the simulator's list port.
  static std::string listBase();

  /// The names the clients look up ahead of DNS: the API host, the list's host, the mirror and the edge.
  const ResolveTable& names() const { return names_; }
  /// The relay road's key ("relay:<address>:2095").
  std::string relayKey() const;
  /// Sum of the ledger's counts for `road` ("api_cf", ...), successes or failures.
  static std::int64_t counted(const LiveApiClient& c, const std::string& road, bool ok);

  ServiceSimulator sim;
  SocatRelay relay;
  bool appFallbackPorts = false;
  std::unique_ptr<WebsockifyEdge> edge;

 private:
  static ServiceSimulator::Options simOptions();
  ResolveTable names_;
};

}  // namespace wren::test
