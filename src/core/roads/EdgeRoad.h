#pragma once
// The edge road behind the road seam: one edge host, the API's pins, the environment's clock,
// randomness and resolver.

#include "core/env/Environment.h"
#include "core/roads/EdgeTunnel.h"
#include "core/roads/PinSet.h"
#include "core/roads/Road.h"

#include <memory>

namespace wren {

class EdgeRoad final : public Road {
 public:
  struct Config {
    std::string host;
    int port = 443;
    PinSet pins;
    /// Trust anchors beside the system's; nothing means the deployment's.
    std::shared_ptr<const tls::TrustStore> trust;
    /// Judges the edge host's certificate in place of the default check.
    EdgeTunnel::OuterTrust outerTrust;
    /// Added to the request's time-out for an edge whose container sleeps.
    std::chrono::duration<double> coldStart = EdgeTunnel::coldStart;
  };

  /// `env` must outlive the road.
  EdgeRoad(const Environment& env, Config config);

  std::string name() const override { return "edge"; }
  /// `EdgeTunnel::send` through the configured edge; the exchange may take the request's time-out
  /// plus `coldStart`. Failures as `RoadFailure` (see `failure`).
  boost::asio::awaitable<RoadReply> send(RoadRequest request) override;

  /// The seam's kind for an edge failure; `cancelled` says the caller had asked to stop.
  static RoadFailure failure(const EdgeTunnel::Failure& error, bool cancelled);

 private:
  const Environment& env_;
  Config config_;
};

}  // namespace wren
