#include "core/roads/RelayRoad.h"

#include "core/roads/RoadCall_p.h"

namespace wren {

RelayRoad::RelayRoad(const Environment& env, Config config) : env_(env), config_(std::move(config)) {}

RoadFailure RelayRoad::failure(const ApiRelay::TransportError& error, bool cancelled) {
  using K = RoadFailure::Kind;
  using T = ApiRelay::TransportError::Kind;
  if (cancelled) return RoadFailure(K::cancelled, error.text());
  switch (error.kind()) {
    case T::connect: return RoadFailure(K::connect, error.text());
    case T::timedOut: return RoadFailure(K::timedOut);
    case T::untrusted: return RoadFailure(K::untrusted);
    case T::closed: return RoadFailure(K::closed);
    case T::malformed: return RoadFailure(K::malformed);
    case T::tooLarge: return RoadFailure(K::tooLarge);
  }
  return RoadFailure(K::connect, error.what());
}

boost::asio::awaitable<RoadReply> RelayRoad::send(RoadRequest request) {
  ApiRelay::SendOptions options{config_.trust, &env_.clock, &env_.resolver};
  auto exchange = ApiRelay::send(config_.relay.host, config_.relay.port, request.method, request.path,
                                 request.headers, request.body, roadcall::seconds(request.limits.timeout),
                                 config_.pins, options);
  return roadcall::run(std::move(exchange), request.limits, [](std::exception_ptr e, bool cancelled) {
    try {
      std::rethrow_exception(e);
    } catch (const ApiRelay::RequestError& r) {
      return std::optional(RoadFailure(RoadFailure::Kind::badRequest, r.what()));
    } catch (const ApiRelay::TransportError& t) {
      return std::optional(failure(t, cancelled));
    } catch (...) {
      return std::optional<RoadFailure>();
    }
  });
}

}  // namespace wren
