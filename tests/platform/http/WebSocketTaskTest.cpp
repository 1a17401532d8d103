// The WebSocket client against websockify (a real WebSocket edge) over TLS on loopback, relaying
// to a TCP echo service.
#include "platform/http/WebSocketTask.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"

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
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2.5s);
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

}  // namespace
}  // namespace wren::http
