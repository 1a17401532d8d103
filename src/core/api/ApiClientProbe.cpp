// The base-port probe: which port of the API host answers, asked on every candidate port at once,
// and the remembered winner that leads the candidate URLs of every request.

#include "core/api/ApiClient.h"

#include "platform/async/Race.h"
#include "platform/http/UrlSession.h"

#include <boost/url/parse.hpp>

#include <charconv>
#include <stdexcept>

namespace wren {

namespace {

// Probes again only after this long without a remembered port.
constexpr std::chrono::seconds probeGap{60};
constexpr std::int64_t defaultPort = 443;

// Decimal text with an optional sign, digits only, within 64 bits.
std::optional<std::int64_t> parsePort(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// One candidate found nothing (failure, refusal, time-out, not HTTP); the race goes on without it.
struct NoPort : std::runtime_error {
  NoPort() : std::runtime_error("no reply on this port") {}
};

}  // namespace

boost::asio::awaitable<std::optional<std::int64_t>> ApiClient::rememberedPort() {
  auto text = co_await keychain_.string(Keychain::Key::apiPort);
  if (!text) co_return std::nullopt;
  co_return parsePort(*text);
}

boost::asio::awaitable<void> ApiClient::setRememberedPort(std::optional<std::int64_t> port) {
  std::optional<Bytes> bytes;
  if (port) bytes = toBytes(std::to_string(*port));
  auto write = keychain_.set(std::move(bytes), Keychain::Key::apiPort);
  co_await std::move(write);
}

boost::asio::awaitable<void> ApiClient::probeBasesIfNeeded() {
  auto remembered = co_await rememberedPort();
  if (remembered) co_return;
  auto now = env_.clock.wallNow();
  if (cloudflareStalledRecently(now)) co_return;
  if (now - notes_.lastProbe <= probeGap) co_return;
  notes_.lastProbe = now;

  std::string path = "/v1/status?platform=" + config_.platform;
  auto urls = candidateURLs(path, std::nullopt);
  if (urls.empty()) co_return;
  auto session = useSession();
  std::vector<boost::asio::awaitable<std::int64_t>> tries;
  tries.reserve(urls.size());
  for (auto& url : urls) tries.push_back(probeOne(session, std::move(url)));
  std::optional<std::int64_t> winner;
  try {
    auto racing = race(std::move(tries));
    winner = co_await std::move(racing);
  } catch (const std::exception&) {
    // Every port failed: the request goes on with its roads as planned.
  }
  if (winner && *winner != defaultPort) {
    auto store = setRememberedPort(*winner);
    co_await std::move(store);
  }
}

boost::asio::awaitable<std::int64_t> ApiClient::probeOne(std::shared_ptr<http::UrlSession> session, std::string url) {
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) throw NoPort();
  std::int64_t port = parsed->has_port() ? static_cast<std::int64_t>(parsed->port_number()) : defaultPort;
  http::Request request;
  request.method = "GET";
  request.url = std::move(url);
  request.headers = {{"X-Wren-Version", config_.appVersion},
                     {"X-Wren-Platform", config_.platform},
                     {"X-Wren-Caps", std::string(capabilities)},
                     {"Accept-Language", language()}};
  // A limit on a wait without progress: a port whose reply is still arriving is waited for, up to
  // the session's resource limit.
  request.idleTimeout = std::chrono::duration<double>(timing_.probeTimeout);
  try {
    auto exchange = session->data(std::move(request));
    co_await std::move(exchange);
  } catch (const http::UrlError&) {
    throw NoPort();
  }
  // Any HTTP reply counts, whatever its status: the port is open and speaks to us.
  co_return port;
}

}  // namespace wren
