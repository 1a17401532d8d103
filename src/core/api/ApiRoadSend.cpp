// The transports behind the API client's roads, one request at a time.

#include "core/api/ApiRoadSend_p.h"

#include "core/roads/ApiRelay.h"
#include "core/roads/BaseRoad.h"
#include "core/roads/EdgeTunnel.h"
#include "core/roads/PinSet.h"
#include "platform/async/Within.h"
#include "platform/http/UrlError.h"
#include "platform/http/UrlSession.h"

namespace wren {

namespace {

// The time-out of a substituted transport in the form of the road's own.
[[noreturn]] void throwTimedOut(ApiRoad::Kind kind) {
  switch (kind) {
    case ApiRoad::Kind::base:
      throw http::UrlError(http::UrlError::Code::timedOut, "The request timed out.");
    case ApiRoad::Kind::relay:
      throw ApiRelay::TransportError(ApiRelay::TransportError::Kind::timedOut);
    case ApiRoad::Kind::edge:
      throw EdgeTunnel::Failure(EdgeTunnel::Failure::Kind::timedOut);
  }
  throw http::UrlError(http::UrlError::Code::timedOut, "The request timed out.");
}

boost::asio::awaitable<RoadReply> overSession(std::shared_ptr<http::UrlSession> session, ApiRoad road,
                                              RoadRequest request) {
  http::Request out;
  out.method = std::move(request.method);
  out.url = std::move(road.url);
  // The road's time-out is a limit on a request without progress, started again by every byte
  // that arrives; the session's resource limit bounds the whole exchange.
  out.idleTimeout = std::chrono::duration<double>(request.limits.timeout);
  out.maxBody = request.limits.maxBody;
  for (auto& [name, value] : request.headers) out.headers.emplace_back(name, std::move(value));
  if (request.body) out.body = std::move(*request.body);
  auto exchange = BaseRoad::replyOf(session->data(std::move(out)));
  co_return co_await std::move(exchange);
}

}  // namespace

boost::asio::awaitable<RoadReply> sendOverRoad(ApiRoad road, RoadRequest request, ApiRoadSendDeps deps) {
  const auto timeout = request.limits.timeout;
  const auto kind = road.kind;
  if (kind != ApiRoad::Kind::base && !request.headers.contains("Accept")) {
    request.headers["Accept"] = "application/json";
  }
  if (kind == ApiRoad::Kind::base && !deps.send) {
    auto exchange = overSession(deps.session, std::move(road), std::move(request));
    co_return co_await std::move(exchange);
  }
  if (deps.send) {
    // A substituted transport knows nothing of progress: the road's time-out bounds its exchange.
    auto op = deps.send(std::move(road), std::move(request));
    try {
      auto bounded = within(*deps.clock, timeout, std::move(op));
      co_return co_await std::move(bounded);
    } catch (const TimeoutError&) {
      throwTimedOut(kind);
    }
  }
  const std::chrono::duration<double> seconds = timeout;
  if (kind == ApiRoad::Kind::relay) {
    ApiRelay::SendOptions options;
    options.clock = deps.clock;
    options.resolver = deps.resolver;
    auto sent = ApiRelay::send(road.host, static_cast<int>(road.port), std::move(request.method),
                               std::move(request.path), std::move(request.headers), std::move(request.body), seconds,
                               PinSet::wrenApi(), std::move(options));
    co_return co_await std::move(sent);
  }
  EdgeTunnel::SendOptions options;
  options.resolver = deps.resolver;
  options.random = deps.random;
  if (const Clock* clock = deps.clock) options.now = [clock] { return clock->wallNow(); };
  auto sent = EdgeTunnel::send(road.host, 443, std::move(request.method), std::move(request.path),
                               std::move(request.headers), std::move(request.body), seconds, PinSet::wrenApi(), {},
                               std::move(options));
  co_return co_await std::move(sent);
}

}  // namespace wren
