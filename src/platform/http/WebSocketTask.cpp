// The one file of the WebSocket client that instantiates Beast's WebSocket templates.
#include "platform/http/WebSocketTask.h"

#include "platform/http/Transport_p.h"
#include "platform/net/CloseOnExec.h"
#include "platform/tls/TlsClient.h"
#include "platform/tls/TrustStore.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_state.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <openssl/err.h>

#include <array>
#include <cstdint>
#include <tuple>

namespace wren::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Code = UrlError::Code;
using namespace asio::experimental::awaitable_operators;
using detail::steady;
using detail::tuple;

// The TLS stream under the WebSocket layer, watched for one thing: a close frame the WebSocket layer
// writes on its own while reading. Without a close frame of the peer to answer, that is its answer
// to a protocol violation; the error of the teardown that follows (a reset, a close answered while
// TLS shuts down) then reaches the reader in place of the violation, so the violation is noted here.
class WatchedStream {
 public:
  using next_layer_type = asio::ssl::stream<beast::tcp_stream>;
  using executor_type = next_layer_type::executor_type;

  WatchedStream(asio::any_io_executor ex, asio::ssl::context& context) : next_(std::move(ex), context) {}

  executor_type get_executor() noexcept { return next_.get_executor(); }
  next_layer_type& next_layer() noexcept { return next_; }
  const next_layer_type& next_layer() const noexcept { return next_; }

  template <class Buffers, class Token>
  auto async_read_some(const Buffers& buffers, Token&& token) {
    return next_.async_read_some(buffers, std::forward<Token>(token));
  }
  template <class Buffers, class Token>
  auto async_write_some(const Buffers& buffers, Token&& token) {
    note(buffers);
    return next_.async_write_some(buffers, std::forward<Token>(token));
  }

  /// Set once this side starts a close handshake of its own.
  bool ownClose = false;
  /// A close frame went out that this side did not start, with a violation's code.
  bool unaskedClose = false;

  friend void teardown(beast::role_type role, WatchedStream& s, boost::system::error_code& ec) {
    using boost::beast::websocket::teardown;
    teardown(role, s.next_, ec);
  }
  template <class Handler>
  friend void async_teardown(beast::role_type role, WatchedStream& s, Handler&& handler) {
    using boost::beast::websocket::async_teardown;
    async_teardown(role, s.next_, std::forward<Handler>(handler));
  }

 private:
  // A client's close frame is written whole: FIN and opcode 8, the mask bit and a length up to 125,
  // the mask, the payload; nothing else of ours starts that way and has exactly that size. The
  // layer's answers to a violation carry "protocol error", "bad payload" or "too big".
  template <class Buffers>
  void note(const Buffers& buffers) {
    if (ownClose || unaskedClose) return;
    std::array<std::uint8_t, 8> head{};
    if (asio::buffer_copy(asio::buffer(head), buffers) != head.size()) return;
    if (head[0] != 0x88 || (head[1] & 0x80) == 0 || (head[1] & 0x7F) > 125 || (head[1] & 0x7F) < 2) return;
    if (asio::buffer_size(buffers) != std::size_t{6} + (head[1] & 0x7F)) return;
    const int code = ((head[6] ^ head[2]) << 8) | (head[7] ^ head[3]);
    if (code == websocket::close_code::protocol_error || code == websocket::close_code::bad_payload ||
        code == websocket::close_code::too_big)
      unaskedClose = true;
  }

  next_layer_type next_;
};

}  // namespace

struct WebSocketTask::Impl : std::enable_shared_from_this<WebSocketTask::Impl> {
  Impl(asio::any_io_executor ex, asio::ssl::context ctx, WebSocketConfig c)
      : config(std::move(c)), context(std::move(ctx)), ws(ex, context), closeTimer(ex) {}
  WebSocketConfig config;
  asio::ssl::context context;
  websocket::stream<WatchedStream> ws;
  beast::flat_buffer buffer;
  std::chrono::steady_clock::time_point deadline;
  bool verifyFailed = false;
  int verifyError = 0;
  // The close handshake a cancelled receive started, and whether its close frame is out.
  bool closing = false;
  bool closeSent = false;
  asio::steady_timer closeTimer;

