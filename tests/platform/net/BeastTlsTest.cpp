// An HTTP/1.1 exchange over TLS on loopback, both ends written as Asio coroutines with Beast: the
// client verifies the server's certificate against a trust anchor and the host name.
#include "support/TestCerts.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <gtest/gtest.h>

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Serves a single connection: accept, handshake, one request, one reply that repeats the request's
// target. The acceptor and context are references, so the caller must keep both alive while this
// coroutine can still run.
asio::awaitable<void> serveOne(tcp::acceptor& acceptor, asio::ssl::context& ctx) {
  boost::system::error_code ec_;
  auto sock = co_await acceptor.async_accept(asio::use_awaitable);
  asio::ssl::stream<tcp::socket> tls(std::move(sock), ctx);
  co_await tls.async_handshake(asio::ssl::stream_base::server, asio::use_awaitable);
  boost::beast::flat_buffer buf;
  http::request<http::string_body> req;
  co_await http::async_read(tls, buf, req, asio::use_awaitable);
  http::response<http::string_body> res{http::status::ok, 11};
  res.set(http::field::content_type, "application/json");
  res.body() = "{\"path\":\"" + std::string(req.target()) + "\"}";
  // Sets Content-Length from the body, which tells the client where the reply ends without waiting
  // for the connection to close.
  res.prepare_payload();
  co_await http::async_write(tls, res, asio::use_awaitable);
  // The client may close without a close_notify; either way the exchange is over.
  co_await tls.async_shutdown(asio::redirect_error(asio::use_awaitable, ec_));
}

// Connects, verifies the server and returns the reply's body; any failure on the way leaves as an
// exception. The host is taken by value because it is still needed after the coroutine has been
// suspended.
asio::awaitable<std::string> fetch(asio::ssl::context& ctx, tcp::endpoint ep, std::string host) {
  auto ex = co_await asio::this_coro::executor;
  asio::ssl::stream<tcp::socket> tls(ex, ctx);
  co_await tls.next_layer().async_connect(ep, asio::use_awaitable);
  // Sends the name in the handshake (SNI). The name, the verify mode and the callback must all be
  // set before the handshake that uses them.
  SSL_set_tlsext_host_name(tls.native_handle(), host.c_str());
  tls.set_verify_mode(asio::ssl::verify_peer);
  // Trusting the chain does not tie it to a host; this callback adds the comparison with the name.
  tls.set_verify_callback(asio::ssl::host_name_verification(host));
  co_await tls.async_handshake(asio::ssl::stream_base::client, asio::use_awaitable);
  http::request<http::empty_body> req{http::verb::get, "/v1/status", 11};
  req.set(http::field::host, host);
  co_await http::async_write(tls, req, asio::use_awaitable);
  boost::beast::flat_buffer buf;
  http::response<http::string_body> res;
  co_await http::async_read(tls, buf, res, asio::use_awaitable);
  co_return res.body();
}

// If time runs out both members stay empty, so neither the success test nor the refusal test
// passes by accident.
struct Exchange {
  std::string body;
  std::exception_ptr error;
};

// Runs one exchange between a server that presents a certificate for one name and a client that
// trusts the one made for another or the same name.
Exchange run(const std::string& trusted, const std::string& presented, const std::string& host) {
  auto cert = wren::test::makeSelfSigned(presented);
  asio::io_context io;
  asio::ssl::context server(asio::ssl::context::tls_server);
  server.use_certificate_chain(asio::buffer(cert.certPem));
  server.use_private_key(asio::buffer(cert.keyPem), asio::ssl::context::pem);
  asio::ssl::context client(asio::ssl::context::tls_client);
  // The certificates are self-signed, so the client has to hold the presented one itself as its
  // anchor. Different names give an anchor that does not vouch for the server.
  auto anchor = trusted == presented ? cert : wren::test::makeSelfSigned(trusted);
  client.add_certificate_authority(asio::buffer(anchor.certPem));

  // Port 0 lets the system choose. The acceptor is already listening once constructed, so the
  // client can connect whichever coroutine runs first.
  tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  // Detached also discards an exception, so when the client refuses the handshake the server side
  // ends quietly and only the client's error is reported.
  asio::co_spawn(io, serveOne(acceptor, server), asio::detached);
  Exchange out;
  asio::co_spawn(io, fetch(client, acceptor.local_endpoint(), host),
                 [&](std::exception_ptr e, std::string body) {
                   out.error = e;
                   out.body = std::move(body);
                   acceptor.close();
                   // Ends run_for at once instead of waiting for the server's shutdown or the 10 s
                   // limit.
                   io.stop();
                 });
  io.run_for(std::chrono::seconds(10));
  return out;
}

}  // namespace

TEST(BeastTls, ExchangeOverVerifiedTls) {
  auto r = run("api.wren.test", "api.wren.test", "api.wren.test");
  ASSERT_FALSE(r.error);
  EXPECT_EQ(r.body, R"({"path":"/v1/status"})");
}

TEST(BeastTls, RefusesUntrustedCertificateAndWrongHost) {
  // First the name matches but the anchor is another certificate; then the anchor is right but the
  // name asked for differs. Each check must refuse by itself.
  EXPECT_TRUE(run("other.wren.test", "api.wren.test", "api.wren.test").error);
  EXPECT_TRUE(run("api.wren.test", "api.wren.test", "evil.wren.test").error);
}
