// The edge road's socket work: TCP and TLS to the edge host, the WebSocket upgrade, and the inner
// TLS to the API host running over the WebSocket as a byte stream. The only file of the road that
// instantiates Asio coroutines.
#include "core/roads/EdgeTunnel.h"

#include "core/roads/EdgeWebSocketFramer.h"
#include "platform/deploy/Deployment.h"
#include "platform/deploy/ResolveTable.h"
#include "platform/net/CloseOnExec.h"
#include "platform/async/Clock.h"
#include "platform/net/Resolver.h"
#include "platform/random/OpenSslRandom.h"
#include "platform/tls/TlsClient.h"
#include "platform/tls/TrustStore.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/co_spawn.hpp>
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
#include <cmath>
#include <cstring>

namespace wren::EdgeTunnel {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;
using namespace asio::experimental::awaitable_operators;
// Makes every awaited operation return its error code as a value beside the byte count instead of
// throwing, so a read that delivers bytes together with an error loses neither.
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

using Outer = asio::ssl::stream<tcp::socket>;

// Saturating: an infinite or very long time-out means "never", not a negative one.
Clock::Duration steady(std::chrono::duration<double> d) { return secondsToDuration(d.count()); }

// Uses the generic category on purpose: `message` recognises it and prints the errno text.
error_code posix(std::errc e) { return error_code(static_cast<int>(e), boost::system::generic_category()); }

// A TLS stream cut off without a close notice counts as ended, just like one that was shut down
// properly.
bool ended(const error_code& ec) { return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated; }

// The WebSocket as a byte stream for the inner TLS: reads unwrap frames (answering pings and closes
// below), writes wrap bytes into binary frames. The inner TLS client reads and writes one after the
// other in this exchange, so the outer stream never sees two writes at once.
class WebSocketStream {
 public:
  using executor_type = asio::any_io_executor;
  using lowest_layer_type = WebSocketStream;

  // Keeps references only, so the outer stream and the framer must outlive this object; `send`
  // declares them first.
  WebSocketStream(Outer& outer, EdgeWebSocketFramer& framer) : outer_(outer), framer_(framer) {}

  /// Bytes that arrived with the upgrade reply, read before anything else.
  void begin(Bytes early) {
    // Must run before the inner handshake starts, because it replaces `pending_` and resets the
    // read position.
    pending_ = std::move(early);
    at_ = 0;
  }

