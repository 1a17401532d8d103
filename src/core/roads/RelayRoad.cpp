/*
 * Carries a road request through the configured relay and translates the relay's errors into the
 * seam's failures. `send` hands the exchange to `roadcall::run`, which awaits it, checks the body
 * limit and calls the lambda on an error. Transport errors go through `failure`, and errors the
 * lambda does not know are left to `run`.
 */
#include "core/roads/RelayRoad.h"

#include "core/roads/RoadCall_p.h"

namespace wren {

namespace {

// What the socket's own code says of a failed connection (never its text, which follows the locale).
std::string socketWord(const std::error_code& code) {
  // Comparing with `std::errc` conditions lets platform codes of the same meaning match; a code
  // outside these groups gives an empty detail.
  if (code == std::errc::broken_pipe || code == std::errc::connection_aborted || code == std::errc::connection_reset)
    return "reset";
  if (code == std::errc::timed_out) return "timeout";
  if (code == std::errc::connection_refused) return "refused";
  return {};
}

}  // namespace

RelayRoad::RelayRoad(const Environment& env, Config config) : env_(env), config_(std::move(config)) {}

RoadFailure RelayRoad::failure(const ApiRelay::TransportError& error, bool cancelled) {
  using K = RoadFailure::Kind;
  using T = ApiRelay::TransportError::Kind;
  // Cancellation outranks the transport's kind: a `closed` error seen after the caller asked to
  // stop is reported as `cancelled`.
  if (cancelled) return RoadFailure(K::cancelled, error.text());
  switch (error.kind()) {
    case T::connect: return RoadFailure(K::connect, error.text(), 0, socketWord(error.code()));
    case T::timedOut: return RoadFailure(K::timedOut);
    case T::untrusted: return RoadFailure(K::untrusted, {}, 0, "tls");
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
      // Rethrowing recovers the error's type for the handlers below. A request error stays
      // `badRequest` even when the caller has cancelled.
      std::rethrow_exception(e);
    } catch (const ApiRelay::RequestError& r) {
      return std::optional(RoadFailure(RoadFailure::Kind::badRequest, r.what()));
    } catch (const ApiRelay::TransportError& t) {
      return std::optional(failure(t, cancelled));
    } catch (...) {
      // An empty result makes `run` apply its own mapping, which also lets its `tooLarge` failure
      // through unchanged.
      return std::optional<RoadFailure>();
    }
  });
}

}  // namespace wren
