#pragma once
// The relay road behind the road seam: one relay host and port, the API's pins, the environment's
// clock and resolver.

#include "core/env/Environment.h"
#include "core/roads/ApiRelay.h"
#include "core/roads/PinSet.h"
#include "core/roads/Road.h"

#include <memory>

namespace wren {

class RelayRoad final : public Road {
 public:
  struct Config {
    ApiRelay::Candidate relay;
    PinSet pins;
    /// Trust anchors beside the system's; nothing means the deployment's.
    std::shared_ptr<const tls::TrustStore> trust;
  };

  /// `env` must outlive the road.
  RelayRoad(const Environment& env, Config config);

  std::string name() const override { return "relay"; }
  /// `ApiRelay::send` through the configured relay; failures as `RoadFailure` (see `failure`).
  boost::asio::awaitable<RoadReply> send(RoadRequest request) override;

  /// The seam's kind for a relay failure; `cancelled` says the caller had asked to stop.
  static RoadFailure failure(const ApiRelay::TransportError& error, bool cancelled);

 private:
  const Environment& env_;
  Config config_;
};

}  // namespace wren