  executor_type get_executor() { return outer_.get_executor(); }
  lowest_layer_type& lowest_layer() { return *this; }
  const lowest_layer_type& lowest_layer() const { return *this; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    // Adapts the `readSome` coroutine to Asio's handler interface. The handler ignores the
    // exception pointer, which is why `readSome` must turn its exceptions into error codes. It
    // also carries no cancellation slot, so cancelling the inner TLS operation does not reach the
    // coroutine; closing the outer socket is what ends it.
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, asio::mutable_buffer into) {
          asio::co_spawn(outer_.get_executor(), readSome(into),
                         [h = std::move(handler)](std::exception_ptr, std::tuple<error_code, std::size_t> r) mutable {
                           std::move(h)(std::get<0>(r), std::get<1>(r));
                         });
        },
        token, first(buffers));
  }

  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    // Same bridge as for reads: `writeSome` reports through its tuple, and an exception that
    // escaped it would go unseen.
    return asio::async_initiate<Token, void(error_code, std::size_t)>(
        [this](auto handler, asio::const_buffer from) {
          asio::co_spawn(outer_.get_executor(), writeSome(from),
                         [h = std::move(handler)](std::exception_ptr, std::tuple<error_code, std::size_t> r) mutable {
                           std::move(h)(std::get<0>(r), std::get<1>(r));
                         });
        },
        token, first(buffers));
  }

 private:
  template <class Buffers>
  static auto first(const Buffers& buffers) {
    // A "some" operation may move less than it was offered, so serving one buffer is enough and
    // the caller comes back for the rest. Empty buffers are skipped, because picking one would
    // complete with zero bytes while others still wait. The sequence must hold at least one
    // buffer.
    for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
      if (it->size() > 0) return *it;
    }
    return *asio::buffer_sequence_begin(buffers);
  }

  // Serves leftover payload first and touches the network only when `pending_` is used up. An
  // error that arrives with payload is stored in `end_` and reported by a later call, after that
  // payload has been handed out.
  asio::awaitable<std::tuple<error_code, std::size_t>> readSome(asio::mutable_buffer into) {
    // A read into no room completes at once, as on a socket: the TLS stream issues one and waits for
    // it before it goes on, so blocking here until the next frame would stall a reply in mid-flow.
    if (into.size() == 0) co_return std::tuple{error_code{}, std::size_t{0}};
    try {
      std::array<std::uint8_t, EdgeWebSocketFramer::maxRead> chunk;
      // Loops because one network read may yield no payload at all, for example half a frame or a
      // lone ping; returning zero bytes without an error would tell the TLS layer nothing useful.
      while (at_ == pending_.size()) {
        if (end_) co_return std::tuple{end_, std::size_t{0}};
        pending_.clear();
        at_ = 0;
        auto [ec, n] = co_await outer_.async_read_some(asio::buffer(chunk), tuple);
        // Looks at the bytes before the error, since both can come from the same read.
        if (n > 0) {
          auto actions = framer_.handleInput(ByteView(chunk.data(), n));
          if (!actions.down.empty()) {
            // Replies to control frames go out from the read side. This relies on no `writeSome`
            // being in progress on the outer stream.
            auto [wec, written] = co_await asio::async_write(outer_, asio::buffer(actions.down), tuple);
            // The read's own error wins over a failed reply, but a failure reported by the framer
            // replaces both.
            if (wec && !ec) ec = wec;
          }
          pending_ = std::move(actions.up);
          if (actions.failed) ec = posix(*actions.failed);
        }
        if (ec) end_ = ec;
      }
      // Hands out at most what fits and remembers the position. With 3000 bytes pending and room
      // for 1000, three calls move `at_` to 1000, 2000 and 3000, and the fourth reads from the
      // network again.
      std::size_t n = std::min(into.size(), pending_.size() - at_);
      std::memcpy(into.data(), pending_.data() + at_, n);
      at_ += n;
      co_return std::tuple{error_code{}, n};
    } catch (...) {
      co_return std::tuple{streamError(std::current_exception()), std::size_t{0}};
    }
  }

  asio::awaitable<std::tuple<error_code, std::size_t>> writeSome(asio::const_buffer from) {
    if (from.size() == 0) co_return std::tuple{error_code{}, std::size_t{0}};
    try {
      // Caps one frame at `maxChunk`; the caller sees the short count and writes the remainder in
      // further calls.
      std::size_t n = std::min(from.size(), EdgeWebSocketFramer::maxChunk);
      auto bytes = framer_.handleOutput(ByteView(static_cast<const std::uint8_t*>(from.data()), n));
      auto [ec, written] = co_await asio::async_write(outer_, asio::buffer(bytes), tuple);
      // Reports the payload bytes taken from the caller, not `written`, which counts the framed
      // bytes. A failed write reports zero even if part of the frame went out.
      co_return std::tuple{ec, ec ? std::size_t{0} : n};
    } catch (...) {
      co_return std::tuple{streamError(std::current_exception()), std::size_t{0}};
    }
  }

  Outer& outer_;
  EdgeWebSocketFramer& framer_;
  // Unwrapped payload not yet handed to the inner TLS; the bytes before `at_` have been delivered.
  Bytes pending_;
  std::size_t at_ = 0;
  // Once set it stays set, so later reads fail with the same error as soon as `pending_` is empty.
  error_code end_;
};

using Inner = asio::ssl::stream<WebSocketStream&>;

// Holds either a response or a failure, never both; `send` checks the failure first and otherwise
// relies on the response being there.
struct Outcome {
  std::optional<HttpText::Response> response;
  std::optional<Failure> failure;
};

Outcome failed(Failure f) { return Outcome{{}, std::move(f)}; }

// Turns a fallback failure into the most telling one the boxes know of.
Failure why(Box& upgrade, Box& trust, Failure fallback) {
  // The trust verdict comes first: the inner handshake runs only after a successful upgrade, so
  // the upgrade status would not explain its failure.
  if (trust.readStatus() == 1) return Failure(Failure::Kind::untrusted);
  auto status = upgrade.readStatus();
  // Without a status, or with 101, the upgrade is not to blame and the fallback stands. A 429
  // becomes `busy`, and a 503 becomes `refused` with status 503.
  if (!status || *status == 101) return fallback;
  if (*status == 429) return Failure(Failure::Kind::busy);
  return Failure::refused(*status);
}

std::string message(const error_code& ec) {
  // A framer failure reads as the platform's text of its errno ("Connection refused", ...).
  if (ec.category() == boost::system::generic_category()) return std::generic_category().message(ec.value());
  return ec.message();
}

