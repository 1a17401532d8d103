// The WebSocket client against websockify (a real WebSocket edge) over TLS on loopback, relaying
// to a TCP echo service.
#include "platform/http/WebSocketTask.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/WebSocketPeers.h"
#include "support/RealTime.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace wren::http {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Code = UrlError::Code;

const test::TestChain& chain() { return test::testChain(test::KeyKind::p256); }

// websockify with TLS on a fresh loopback address, relaying to socat echoing with cat.
class Edge {
 public:
  Edge() {
    echoAddress_ = test::freshLoopback();
    echo_ = std::make_unique<test::Child>(
        std::vector<std::string>{"socat", "TCP-LISTEN:7,bind=" + echoAddress_ + ",reuseaddr,fork", "EXEC:cat"},
        dir_.path() / "echo.log");
    if (!test::waitForPort(echoAddress_, 7)) throw std::runtime_error("echo did not start");
    for (int attempt = 0; attempt < 3; ++attempt) {
      address_ = test::freshLoopback();
      edge_ = std::make_unique<test::Child>(
          std::vector<std::string>{"websockify", "--cert=" + (chain().dir / "chain.pem").string(),
                                   "--key=" + (chain().dir / "key.pem").string(), "--ssl-only", address_ + ":443",
                                   echoAddress_ + ":7"},
          dir_.path() / "edge.log");
      if (test::waitForPort(address_, 443, 10s)) return;
      edge_.reset();
    }
    throw std::runtime_error("websockify did not start");
  }
  WebSocketConfig config() const {
    WebSocketConfig c;
    c.trust = tls::TrustStore::make({chain().rootPem});
    c.resolve = {{"api.wren.test", address_}};
    c.requestTimeout = 5s;
    c.resourceTimeout = 20s;
    return c;
  }

 private:
  test::TempDir dir_;
  std::string echoAddress_, address_;
  std::unique_ptr<test::Child> echo_, edge_;
};

// Runs a test body coroutine to its end; a UrlError it throws is returned.
std::optional<UrlError> run(std::function<asio::awaitable<void>()> body) {
  auto done = test::run<UrlError>(body(), 30s);
  EXPECT_EQ(done.completions, 1);
  return done.error;
}

TEST(WebSocketTask, EchoCapIdleLimitAndClose) {
  Edge edge;
  std::string echoed;
  auto error = run([&]() -> asio::awaitable<void> {
    auto ws = co_await WebSocketTask::connect("wss://api.wren.test/", edge.config());
    co_await ws->sendBinary(toBytes("hello"));
    auto m = co_await ws->receive();
    EXPECT_FALSE(m.text);
    echoed = asString(m.data);
    auto start = std::chrono::steady_clock::now();
    co_await ws->close(1000, 2s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s + test::loadSlack);
  });
  EXPECT_FALSE(error) << error->what();
  EXPECT_EQ(echoed, "hello");

  // This edge closes on text frames (code 1003): the peer's close ends the task's receive.
  error = run([&]() -> asio::awaitable<void> {
    auto ws = co_await WebSocketTask::connect("wss://api.wren.test/", edge.config());
    co_await ws->send("text");
    co_await ws->receive();
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::networkConnectionLost) << error->what();

  auto capped = edge.config();
  capped.maxMessage = 100;
  error = run([&]() -> asio::awaitable<void> {
    auto ws = co_await WebSocketTask::connect("wss://api.wren.test/", capped);
    co_await ws->sendBinary(Bytes(1000, 'x'));
    co_await ws->receive();
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::dataLengthExceedsMaximum) << error->what();

  auto idle = edge.config();
  idle.requestTimeout = 0.3s;
  auto start = std::chrono::steady_clock::now();
  error = run([&]() -> asio::awaitable<void> {
    auto ws = co_await WebSocketTask::connect("wss://api.wren.test/", idle);
    start = std::chrono::steady_clock::now();
    co_await ws->receive();
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::timedOut) << error->what();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 0.29s);

  auto untrusted = edge.config();
  untrusted.trust = tls::TrustStore::make({});
  error = run([&]() -> asio::awaitable<void> { co_await WebSocketTask::connect("wss://api.wren.test/", untrusted); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::serverCertificateHasUnknownRoot) << error->what();

  error = run([&]() -> asio::awaitable<void> { co_await WebSocketTask::connect("ws://api.wren.test/", edge.config()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::unsupportedURL);
}

// A server that completes the upgrade and then breaks the protocol fails the receive as a bad
// server response, not as a TLS failure or a lost connection.
TEST(WebSocketTask, ProtocolViolationsAreBadServerResponses) {
  const std::string upgraded =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: {accept}\r\n\r\n";
  struct Case {
    const char* what;
    std::string frame;
  } cases[] = {
      {"reserved bit without an extension", std::string("\xC2\x01x", 3)},
      {"masked frame from the server", std::string("\x82\x81\x01\x02\x03\x04x", 7)},
      {"unknown opcode", std::string("\x83\x00", 2)},
      {"control frame in pieces", std::string("\x09\x00", 2)},
      {"continuation of nothing", std::string("\x80\x01x", 3)},
      {"text that is not UTF-8", std::string("\x81\x02\xFF\xFE", 4)},
      {"close code out of range", std::string("\x88\x02\x03\xE7", 4)},
  };
  for (const auto& c : cases) {
    test::ScriptedWebSocketEdge server(chain(), upgraded + c.frame);
    WebSocketConfig config;
    config.trust = tls::TrustStore::make({chain().rootPem});
    config.resolve = {{"api.wren.test", "127.0.0.1"}};
    config.requestTimeout = 5s;
    config.resourceTimeout = 10s;
    auto error = run([&]() -> asio::awaitable<void> {
      auto ws = co_await WebSocketTask::connect("wss://api.wren.test:" + std::to_string(server.port()) + "/", config);
      co_await ws->receive();
    });
    ASSERT_TRUE(error) << c.what;
    EXPECT_EQ(error->code(), Code::badServerResponse) << c.what << ": " << error->what();
  }
}

}  // namespace
}  // namespace wren::http
