// The client's own request pipeline, for now over the API host's own base URLs only: the port probe,
// then each candidate URL in order over the client's URL session, the headers built afresh for each.
// The relay, edge, backup-list and inbox roads join this walk when it grows into the full one.

#include "core/api/ApiClient.h"

#include "core/roads/PinRefusals.h"
#include "platform/async/Clock.h"
#include "platform/http/UrlSession.h"

#include <boost/url/parse.hpp>

namespace wren {

namespace {

constexpr const char* unreachable = "Can’t reach Wren right now. Check your connection and try again.";

// Failures after which the next request probes the ports again: the host or the way to it, not the
// request, was at fault.
bool connectionLevel(const http::UrlError& e) {
  using C = http::UrlError::Code;
  switch (e.code()) {
    case C::cannotConnectToHost:
    case C::timedOut:
    case C::networkConnectionLost:
    case C::cannotFindHost:
    case C::secureConnectionFailed:
    case C::notConnectedToInternet:
    case C::serverCertificateUntrusted:
    case C::serverCertificateHasBadDate:
    case C::serverCertificateNotYetValid:
    case C::serverCertificateHasUnknownRoot:
      return true;
    default:
      return false;
  }
}

std::string hostOf(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  return parsed ? std::string(parsed->encoded_host()) : std::string();
}

std::optional<std::int64_t> explicitPort(const std::string& url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed || !parsed->has_port()) return std::nullopt;
  return static_cast<std::int64_t>(parsed->port_number());
}

}  // namespace

class ApiClient::OwnPipeline final : public ApiPipeline {
 public:
  boost::asio::awaitable<RoadReply> perform(ApiClient& client, ApiCall call) override {
    co_await client.probeBasesIfNeeded();
    auto listing = client.candidateURLs(call.path);
    auto urls = co_await std::move(listing);
    for (auto& url : urls) {
      // Built for every road: the token may have changed while the previous one was tried.
      auto building = client.requestHeaders(call.method, call.path, call.body, call.authenticated, call.bearer);
      RoadHeaders headers = co_await std::move(building);
      http::Request request;
      request.method = call.method;
      request.url = url;
      request.headers.assign(headers.begin(), headers.end());
      if (call.body) request.body = *call.body;
      auto session = client.useSession();
      std::optional<http::Response> response;
      bool resetProbe = false;
      try {
        auto exchange = session->data(std::move(request));
        response = co_await std::move(exchange);
      } catch (const http::UrlError& e) {
        // A session cancels a task both for its caller and for a refused pin; only the refusal says
        // anything about the host.
        bool refused = e.code() == http::UrlError::Code::cancelled &&
                       client.env_.pinRefusals.refusedRecently(hostOf(url), client.env_.clock.wallNow());
        resetProbe = e.code() == http::UrlError::Code::cancelled ? refused : connectionLevel(e);
      }
      if (resetProbe) client.lastProbe_ = distantPast;
      if (!response) continue;
      auto remember = client.setRememberedPort(explicitPort(url));
      co_await std::move(remember);
      RoadReply reply;
      reply.status = response->status;
      reply.headers = std::move(response->headers);
      reply.body = std::move(response->body);
      reply.url = std::move(response->url);
      co_return reply;
    }
    throw ApiError::network(unreachable);
  }
};

std::shared_ptr<ApiPipeline> ApiClient::ownPipeline() { return std::make_shared<OwnPipeline>(); }

}  // namespace wren