struct Exchange {
  std::string host;
  int port = 0;
  std::string method;
  std::string path;
  ApiRelay::Headers headers;
  std::optional<Bytes> body;
  std::chrono::steady_clock::duration connectWithin{};
  // The boxes are shared because the framer and the inner trust hook hold them too and fill them
  // while the exchange runs.
  std::shared_ptr<Box> upgradeBox = std::make_shared<Box>();
  std::shared_ptr<Box> trustBox = std::make_shared<Box>();
  // Not owned; points at the caller's resolver or at the fallback living in `send`'s frame.
  const net::Resolver* resolver = nullptr;
};

// Races name lookup plus connect against a single timer, so a slow lookup leaves less time for the
// connect. Returns nothing on success and the error otherwise.
asio::awaitable<std::optional<error_code>> connectTcp(tcp::socket& socket, const Exchange& x) {
  auto ex = co_await asio::this_coro::executor;
  asio::steady_timer limit(ex, x.connectWithin);
  auto attempt = [&]() -> asio::awaitable<error_code> {
    std::vector<tcp::endpoint> endpoints;
    try {
      for (const auto& a : co_await x.resolver->lookup(x.host, static_cast<std::uint16_t>(x.port))) {
        endpoints.emplace_back(a, static_cast<unsigned short>(x.port));
      }
    } catch (const net::LookupError&) {
      // Returned as a code, because the race waits for the first success: a thrown lookup error
      // would hold the result back until the timer fired.
      co_return asio::error::make_error_code(asio::error::host_not_found);
    }
    auto [cec, endpoint] = co_await net::connectCloseOnExec(socket, endpoints);
    co_return cec;
  };
  auto expiry = [&]() -> asio::awaitable<void> {
    auto [ec] = co_await limit.async_wait(tuple);
    // The timer was cancelled, usually because the connect finished first; closing the socket here
    // would drop the new connection.
    if (ec) co_return;
    error_code ignored;
    socket.close(ignored);
  };
  auto r = co_await (attempt() || expiry());
  if (r.index() == 1) co_return posix(std::errc::timed_out);
  auto ec = std::get<0>(r);
  if (ec) co_return ec;
  error_code ignored;
  // Sends small frames at once instead of letting TCP hold them back to merge them. Failure to set
  // it does not matter to the exchange.
  socket.set_option(tcp::no_delay(true), ignored);
  co_return std::nullopt;
}

