/*
 * Carries one API request as a single data task of a URL session and hands back the seam's reply
 * or a `RoadFailure`. The constructor picks the mode: with a given `session_`, `send` uses that
 * session and its fixed URL; without one it builds a pinned session for the request. Both paths
 * meet in `replyOf`, which reshapes the response, and then in `mapped`, which gives
 * `roadcall::run` a translator built on `failure`.
 */
#include "core/roads/BaseRoad.h"

#include "core/roads/PinningDelegate.h"
#include "core/roads/RoadCall_p.h"
#include "platform/http/UrlSession.h"

namespace wren {

// Leaves `session_` null, which is what `send` tests to build a session of its own.
BaseRoad::BaseRoad(const Environment& env, Config config) : env_(env), config_(std::move(config)) {}

RoadFailure BaseRoad::failure(const http::UrlError& error, bool cancelled) {
  using K = RoadFailure::Kind;
  using C = http::UrlError::Code;
  // Must come before the switch: there `C::cancelled` means a pin refusal, so a caller who stopped
  // would be told `untrusted`.
  if (cancelled) return RoadFailure(K::cancelled);
  switch (error.code()) {
    case C::timedOut: return RoadFailure(K::timedOut, error.what());
    // The last argument tells apart failures that share the kind `connect`: dns, refused, offline
    // or tls.
    case C::cannotFindHost: return RoadFailure(K::connect, error.what(), 0, "dns");
    case C::cannotConnectToHost: return RoadFailure(K::connect, error.what(), 0, "refused");
    case C::notConnectedToInternet: return RoadFailure(K::connect, error.what(), 0, "offline");
    case C::secureConnectionFailed: return RoadFailure(K::connect, error.what(), 0, "tls");
    case C::networkConnectionLost: return RoadFailure(K::closed, error.what());
    case C::serverCertificateUntrusted:
    case C::serverCertificateHasBadDate:
    case C::serverCertificateNotYetValid:
    case C::serverCertificateHasUnknownRoot: return RoadFailure(K::untrusted, error.what(), 0, "tls");
    case C::insecureRedirect: return RoadFailure(K::untrusted, error.what());
    // The caller did not cancel: the pinning delegate refused the host.
    case C::cancelled: return RoadFailure(K::untrusted, error.what(), 0, "pinned");
    case C::badServerResponse:
    case C::httpTooManyRedirects: return RoadFailure(K::malformed, error.what());
    case C::badURL:
    case C::unsupportedURL: return RoadFailure(K::badRequest, error.what());
    case C::dataLengthExceedsMaximum: return RoadFailure(K::tooLarge, error.what());
    case C::cannotCreateFile:
    case C::cannotWriteToFile: return RoadFailure(K::closed, error.what());
  }
  // Reached by a code the switch does not name; it counts as a connect failure without a detail.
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

namespace {

boost::asio::awaitable<RoadReply> mapped(boost::asio::awaitable<RoadReply> exchange, const RoadLimits& limits) {
  return roadcall::run(std::move(exchange), limits, [](std::exception_ptr e, bool cancelled) {
    try {
      std::rethrow_exception(e);
    } catch (const http::UrlError& u) {
      return std::optional(BaseRoad::failure(u, cancelled));
    } catch (...) {
      // The empty optional marks an exception that is no `UrlError` as one this translator has no
      // kind for.
      return std::optional<RoadFailure>();
    }
  });
}

}  // namespace

// `config_` stays at its defaults, since `send` reads no pins, trust or base URL from it while
// `session_` is set.
BaseRoad::BaseRoad(const Environment& env, std::shared_ptr<http::UrlSession> session, std::string url)
    : env_(env), session_(std::move(session)), url_(std::move(url)) {}

boost::asio::awaitable<RoadReply> BaseRoad::send(RoadRequest request) {
  if (session_) {
    http::Request r;
    r.method = std::move(request.method);
    r.url = url_;
    // The time-out is a limit on a request without progress, started again by every byte that
    // arrives; the session's resource limit bounds the whole exchange.
    r.idleTimeout = roadcall::seconds(request.limits.timeout);
    r.maxBody = request.limits.maxBody;
    for (auto& [name, value] : request.headers) r.headers.emplace_back(name, std::move(value));
    if (request.body) r.body = std::move(*request.body);
    return mapped(replyOf(session_->data(std::move(r))), request.limits);
  }
  http::SessionConfig config;
  config.requestTimeout = roadcall::seconds(request.limits.timeout);
  // Idle and total limit are equal here, so with 15 seconds a reply still trickling in at second
  // 15 is ended, while in the branch above each byte restarts the count.
  config.resourceTimeout = config.requestTimeout;
  // A host this delegate refuses comes back as `C::cancelled`, which `failure` turns into
  // `untrusted`.
  config.delegate = std::make_shared<PinningDelegate>(config_.pins, env_.clock, env_.pinRefusals);
  config.trust = config_.trust;
  config.resolver = &env_.resolver;
  config.maxBody = request.limits.maxBody;
  http::Request r;
  r.method = request.method;
  // Plain joining, so the path must bring its own leading slash.
  r.url = config_.baseUrl + request.path;
  for (auto& [name, value] : request.headers) r.headers.emplace_back(name, value);
  if (request.body) r.body = std::move(*request.body);
  // The task copies what it needs of the session, which may go at once.
  auto exchange = replyOf(http::UrlSession(std::move(config)).data(std::move(r)));
  return mapped(std::move(exchange), request.limits);
}

}  // namespace wren
