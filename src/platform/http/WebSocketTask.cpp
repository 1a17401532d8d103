// The one file of the WebSocket client that instantiates Beast's WebSocket templates.
#include "platform/http/WebSocketTask.h"

#include "platform/http/Transport_p.h"
#include "platform/tls/TlsClient.h"
#include "platform/tls/TrustStore.h"

#include <boost/asio/as_tuple.hpp>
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

namespace wren::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Code = UrlError::Code;
using namespace asio::experimental::awaitable_operators;
constexpr auto tuple = asio::as_tuple(asio::use_awaitable);

std::chrono::steady_clock::duration steady(std::chrono::duration<double> d) {
  if (!(d.count() > 0)) return std::chrono::steady_clock::duration::zero();
  if (d.count() > 1e9) return std::chrono::hours(24 * 365 * 30);
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(d);
}

// A step's failure as a URL error. The WebSocket layer's own errors are the server breaking the
// protocol (a bad frame, a refused or malformed upgrade), not the transport or TLS below it.
[[noreturn]] void failStep(const boost::system::error_code& ec, const char* step) {
  if (ec == websocket::error::closed) throw UrlError(Code::networkConnectionLost, "closed by the peer");
  if (ec.category() == websocket::make_error_code(websocket::error::closed).category())
    throw UrlError(Code::badServerResponse, std::string(step) + ": " + ec.message());
  detail::failTransport(ec, step);
}

}  // namespace

struct WebSocketTask::Impl {
  Impl(asio::any_io_executor ex, asio::ssl::context ctx, WebSocketConfig c)
      : config(std::move(c)), context(std::move(ctx)), ws(ex, context), closeTimer(ex) {}
  WebSocketConfig config;
  asio::ssl::context context;
  websocket::stream<asio::ssl::stream<beast::tcp_stream>> ws;
  beast::flat_buffer buffer;
  std::chrono::steady_clock::time_point deadline;
  bool verifyFailed = false;
  int verifyError = 0;
  // The close handshake a cancelled receive started, and its bound.
  bool closing = false;
  asio::steady_timer closeTimer;

  // Sends the close frame while the read stays pending: the read then ends with the peer's answer
  // (or when the bound closes the socket). Cancelling the read itself would leave the stream
  // failed, unable to send any close frame.
  void beginClose() {
    if (closing) return;
    closing = true;
    ws.async_close(websocket::close_reason(*config.closeOnCancel), [](boost::system::error_code) {});
    closeTimer.expires_after(steady(config.closeBound));
    closeTimer.async_wait([this](boost::system::error_code ec) {
      if (ec) return;
      boost::system::error_code ignored;
      beast::get_lowest_layer(ws).socket().close(ignored);
    });
  }

  asio::awaitable<std::tuple<boost::system::error_code, std::size_t>> readPiece() {
    if (!config.closeOnCancel) co_return co_await ws.async_read_some(buffer, 65536, tuple);
    auto slot = (co_await asio::this_coro::cancellation_state).slot();
    if (slot.is_connected()) slot.assign([this](asio::cancellation_type) { beginClose(); });
    auto result = co_await ws.async_read_some(buffer, 65536, asio::bind_cancellation_slot(asio::cancellation_slot(), tuple));
    if (slot.is_connected()) slot.clear();
    if (closing) closeTimer.cancel();
    co_return result;
  }

  auto& lowest() { return beast::get_lowest_layer(ws); }
  std::chrono::steady_clock::time_point expiry(std::chrono::steady_clock::duration idle) const {
    return std::min(std::chrono::steady_clock::now() + idle, deadline);
  }
  void arm() { lowest().expires_at(expiry(steady(config.requestTimeout))); }
};

WebSocketTask::WebSocketTask(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
WebSocketTask::~WebSocketTask() = default;

asio::awaitable<std::unique_ptr<WebSocketTask>> WebSocketTask::connect(std::string url, WebSocketConfig config) {
  auto t = detail::parseUrl(url, "wss");
  auto ex = co_await asio::this_coro::executor;
  auto store = config.trust ? config.trust : tls::TrustStore::deployment();
  auto impl = std::make_unique<Impl>(ex, asio::ssl::context(tls::newClientContext(store, {"http/1.1"})), config);
  impl->deadline = std::chrono::steady_clock::now() + steady(config.resourceTimeout);
  Impl* self = impl.get();
  tls::prepareConnection(impl->ws.next_layer().native_handle(), t.host, [self, host = t.host](const tls::ServerTrust& trust) {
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
  auto [cec, endpoint] = co_await impl->lowest().async_connect(endpoints, tuple);
  if (cec) detail::failTransport(cec, "connect");
  boost::system::error_code ignored;
  impl->lowest().socket().set_option(tcp::no_delay(true), ignored);
  impl->arm();
  auto [hec] = co_await impl->ws.next_layer().async_handshake(asio::ssl::stream_base::client, tuple);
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
  if (wec) failStep(wec, "WebSocket handshake");
  co_return std::unique_ptr<WebSocketTask>(new WebSocketTask(std::move(impl)));
}

asio::awaitable<void> WebSocketTask::send(std::string text) {
  impl_->ws.text(true);
  impl_->arm();
  auto [ec, n] = co_await impl_->ws.async_write(asio::buffer(text), tuple);
  if (ec) failStep(ec, "send");
}

asio::awaitable<void> WebSocketTask::sendBinary(Bytes data) {
  impl_->ws.binary(true);
  impl_->arm();
  auto [ec, n] = co_await impl_->ws.async_write(asio::buffer(data), tuple);
  if (ec) failStep(ec, "send");
}

asio::awaitable<WebSocketTask::Message> WebSocketTask::receive() {
  // The message is gathered here piece by piece, so an oversized one fails as soon as it passes the
  // cap, whatever its frame header claims, and with its own error rather than the teardown's.
  impl_->buffer.clear();
  Message m;
  do {
    impl_->arm();
    auto [ec, n] = co_await impl_->readPiece();
    if (impl_->closing) throw UrlError(Code::cancelled, "cancelled");
    if (ec) failStep(ec, "receive");
    if (impl_->buffer.size() > impl_->config.maxMessage) {
      boost::system::error_code ignored;
      impl_->lowest().socket().close(ignored);
      throw UrlError(Code::dataLengthExceedsMaximum, "message too big");
    }
  } while (!impl_->ws.is_message_done());
  m.text = impl_->ws.got_text();
  auto data = impl_->buffer.data();
  auto* p = static_cast<const std::uint8_t*>(data.data());
  m.data.assign(p, p + data.size());
  co_return m;
}

asio::awaitable<void> WebSocketTask::close(std::uint16_t code, std::chrono::duration<double> bound) {
  if (impl_->ws.is_open() && !impl_->closing) {
    impl_->lowest().expires_at(impl_->expiry(steady(bound)));
    co_await impl_->ws.async_close(websocket::close_reason(code), tuple);
  }
  boost::system::error_code ignored;
  impl_->lowest().socket().close(ignored);
}

}  // namespace wren::http