// Runs the steps strictly in order: TCP, outer TLS, upgrade, inner TLS, request, reply. Each step
// needs the one before it, and failures come back as outcomes.
asio::awaitable<Outcome> exchange(Outer& outer, Inner& inner, EdgeWebSocketFramer& framer, WebSocketStream& ws,
                                  const Exchange& x) {
  auto& upgradeBox = *x.upgradeBox;
  auto& trustBox = *x.trustBox;
  // For a break after the outer TLS is up: asks the boxes for the real cause before falling back
  // to the text of the error.
  auto broke = [&](const error_code& ec) { return failed(why(upgradeBox, trustBox, Failure::connect(message(ec)))); };

  if (auto ec = co_await connectTcp(outer.next_layer(), x)) co_return failed(Failure::connect(message(*ec)));
  auto [hec] = co_await outer.async_handshake(asio::ssl::stream_base::client, tuple);
  if (hec) co_return failed(Failure::connect(message(hec)));

  // The upgrade: the layer above stays blocked until the framer is ready.
  auto request = framer.start();
  if (auto [wec, n] = co_await asio::async_write(outer, asio::buffer(request), tuple); wec) co_return broke(wec);
  Bytes early;
  {
    std::array<std::uint8_t, EdgeWebSocketFramer::maxRead> chunk;
    while (!framer.upgraded()) {
      auto [ec, n] = co_await outer.async_read_some(asio::buffer(chunk), tuple);
      if (n > 0) {
        auto actions = framer.handleInput(ByteView(chunk.data(), n));
        if (!actions.down.empty()) co_await asio::async_write(outer, asio::buffer(actions.down), tuple);
        // The edge may send the first frames in the same read as its upgrade reply; their payload
        // belongs to the inner TLS and is kept for `begin`.
        early.insert(early.end(), actions.up.begin(), actions.up.end());
        if (actions.failed) co_return broke(posix(*actions.failed));
      }
      // An error that comes with the completed upgrade is left for the next read to find. An end
      // before that becomes `connection_aborted`, unless a status already read gives a better
      // reason.
      if (ec && !framer.upgraded()) co_return broke(ended(ec) ? posix(std::errc::connection_aborted) : ec);
    }
  }
  ws.begin(std::move(early));

  auto [ihec] = co_await inner.async_handshake(asio::ssl::stream_base::client, tuple);
  if (ihec) {
    // Records the refusal so that `broke` reports `untrusted` rather than a plain connection
    // error.
    if (tls::refusedByHook(inner.native_handle())) trustBox.set(1, std::nullopt);
    co_return broke(ihec);
  }

  auto headers = x.headers;
  if (auto ticket = upgradeBox.readTicket()) {
    // Any spelling of the caller's header gives way to the edge's ticket.
    for (auto it = headers.begin(); it != headers.end();) {
      std::string name = it->first;
      for (auto& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      it = name == "x-wren-edge" ? headers.erase(it) : std::next(it);
    }
    headers["X-Wren-Edge"] = *ticket;
  }
  // Built again although `send` already built it once as a check, since the ticket is known only
  // now.
  auto bytes = ApiRelay::request(x.method, x.path, headers, x.body);
  if (auto [wec, n] = co_await asio::async_write(inner, asio::buffer(bytes), tuple); wec) {
    co_return failed(Failure::connect(message(wec)));
  }

  HttpText::ReplyReader reader;
  std::array<std::uint8_t, EdgeWebSocketFramer::maxRead> buffer;
  while (true) {
    auto [ec, n] = co_await inner.async_read_some(asio::buffer(buffer), tuple);
    // Fed before the error is examined, so the last bytes of a stream still count.
    reader.feed(ByteView(buffer.data(), n));
    bool complete = ended(ec);
    try {
      // `result` throws while the reply is unfinished, so the exception is the normal way round
      // this loop. A complete reply returns at once, without waiting for the peer to close.
      co_return Outcome{reader.result(complete), {}};
    } catch (const HttpText::ParseFailure& f) {
      // A reply that can no longer become valid ends the exchange now, not at the deadline.
      if (f.error == HttpText::ParseError::tooLarge) co_return failed(Failure(Failure::Kind::tooLarge));
      if (f.error == HttpText::ParseError::malformed && !complete) co_return failed(Failure(Failure::Kind::handshake));
    }
    if (!ec) continue;
    // After an error other than an end of stream, the bytes so far get one last try as a finished
    // reply before the break is reported.
    if (!complete) {
      try {
        co_return Outcome{reader.result(true), {}};
      } catch (const HttpText::ParseFailure&) {
      }
      co_return broke(ec);
    }
    co_return failed(Failure(reader.received() == 0 ? Failure::Kind::closed : Failure::Kind::handshake));
  }
}

// The deadline race waits for the first success, so an escaped exception would stall the exchange
// until its deadline; every failure leaves as an outcome instead.
asio::awaitable<Outcome> guarded(Outer& outer, Inner& inner, EdgeWebSocketFramer& framer, WebSocketStream& ws,
                                 const Exchange& x) {
  try {
    co_return co_await exchange(outer, inner, framer, ws, x);
  } catch (const Failure& f) {
    co_return failed(f);
  } catch (const std::exception& e) {
    // Also catches the exception a cancelled coroutine raises; `send` then replaces this outcome
    // with `closed`.
    co_return failed(Failure::connect(e.what()));
  }
}

// Falls back to the host's root when the path does not form a valid URL: "/a b" contains a raw
// space, so the result ends in "/".
std::string replyUrl(std::string_view path) {
  std::string url = "https://" + std::string(ApiRelay::host()) + std::string(path);
  if (boost::urls::parse_uri(url)) return url;
  return "https://" + std::string(ApiRelay::host()) + "/";
}

// Asio's context takes ownership of the raw handle and frees it when this object goes.
struct SslCtx {
  explicit SslCtx(SSL_CTX* c) : context(c) {}
  asio::ssl::context context;
};

}  // namespace

