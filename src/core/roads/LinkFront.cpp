/*
 * Decides whether a browser link keeps its own host or goes out with the host replaced by its
 * front. `reachable` asks `moved` for the replacement first, so an address without a front returns
 * before any network traffic; otherwise it awaits the probe and picks one of the two addresses.
 * The default probe, `hostLoads`, streams a page through a URL session made for that one call. The
 * host table and the account host are built once from the compiled deployment and only read
 * afterwards.
 */
#include "core/roads/LinkFront.h"

#include "platform/text/Ascii.h"

#include "platform/deploy/Deployment.h"
#include "platform/http/UrlSession.h"

#include <boost/asio/error.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <cstdint>
#include <optional>

namespace wren::LinkFront {
namespace {

// A caller that was cancelled gets no answer: whatever the probe made of the cancellation (a
// failure, or a host that does not load), the caller ends cancelled.
boost::asio::awaitable<void> endIfCancelled() {
  auto state = co_await boost::asio::this_coro::cancellation_state;
  if (state.cancelled() != boost::asio::cancellation_type::none)
    throw boost::system::system_error(boost::asio::error::operation_aborted);
}

}  // namespace

const std::map<std::string, std::string>& fronts() {
  static const auto table = [] {
    std::map<std::string, std::string> t;
    // Keys are lowered because lookups lower the host too; `emplace` keeps the first entry when
    // two hosts differ only in letter case.
    for (const auto& f : Deployment::compiled().linkFronts) t.emplace(ascii::lower(f.host), f.front);
    return t;
  }();
  return table;
}

const std::string& accountHost() {
  // Position decides: the first `linkFronts` entry is the account host, so reordering that list
  // changes which host is probed at "/static/app.js".
  static const std::string host =
      Deployment::compiled().linkFronts.empty() ? std::string() : ascii::lower(Deployment::compiled().linkFronts.front().host);
  return host;
}

std::optional<std::string> moved(std::string_view address) {
  auto parsed = boost::urls::parse_uri_reference(address);
  if (!parsed || !parsed->has_authority()) return std::nullopt;
  std::string host = ascii::lower(parsed->encoded_host());
  if (host.empty()) return std::nullopt;
  auto it = fronts().find(host);
  if (it == fronts().end()) return std::nullopt;
  boost::urls::url url(*parsed);
  try {
    // Throws when the front's text is not a valid encoded host; that entry then counts as having
    // no front.
    url.set_encoded_host(it->second);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::string(url.buffer());
}

boost::asio::awaitable<bool> hostLoads(std::string host, ProbeOptions options) {
  std::string url = "https://" + host + (host == accountHost() ? "/static/app.js" : "/");
  auto parsed = boost::urls::parse_uri(url);
  if (!parsed) co_return true;

  http::SessionConfig config;
  config.requestTimeout = options.timeout;
  config.resourceTimeout = options.timeout;
  config.trust = options.trust;
  config.resolve = options.resolve;
  http::UrlSession session(config);
  http::Request request;
  request.url = url;
  // The page counts as loading the moment enough of it has arrived: the rest is never waited for.
  std::uint64_t arrived = 0;
  http::StreamHandler handler;
  handler.head = [](const http::Response& head, std::optional<std::uint64_t>) { return head.status < 500; };
  handler.body = [&arrived](ByteView piece) {
    arrived += piece.size();
    // False once the total reaches the threshold: with pieces of 16384 bytes the first returns
    // true and the second, at 32768, returns false.
    return arrived < probeBytes;
  };
  bool loads = false;
  try {
    auto end = co_await session.stream(std::move(request), std::move(handler));
    // Both conditions must hold: a 404 with 40000 bytes counts as loading, a 200 that ends after
    // 10000 bytes does not.
    loads = end.response.status < 500 && end.received >= probeBytes;
  } catch (const std::exception&) {
    loads = false;
  }
  // The catch above also swallows an exception raised by cancellation, so the caller's state is
  // checked before false is returned as a verdict on the host.
  co_await endIfCancelled();
  co_return loads;
}

boost::asio::awaitable<std::string> reachable(std::string address, Probe loads) {
  auto parsed = boost::urls::parse_uri_reference(address);
  if (!parsed || parsed->scheme() != "https" || !parsed->has_authority() || parsed->encoded_host().empty())
    co_return address;
  std::string host = ascii::lower(parsed->encoded_host());
  auto front = moved(address);
  if (!front) co_return address;
  bool ok = false;
  try {
    ok = co_await loads(host);
  } catch (const std::exception&) {
    // A probe that cannot run counts as a host that does not load.
    ok = false;
  }
  co_await endIfCancelled();
  // An error inside the probe left `ok` false, so it leads to the front just as a host that does
  // not load.
  co_return ok ? address : *front;
}

boost::asio::awaitable<std::string> reachable(std::string address) {
  auto loads = [](std::string host) { return hostLoads(std::move(host)); };
  auto probing = reachable(std::move(address), std::move(loads));
  co_return co_await std::move(probing);
}

}  // namespace wren::LinkFront