  WatchedStream& watched() { return ws.next_layer(); }
  auto& tlsStream() { return ws.next_layer().next_layer(); }
  auto& lowest() { return beast::get_lowest_layer(ws); }
  void closeSocket() {
    boost::system::error_code ignored;
    lowest().socket().close(ignored);
  }

  // A step's failure as a URL error. The WebSocket layer's own errors, and any failure after it
  // closed on a violation, are the server breaking the protocol (a bad frame, a refused or malformed
  // upgrade), not the transport or TLS below it.
  [[noreturn]] void fail(const boost::system::error_code& ec, const char* step) {
    // The peer's close frame came first: what the teardown met afterwards does not change that.
    const auto peerCode = ws.reason().code;
    const bool peerClosed = peerCode != websocket::close_code::none;
    // No close code above 4999 is defined; the WebSocket layer lets them through.
    if ((watched().unaskedClose && !peerClosed) || peerCode > 4999)
      throw UrlError(Code::badServerResponse, std::string(step) + ": the server broke the WebSocket protocol (" +
                                                  ec.message() + ")");
    if (ec == websocket::error::closed || peerClosed) throw UrlError(Code::networkConnectionLost, "closed by the peer");
    if (ec.category() == websocket::make_error_code(websocket::error::closed).category())
      throw UrlError(Code::badServerResponse, std::string(step) + ": " + ec.message());
    detail::failTransport(ec, step);
  }

  // Sends the close frame while the read stays pending (cancelling the read itself would leave the
  // stream failed, unable to send any close frame), then ends the read at once: the receive side of
  // the socket is shut, so the read ends without waiting for the peer's answer. The close
  // operation's handler shares ownership of this object, so it may outlive the task.
  void beginClose() {
    if (closing) return;
    closing = true;
    watched().ownClose = true;
    ws.async_close(websocket::close_reason(*config.closeOnCancel),
                   [self = shared_from_this()](boost::system::error_code) {
                     self->closeSent = true;
                     self->closeTimer.cancel();
                   });
    boost::system::error_code ignored;
    lowest().socket().shutdown(tcp::socket::shutdown_receive, ignored);
  }

  asio::awaitable<std::tuple<boost::system::error_code, std::size_t>> readPiece() {
    if (!config.closeOnCancel) co_return co_await ws.async_read_some(buffer, 65536, tuple);
    auto slot = (co_await asio::this_coro::cancellation_state).slot();
    if (slot.is_connected()) slot.assign([this](asio::cancellation_type) { beginClose(); });
    auto result = co_await ws.async_read_some(buffer, 65536, asio::bind_cancellation_slot(asio::cancellation_slot(), tuple));
    if (slot.is_connected()) slot.clear();
    co_return result;
  }

  std::chrono::steady_clock::time_point expiry(std::chrono::steady_clock::duration idle) const {
    return std::min(std::chrono::steady_clock::now() + idle, deadline);
  }
  void arm() { lowest().expires_at(expiry(steady(config.requestTimeout))); }
};

WebSocketTask::WebSocketTask(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}

WebSocketTask::~WebSocketTask() {
  // A close operation still under way holds the state; closing the socket ends it promptly.
  impl_->closeTimer.cancel();
  impl_->closeSocket();
}