asio::awaitable<ApiRelay::Reply> send(std::string host, int port, std::string method, std::string path,
                                      ApiRelay::Headers headers, std::optional<Bytes> body,
                                      std::chrono::duration<double> timeout, PinSet pinSet, OuterTrust outerTrust,
                                      SendOptions options) {
  // A request that could not be written fails before any connection, as on the relay road.
  (void)ApiRelay::request(method, path, headers, body);
  port = std::clamp(port, 0, 65535);
  if (port == 0) throw Failure::connect("bad port");

  Exchange x;
  x.host = std::move(host);
  x.port = port;
  x.method = std::move(method);
  x.path = std::move(path);
  x.headers = std::move(headers);
  x.body = std::move(body);
  // Rounds up to whole seconds with a floor of one: 2.3 gives 3, while 0.2, 0 and negative values
  // give 1.
  double whole = std::ceil(std::max(timeout.count(), 0.0));
  x.connectWithin = steady(std::chrono::duration<double>(std::max(whole, 1.0)));
  // Lives in this coroutine's frame, so the pointer in `x` stays valid until the exchange is over.
  std::optional<net::Resolver> fallback;
  if (!options.resolver) {
    fallback.emplace(net::ResolverConfig{.overrides = options.resolve ? options.resolve : &Deployment::compiled().resolve});
  }
  x.resolver = options.resolver ? options.resolver : &*fallback;

  auto store = options.trust ? options.trust : tls::TrustStore::deployment();
  // Offers only HTTP/1.1, because the upgrade request is an HTTP/1.1 mechanism and would not work
  // on a connection negotiated as HTTP/2.
  SslCtx outerContext(tls::newClientContext(store, {"http/1.1"}));
  SslCtx innerContext(tls::newClientContext(store, {"http/1.1"}));
  auto ex = co_await asio::this_coro::executor;

  // Declaration order matters from here on: the inner stream refers to `ws`, which refers to the
  // outer stream and the framer, and destruction runs in reverse.
  Outer outer(ex, outerContext.context);
  tls::prepareConnection(outer.native_handle(), x.host, outerTrust ? tls::TrustHook(outerTrust) : tls::TrustHook{});

  EdgeWebSocketFramer framer({x.host, x.upgradeBox}, options.random ? *options.random : systemRandom());
  WebSocketStream ws(outer, framer);
  Inner inner(ws, innerContext.context);
  std::string apiHost(ApiRelay::host());
  auto now = options.now;
  auto trustBox = x.trustBox;
  tls::prepareConnection(inner.native_handle(), apiHost,
                         [pinSet = std::move(pinSet), now, apiHost, trustBox](const tls::ServerTrust& trust) {
                           // The clock is read when the certificate is judged, not when the
                           // exchange is set up.
                           bool ok = ApiRelay::trusted(trust, apiHost, pinSet,
                                                       now ? now() : std::chrono::system_clock::now());
                           if (!ok) trustBox->set(1, std::nullopt);
                           return ok;
                         });

  // Compares before adding so the sum cannot overflow: 30 s plus 15 s gives 45 s, while an
  // infinite time-out stays at the maximum instead of wrapping to a negative value.
  asio::steady_timer deadline(ex, steady(timeout) >= Clock::Duration::max() - steady(options.coldStart)
                                      ? Clock::Duration::max()
                                      : steady(timeout) + steady(options.coldStart));
  auto expiry = [&]() -> asio::awaitable<bool> {
    auto [ec] = co_await deadline.async_wait(tuple);
    // Closing the socket ends whatever step the exchange is in, even one that ignores cancellation.
    error_code ignored;
    // Runs on success as well, since the finished exchange cancels the timer; the reply has been
    // read completely by then.
    outer.next_layer().close(ignored);
    // True only when the deadline really passed, false when the wait was cancelled.
    co_return !ec;
  };
  // The race returns only after both sides have finished, so neither can touch these locals after
  // they are destroyed.
  auto result = co_await (guarded(outer, inner, framer, ws, x) || expiry());
  // OpenSSL's error queue belongs to the thread, so entries left here could be mistaken for errors
  // of another connection served by the same thread.
  ERR_clear_error();
  // A cancelled caller sees `closed`, whichever step the cancellation broke.
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) {
    throw Failure(Failure::Kind::closed);
  }
  if (result.index() == 1) {
    if (std::get<1>(result)) throw Failure(Failure::Kind::timedOut);
    throw Failure(Failure::Kind::closed);
  }
  auto& outcome = std::get<0>(result);
  if (outcome.failure) throw *outcome.failure;
  ApiRelay::Reply reply;
  reply.status = outcome.response->status;
  reply.headers = std::move(outcome.response->headers);
  reply.body = std::move(outcome.response->body);
  reply.url = replyUrl(x.path);
  co_return reply;
}

}  // namespace wren::EdgeTunnel
