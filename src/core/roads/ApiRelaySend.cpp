// The relay road's socket work: the pinned exchange, the TCP probe and the race. The only file of
// the road that instantiates Asio coroutines.
#include "core/roads/ApiRelay.h"
#include "platform/async/Clock.h"
#include "platform/async/Race.h"
#include "platform/net/CloseOnExec.h"
#include "platform/net/Resolver.h"
#include "platform/tls/TlsClient.h"
#include "platform/tls/TrustStore.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>

#include <openssl/err.h>

#include <array>
#include <charconv>
#include <cmath>

namespace wren::ApiRelay {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

// Socket errors keep their errno so callers test them against std::errc, not numbers of a platform.
std::error_code portable(const boost::system::error_code& ec) {
  if (ec.category() == boost::system::system_category() || ec.category() == boost::system::generic_category())
    return std::make_error_code(static_cast<std::errc>(ec.value()));
  if (ec == asio::error::eof) return std::make_error_code(std::errc::connection_aborted);
  return {};
}

TransportError connectError(const boost::system::error_code& ec) {
  return TransportError(TransportError::Kind::connect, ec.message(), portable(ec));
}

// Saturating: an infinite or very long time-out means "never", not a negative one.
Clock::Duration steady(std::chrono::duration<double> d) { return secondsToDuration(d.count()); }

// The addresses of `name` as endpoints on `port`, or why there are none.
asio::awaitable<std::vector<tcp::endpoint>> endpointsOf(const net::Resolver& resolver, const std::string& name, int port) {
  std::vector<tcp::endpoint> out;
  for (const auto& a : co_await resolver.lookup(name, static_cast<std::uint16_t>(port))) {
    out.emplace_back(a, static_cast<unsigned short>(port));
  }
  co_return out;
}

// Ends with the exchange's result; never throws, so the deadline race sees the first to finish.
struct Outcome {
  std::optional<Response> response;
  std::optional<TransportError> error;
};

struct SslCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};

asio::awaitable<Outcome> exchange(asio::ssl::stream<tcp::socket>& stream, const net::Resolver& resolver,
                                  std::string relayHost, int port, const Bytes& bytes) {
  std::vector<tcp::endpoint> endpoints;
  try {
    endpoints = co_await endpointsOf(resolver, relayHost, port);
  } catch (const net::LookupError& e) {
    co_return Outcome{{}, TransportError(TransportError::Kind::connect, e.what())};
  }
  auto [cec, endpoint] = co_await net::connectCloseOnExec(stream.next_layer(), endpoints);
  if (cec) co_return Outcome{{}, connectError(cec)};
  // The TLS finish and the request leave as two small writes; without this the second waits for a
  // delayed acknowledgement from a relay that has nothing to send back yet (about 40 ms).
  boost::system::error_code ignored;
  stream.next_layer().set_option(tcp::no_delay(true), ignored);
  auto [hec] = co_await stream.async_handshake(asio::ssl::stream_base::client, tuple);
  if (hec) {
    if (tls::refusedByHook(stream.native_handle())) co_return Outcome{{}, TransportError(TransportError::Kind::untrusted)};
    co_return Outcome{{}, connectError(hec)};
  }
  auto [wec, written] = co_await asio::async_write(stream, asio::buffer(bytes), tuple);
  if (wec) co_return Outcome{{}, connectError(wec)};

  ReplyReader reader;
  std::array<std::uint8_t, 65536> buffer;
  while (true) {
    auto [ec, n] = co_await stream.async_read_some(asio::buffer(buffer), tuple);
    reader.feed(ByteView(buffer.data(), n));
    // A peer that closes without a TLS close_notify still ends the stream here: the framing, not
    // the alert, says whether the reply is whole.
    bool ended = ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
    try {
      co_return Outcome{reader.result(ended), {}};
    } catch (const ParseFailure& f) {
      // A reply that can no longer become valid ends the exchange now, not at the deadline.
      if (f.error == ParseError::tooLarge) co_return Outcome{{}, TransportError(TransportError::Kind::tooLarge)};
      if (ended) {
        co_return Outcome{{}, TransportError(reader.received() == 0 ? TransportError::Kind::closed
                                                                    : TransportError::Kind::malformed)};
      }
      if (ec == asio::error::operation_aborted) co_return Outcome{{}, TransportError(TransportError::Kind::closed)};
      if (ec) co_return Outcome{{}, connectError(ec)};
      if (f.error == ParseError::malformed) co_return Outcome{{}, TransportError(TransportError::Kind::malformed)};
    }
  }
}