asio::awaitable<std::unique_ptr<WebSocketTask>> WebSocketTask::connect(std::string url, WebSocketConfig config) {
  auto t = detail::parseUrl(url, "wss");
  auto ex = co_await asio::this_coro::executor;
  auto store = config.trust ? config.trust : tls::TrustStore::deployment();
  auto impl = std::make_shared<Impl>(ex, asio::ssl::context(tls::newClientContext(store, {"http/1.1"})), config);
  impl->deadline = std::chrono::steady_clock::now() + steady(config.resourceTimeout);
  Impl* self = impl.get();
  tls::prepareConnection(impl->tlsStream().native_handle(), t.host, [self, host = t.host](const tls::ServerTrust& trust) {
    bool ok = trust.evaluate(host).has_value();
    if (!ok) {
      self->verifyFailed = true;
      self->verifyError = trust.lastVerifyError();
    }
    return ok;
  });

  tcp::resolver::results_type endpoints;
  {
    const std::string name = detail::connectName(config.resolve, t);
    tcp::resolver resolver(ex);
    asio::steady_timer timer(ex, impl->expiry(steady(config.requestTimeout)) - std::chrono::steady_clock::now());
    auto r = co_await (resolver.async_resolve(name, t.port, tuple) || timer.async_wait(tuple));
    if (r.index() == 1) throw UrlError(Code::timedOut, "name lookup timed out");
    auto [ec, results] = std::get<0>(r);
    if (ec) detail::failTransport(ec, "lookup");
    endpoints = results;
  }
  impl->arm();
  auto [cec, endpoint] = co_await net::connectCloseOnExec(impl->lowest(), endpoints);
  if (cec) detail::failTransport(cec, "connect");
  boost::system::error_code ignored;
  impl->lowest().socket().set_option(tcp::no_delay(true), ignored);
  impl->arm();
  auto [hec] = co_await impl->tlsStream().async_handshake(asio::ssl::stream_base::client, tuple);
  ERR_clear_error();
  if (hec) {
    if (impl->verifyFailed) throw UrlError(detail::certificateCode(impl->verifyError), "certificate refused");
    if (hec == beast::error::timeout) throw UrlError(Code::timedOut, "TLS handshake timed out");
    if (hec == asio::error::operation_aborted) throw UrlError(Code::cancelled, "cancelled");
    // A socket failure under the handshake (a reset, above all) is the connection's, not TLS's.
    if (hec.category() == boost::system::system_category()) detail::failTransport(hec, "TLS handshake");
    throw UrlError(Code::secureConnectionFailed, "TLS handshake: " + hec.message());
  }
  impl->ws.set_option(websocket::stream_base::timeout{websocket::stream_base::none(), websocket::stream_base::none(), false});
  impl->arm();
  websocket::response_type upgrade;
  auto [wec] = co_await impl->ws.async_handshake(upgrade, t.hostHeader, t.target, tuple);
  if (wec) impl->fail(wec, "WebSocket handshake");
  co_return std::unique_ptr<WebSocketTask>(new WebSocketTask(std::move(impl)));
}

// Each operation holds the state by a shared owner for as long as it runs and never touches the task
// after its first wait: the task may be destroyed under it, which closes the socket and so ends the
// operation promptly, with nothing left to touch but the state it holds.

asio::awaitable<void> WebSocketTask::send(std::string text) {
  auto impl = impl_;
  impl->ws.text(true);
  impl->arm();
  auto [ec, n] = co_await impl->ws.async_write(asio::buffer(text), tuple);
  if (ec) impl->fail(ec, "send");
}

asio::awaitable<void> WebSocketTask::sendBinary(Bytes data) {
  auto impl = impl_;
  impl->ws.binary(true);
  impl->arm();
  auto [ec, n] = co_await impl->ws.async_write(asio::buffer(data), tuple);
  if (ec) impl->fail(ec, "send");
}

asio::awaitable<WebSocketTask::Message> WebSocketTask::receive() {
  auto impl = impl_;
  // The message is gathered here piece by piece, so an oversized one fails as soon as it passes the
  // cap, whatever its frame header claims, and with its own error rather than the teardown's.
  impl->buffer.clear();
  Message m;
  do {
    impl->arm();
    auto [ec, n] = co_await impl->readPiece();
    if (impl->closing) throw UrlError(Code::cancelled, "cancelled");
    if (ec) impl->fail(ec, "receive");
    if (impl->buffer.size() > impl->config.maxMessage) {
      impl->closeSocket();
      throw UrlError(Code::dataLengthExceedsMaximum, "message too big");
    }
  } while (!impl->ws.is_message_done());
  m.text = impl->ws.got_text();
  auto data = impl->buffer.data();
  auto* p = static_cast<const std::uint8_t*>(data.data());
  m.data.assign(p, p + data.size());
  co_return m;
}

asio::awaitable<void> WebSocketTask::close(std::uint16_t code, std::chrono::duration<double> bound) {
  auto owner = impl_;
  Impl& impl = *owner;
  if (impl.closing) {
    // A cancelled receive sent the close frame: wait only for it to be out, not for an answer.
    if (!impl.closeSent) {
      impl.closeTimer.expires_at(impl.expiry(steady(bound)));
      co_await impl.closeTimer.async_wait(tuple);
    }
  } else if (impl.ws.is_open()) {
    impl.watched().ownClose = true;
    impl.lowest().expires_at(impl.expiry(steady(bound)));
    co_await impl.ws.async_close(websocket::close_reason(code), tuple);
  }
  impl.closeSocket();
}

}  // namespace wren::http
