#include "core/roads/BaseRoad.h"

#include "core/roads/PinningDelegate.h"
#include "core/roads/RoadCall_p.h"
#include "platform/http/UrlSession.h"

namespace wren {

BaseRoad::BaseRoad(const Environment& env, Config config) : env_(env), config_(std::move(config)) {}

RoadFailure BaseRoad::failure(const http::UrlError& error, bool cancelled) {
  using K = RoadFailure::Kind;
  using C = http::UrlError::Code;
  if (cancelled) return RoadFailure(K::cancelled);
  switch (error.code()) {
    case C::timedOut: return RoadFailure(K::timedOut, error.what());
    case C::cannotFindHost:
    case C::cannotConnectToHost:
    case C::notConnectedToInternet:
    case C::secureConnectionFailed: return RoadFailure(K::connect, error.what());
    case C::networkConnectionLost: return RoadFailure(K::closed, error.what());
    case C::serverCertificateUntrusted:
    case C::serverCertificateHasBadDate:
    case C::serverCertificateNotYetValid:
    case C::serverCertificateHasUnknownRoot:
    case C::insecureRedirect:
    case C::cancelled: return RoadFailure(K::untrusted, error.what());  // the caller did not cancel: the delegate refused
    case C::badServerResponse:
    case C::httpTooManyRedirects: return RoadFailure(K::malformed, error.what());
    case C::badURL:
    case C::unsupportedURL: return RoadFailure(K::badRequest, error.what());
    case C::dataLengthExceedsMaximum: return RoadFailure(K::tooLarge, error.what());
    case C::cannotCreateFile:
    case C::cannotWriteToFile: return RoadFailure(K::closed, error.what());
  }
  return RoadFailure(K::connect, error.what());
}

boost::asio::awaitable<RoadReply> BaseRoad::replyOf(boost::asio::awaitable<http::Response> data) {
  auto response = co_await std::move(data);
  RoadReply reply;
  reply.status = response.status;
  reply.headers = std::move(response.headers);
  reply.body = std::move(response.body);
  reply.url = std::move(response.url);
  co_return reply;
}

boost::asio::awaitable<RoadReply> BaseRoad::send(RoadRequest request) {
  http::SessionConfig config;
  config.requestTimeout = roadcall::seconds(request.limits.timeout);
  config.resourceTimeout = config.requestTimeout;
  config.delegate = std::make_shared<PinningDelegate>(config_.pins, env_.clock, env_.pinRefusals);
  config.trust = config_.trust;
  config.resolver = &env_.resolver;
  config.maxBody = request.limits.maxBody;
  http::Request r;
  r.method = request.method;
  r.url = config_.baseUrl + request.path;
  for (auto& [name, value] : request.headers) r.headers.emplace_back(name, value);
  if (request.body) r.body = std::move(*request.body);
  // The task copies what it needs of the session, which may go at once.
  auto exchange = replyOf(http::UrlSession(std::move(config)).data(std::move(r)));
  return roadcall::run(std::move(exchange), request.limits, [](std::exception_ptr e, bool cancelled) {
    try {
      std::rethrow_exception(e);
    } catch (const http::UrlError& u) {
      return std::optional(failure(u, cancelled));
    } catch (...) {
      return std::optional<RoadFailure>();
    }
  });
}

}  // namespace wren