std::string replyUrl(std::string_view path) {
  std::string url = "https://" + std::string(host()) + std::string(path);
  if (boost::urls::parse_uri(url)) return url;
  return "https://" + std::string(host()) + "/";
}

}  // namespace

asio::awaitable<Reply> send(std::string relayHost, int port, std::string method, std::string path, Headers headers,
                            std::optional<Bytes> body, std::chrono::duration<double> timeout, PinSet pinSet,
                            SendOptions options) {
  Bytes bytes = request(method, path, headers, body);
  port = std::clamp(port, 0, 65535);
  if (port == 0) throw TransportError(TransportError::Kind::connect, "bad port");

  auto store = options.trust ? options.trust : tls::TrustStore::deployment();
  asio::ssl::context context(tls::newClientContext(store, {"http/1.1"}));
  auto ex = co_await asio::this_coro::executor;
  asio::ssl::stream<tcp::socket> stream(ex, context);
  const Clock* clock = options.clock;
  std::string apiHost(host());
  tls::prepareConnection(stream.native_handle(), apiHost,
                         [pinSet = std::move(pinSet), clock, apiHost](const tls::ServerTrust& trust) {
                           return trusted(trust, apiHost, pinSet,
                                          clock ? clock->wallNow() : std::chrono::system_clock::now());
                         });

  asio::steady_timer deadline(ex, steady(timeout));
  auto expiry = [&]() -> asio::awaitable<bool> {
    auto [ec] = co_await deadline.async_wait(tuple);
    // Closing the socket ends whatever step the exchange is in, even one that ignores cancellation.
    boost::system::error_code ignored;
    stream.next_layer().close(ignored);
    co_return !ec;
  };
  net::Resolver fallback;
  const net::Resolver& resolver = options.resolver ? *options.resolver : fallback;
  auto result = co_await (exchange(stream, resolver, std::move(relayHost), port, bytes) || expiry());
  ERR_clear_error();
  if (result.index() == 1) {
    if (std::get<1>(result)) throw TransportError(TransportError::Kind::timedOut);
    throw TransportError(TransportError::Kind::closed);
  }
  auto& outcome = std::get<0>(result);
  if (outcome.error) throw *outcome.error;
  Reply reply;
  reply.status = outcome.response->status;
  reply.headers = std::move(outcome.response->headers);
  reply.body = std::move(outcome.response->body);
  reply.url = replyUrl(path);
  co_return reply;
}

asio::awaitable<bool> tcpOpens(std::string hostName, int port, std::chrono::duration<double> timeout,
                               const net::Resolver* resolver) {
  port = std::clamp(port, 0, 65535);
  if (port == 0) co_return false;
  auto ex = co_await asio::this_coro::executor;
  tcp::socket socket(ex);
  net::Resolver fallback;
  const net::Resolver& names = resolver ? *resolver : fallback;
  asio::steady_timer deadline(ex, steady(timeout));
  auto attempt = [&]() -> asio::awaitable<bool> {
    std::vector<tcp::endpoint> endpoints;
    try {
      endpoints = co_await endpointsOf(names, hostName, port);
    } catch (const net::LookupError&) {
      co_return false;
    }
    auto [cec, endpoint] = co_await net::connectCloseOnExec(socket, endpoints);
    co_return !cec;
  };
  auto expiry = [&]() -> asio::awaitable<void> {
    co_await deadline.async_wait(tuple);
    boost::system::error_code ignored;
    socket.close(ignored);
  };
  auto result = co_await (attempt() || expiry());
  boost::system::error_code ignored;
  socket.close(ignored);
  co_return result.index() == 0 && std::get<0>(result);
}

asio::awaitable<std::optional<std::string>> race(std::vector<Candidate> list, std::chrono::duration<double> timeout,
                                                 const net::Resolver* resolver) {
  if (list.empty()) co_return std::nullopt;
  // A candidate that does not open ends with an exception, so the first success wins and the race
  // cancels the rest.
  std::vector<asio::awaitable<std::string>> tries;
  for (const auto& c : list) {
    tries.push_back([](Candidate c, std::chrono::duration<double> t, const net::Resolver* r) -> asio::awaitable<std::string> {
      if (!co_await tcpOpens(c.host, c.port, t, r)) throw std::runtime_error("does not open");
      co_return c.key();
    }(c, timeout, resolver));
  }
  try {
    co_return co_await wren::race(std::move(tries));
  } catch (const std::exception&) {
    co_return std::nullopt;
  }
}

}  // namespace wren::ApiRelay
