// Who-am-I: a race over the API host's candidate ports on the client's own session, and the
// normal request over all roads when the host did not answer on any.

#include "core/api/ApiClientSend_p.h"

#include "core/api/WhoAmIRace.h"
#include "platform/http/UrlSession.h"

namespace wren {

namespace {

constexpr std::string_view whoamiPath = "/v1/whoami";

// One race request. Member-free on purpose: it captures nothing of the client, whose state may
// change while it runs. Only a 2xx reply that reads as the record counts; a portal's page does not.
boost::asio::awaitable<std::optional<WhoAmI>> fetchWhoAmI(std::shared_ptr<http::UrlSession> session,
                                                         std::vector<std::pair<std::string, std::string>> headers,
                                                         std::string url) {
  http::Request request;
  request.method = "GET";
  request.url = std::move(url);
  request.headers = std::move(headers);
  // A limit on a wait without progress: a reply still arriving is waited for, up to the session's
  // resource limit.
  request.idleTimeout = std::chrono::duration<double>(WhoAmIRace::attemptTimeout);
  auto exchange = session->data(std::move(request));
  http::Response response = co_await std::move(exchange);
  if (response.status < 200 || response.status > 299) co_return std::nullopt;
  try {
    co_return json::decode<WhoAmI>(response.body);
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace

boost::asio::awaitable<WhoAmI> ApiClient::whoami(bool fresh) {
  if (fresh) {
    renewSession();
    // A fresh look goes over a new connection: a kept one may still take the old way out.
    if (const auto& connections = session_->config().connections) connections->closeIdle();
  }
  auto listing = candidateURLs(std::string(whoamiPath));
  auto urls = co_await std::move(listing);
  auto session = useSession();
  // No token and no proof: the race asks only where the service sees this device.
  std::vector<std::pair<std::string, std::string>> headers{{"X-Wren-Version", config_.appVersion},
                                                           {"X-Wren-Platform", config_.platform},
                                                           {"X-Wren-Caps", std::string(capabilities)},
                                                           {"Accept-Language", language()}};
  Clock& clock = env_.clock;
  WhoAmIRace::Fetch fetch = [session, headers](std::string url) {
    return fetchWhoAmI(session, headers, std::move(url));
  };
  auto racing = WhoAmIRace::run(clock, std::move(urls), std::move(fetch));
  auto found = co_await std::move(racing);
  if (found) co_return std::move(*found);
  markCloudflareStalled(env_.clock.wallNow());
  auto fallback = get<WhoAmI>(std::string(whoamiPath), false);
  co_return co_await std::move(fallback);
}

}  // namespace wren
