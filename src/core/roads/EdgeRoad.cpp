/*
 * Sends one API request through `EdgeTunnel::send` and reports the outcome in the seam's terms.
 * `send` fills the tunnel's options from `config_` and `env_`, then passes the exchange to
 * `roadcall::run` with a translator that sorts exceptions by type and leaves tunnel failures to
 * `failure`.
 */
#include "core/roads/EdgeRoad.h"

#include "core/roads/RoadCall_p.h"

namespace wren {

EdgeRoad::EdgeRoad(const Environment& env, Config config) : env_(env), config_(std::move(config)) {}

RoadFailure EdgeRoad::failure(const EdgeTunnel::Failure& error, bool cancelled) {
  using K = RoadFailure::Kind;
  using E = EdgeTunnel::Failure::Kind;
  // The caller's stop outranks whatever error the tunnel ended with.
  if (cancelled) return RoadFailure(K::cancelled);
  switch (error.kind()) {
    case E::refused: return RoadFailure(K::refused, {}, error.status());
    case E::connect: return RoadFailure(K::connect, error.text());
    // The status is fixed at 429, not read from the error, because this kind stands for that one
    // answer.
    case E::busy: return RoadFailure(K::busy, {}, 429);
    case E::handshake: return RoadFailure(K::malformed, "edge reply is not HTTP", 0, "tls");
    case E::timedOut: return RoadFailure(K::timedOut);
    case E::untrusted: return RoadFailure(K::untrusted, {}, 0, "tls");
    case E::closed: return RoadFailure(K::closed);
    case E::tooLarge: return RoadFailure(K::tooLarge);
  }
  return RoadFailure(K::connect, error.what());
}

boost::asio::awaitable<RoadReply> EdgeRoad::send(RoadRequest request) {
  EdgeTunnel::SendOptions options;
  options.trust = config_.trust;
  const Clock& clock = env_.clock;
  // Reads the clock at each call rather than once up front, and holds a reference into `env_`.
  options.now = [&clock] { return clock.wallNow(); };
  options.coldStart = config_.coldStart;
  options.resolver = &env_.resolver;
  options.random = &env_.random;
  auto exchange = EdgeTunnel::send(config_.host, config_.port, request.method, request.path, request.headers,
                                   request.body, roadcall::seconds(request.limits.timeout), config_.pins,
                                   config_.outerTrust, options);
  return roadcall::run(std::move(exchange), request.limits, [](std::exception_ptr e, bool cancelled) {
    try {
      std::rethrow_exception(e);
    } catch (const ApiRelay::RequestError& r) {
      // `cancelled` is not consulted here: a request that cannot be put into HTTP text is a bad
      // request either way.
      return std::optional(RoadFailure(RoadFailure::Kind::badRequest, r.what()));
    } catch (const EdgeTunnel::Failure& f) {
      return std::optional(failure(f, cancelled));
    } catch (...) {
      return std::optional<RoadFailure>();
    }
  });
}

}  // namespace wren
