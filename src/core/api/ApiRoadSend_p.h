#pragma once
// One request carried over one road by that road's own transport: the URL session for a base road,
// the relay exchange, or the edge tunnel. Shared by the warm race's probes and the road walk.

#include "core/api/ApiRoad.h"
#include "core/roads/Road.h"
#include "platform/async/Clock.h"

#include <boost/asio/awaitable.hpp>

#include <functional>
#include <memory>

namespace wren {

class Random;
namespace http {
class UrlSession;
}
namespace net {
class Resolver;
}

struct ApiRoadSendDeps {
  /// Replaces the transports (tests); null = the road's own.
  std::function<boost::asio::awaitable<RoadReply>(ApiRoad, RoadRequest)> send;
  /// Carries base roads.
  std::shared_ptr<http::UrlSession> session;
  Clock* clock = nullptr;
  const net::Resolver* resolver = nullptr;
  /// The edge's upgrade keys and frame masks.
  Random* random = nullptr;
};

/// Sends `request` (its path, headers, body; `limits.timeout` is the road's time-out, an idle limit on
/// the URL session's exchange; `limits.maxBody` the largest body a base road keeps) over `road`.
/// A relay or edge request gets "Accept: application/json" when it names none. Throws the road's
/// own failure: `http::UrlError` (time-out as `timedOut`), `ApiRelay::TransportError` (`timedOut`),
/// `EdgeTunnel::Failure` (`timedOut`). Runs on the caller's executor; the caller's cancellation ends
/// it with that transport's cancellation error.
boost::asio::awaitable<RoadReply> sendOverRoad(ApiRoad road, RoadRequest request, ApiRoadSendDeps deps);

}  // namespace wren
