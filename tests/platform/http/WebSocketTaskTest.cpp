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
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

namespace wren::http {
namespace webSocketTaskTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Code = UrlError::Code;

// The edges in these tests present this chain and most clients trust its rootPem, so a handshake
// succeeds unless a test changes the trust store.
const test::TestChain& chain() { return test::testChain(test::KeyKind::p256); }

// websockify with TLS on a fresh loopback address, relaying to socat echoing with cat.
class Edge {
 public:
  // Starts the echo service first, then websockify in front of it, and returns only once both
  // ports accept connections. Ports 7 and 443 are fixed, so each listener gets a loopback address
  // of its own instead of a free port. When a step throws, the members built so far are destroyed.
  Edge() {
    echoAddress_ = test::freshLoopback();
    // The fork option makes socat serve every connection with its own cat, which lets one Edge
    // carry several connections in a row.
    echo_ = std::make_unique<test::Child>(
        std::vector<std::string>{"socat", "TCP-LISTEN:7,bind=" + echoAddress_ + ",reuseaddr,fork", "EXEC:cat"},
        dir_.path() / "echo.log");
    if (!test::waitForPort(echoAddress_, 7)) throw std::runtime_error("echo did not start");
    // Up to three tries, each on a new address, with ten seconds for the port to open.
    for (int attempt = 0; attempt < 3; ++attempt) {
      address_ = test::freshLoopback();
      edge_ = std::make_unique<test::Child>(
          std::vector<std::string>{"websockify", "--cert=" + (chain().dir / "chain.pem").string(),
                                   "--key=" + (chain().dir / "key.pem").string(), "--ssl-only", address_ + ":443",
                                   echoAddress_ + ":7"},
          dir_.path() / "edge.log");
      if (test::waitForPort(address_, 443, 10s)) return;
      // Drops the child of the failed try before the next one starts and writes to the same log
      // path.
      edge_.reset();
    }
    throw std::runtime_error("websockify did not start");
  }
  // A working client setup that the tests then alter one field at a time. The resolve entry leads
  // the name in the URL to the loopback address while the certificate is still checked against
  // api.wren.test. Both timeouts are shorter than the 30 s that run() allows, so the task's own
  // limit is reached first.
  WebSocketConfig config() const {
    WebSocketConfig c;
    c.trust = tls::TrustStore::make({chain().rootPem});
    c.resolve = {{"api.wren.test", address_}};
    c.requestTimeout = 5s;
    c.resourceTimeout = 20s;
    return c;
  }

 private:
  // Declared first and therefore destroyed last: the log directory and the addresses outlive both
  // children.
  test::TempDir dir_;
  std::string echoAddress_, address_;
  // Members go in reverse order, so websockify is dropped before the echo service it relays to.
  std::unique_ptr<test::Child> echo_, edge_;
};

// Runs a test body coroutine to its end; a UrlError it throws is returned.
std::optional<UrlError> run(std::function<asio::awaitable<void>()> body) {
  // The body coroutine reads its captures through the lambda object. That object lives in the body
  // parameter until this function returns, so it outlasts the coroutine.
  auto done = test::run<UrlError>(body(), 30s);
  // The completion must come exactly once; none at all or a second one fails here even if the
  // error looks right.
  EXPECT_EQ(done.completions, 1);
  return done.error;
}

// One edge serves six connections in turn: a plain echo, a text frame, a message over the cap, an
// idle wait, an empty trust store and a ws URL. Each has its own task, so an ended connection does
// not affect the next.
TEST(WebSocketTask, EchoCapIdleLimitAndClose) {
  Edge edge;
  std::string echoed;
  auto error = run([&]() -> asio::awaitable<void> {
    auto ws = co_await WebSocketTask::connect("wss://api.wren.test/", edge.config());
    co_await ws->sendBinary(toBytes("hello"));
    auto m = co_await ws->receive();
    EXPECT_FALSE(m.text);
    echoed = asString(m.data);
    // Only the close is timed. It may use the whole 2 s bound it is given, plus the slack for a
    // loaded machine, but no more.
    auto start = std::chrono::steady_clock::now();
    co_await ws->close(1000, 2s);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s + test::loadSlack);
  });
  // The streamed message is evaluated only when the check fails, so error is not dereferenced
  // while it is empty. The checks below use ASSERT_TRUE first because they read error->code()
  // afterwards.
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
  // The echo of 1000 bytes is ten times this cap. The test accepts the error from either the send
  // or the receive, as both run in the same body.
  capped.maxMessage = 100;
  error = run([&]() -> asio::awaitable<void> {
    auto ws = co_await WebSocketTask::connect("wss://api.wren.test/", capped);
    co_await ws->sendBinary(Bytes(1000, 'x'));
    co_await ws->receive();
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::dataLengthExceedsMaximum) << error->what();

  auto idle = edge.config();
  // Nothing is sent on this connection, so the receive has no data to wait for and the request
  // timeout acts as a limit on idle time.
  idle.requestTimeout = 0.3s;
  auto start = std::chrono::steady_clock::now();
  error = run([&]() -> asio::awaitable<void> {
    auto ws = co_await WebSocketTask::connect("wss://api.wren.test/", idle);
    // Restarted after the connect, so the time spent on the handshake cannot make a receive that
    // gives up too early look long enough.
    start = std::chrono::steady_clock::now();
    co_await ws->receive();
  });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::timedOut) << error->what();
  // The lower bound is 10 ms under the 0.3 s limit to leave room for timer rounding. The upper end
  // is not checked here; a hang would run into the 30 s of run().
  EXPECT_GE(std::chrono::steady_clock::now() - start, 0.29s);

  auto untrusted = edge.config();
  // With no anchors at all even the right chain must be refused, and connect itself has to throw,
  // since this body does nothing else.
  untrusted.trust = tls::TrustStore::make({});
  error = run([&]() -> asio::awaitable<void> { co_await WebSocketTask::connect("wss://api.wren.test/", untrusted); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::serverCertificateHasUnknownRoot) << error->what();

  error = run([&]() -> asio::awaitable<void> { co_await WebSocketTask::connect("ws://api.wren.test/", edge.config()); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::unsupportedURL);
}

// A server that completes the upgrade and then breaks the protocol fails the receive as a bad
// server response, not as a TLS failure or a lost connection; also when the server then resets the
// connection or answers the close frame our side sends, whose errors come later.
TEST(WebSocketTask, ProtocolViolationsAreBadServerResponses) {
  // The accept value depends on the key the client sends in its request, so a fixed text cannot
  // hold it and carries the {accept} mark in its place.
  const std::string upgraded =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: {accept}\r\n\r\n";
  // Building the string byte by byte keeps the zero bytes, at which a plain literal would end, and
  // takes values above 127 without a narrowing error.
  auto bytes = [](std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
  };
  struct Case {
    const char* what;
    std::string frame;
  } cases[] = {
      {"reserved bit 1 without an extension", bytes({0xC2, 0x01, 'x'})},
      {"reserved bit 2", bytes({0xA2, 0x01, 'x'})},
      {"reserved bit 3", bytes({0x92, 0x01, 'x'})},
      {"masked frame from the server", bytes({0x82, 0x81, 1, 2, 3, 4, 'x'})},
      {"reserved data opcode", bytes({0x83, 0x00})},
      {"reserved control opcode", bytes({0x8B, 0x00})},
      {"ping in pieces", bytes({0x09, 0x00})},
      {"close in pieces", bytes({0x08, 0x02, 0x03, 0xE8})},
      {"ping payload above 125 bytes", bytes({0x89, 0x7E, 0x00, 0x7E}) + std::string(126, 'p')},
      {"64-bit length with its top bit set", bytes({0x82, 0x7F, 0x80, 0, 0, 0, 0, 0, 0, 1, 'x'})},
      {"continuation of nothing", bytes({0x80, 0x01, 'x'})},
      {"new message inside a fragmented one", bytes({0x01, 0x01, 'a', 0x81, 0x01, 'b'})},
      {"text that is not UTF-8", bytes({0x81, 0x02, 0xFF, 0xFE})},
      {"text that breaks UTF-8 across pieces", bytes({0x01, 0x01, 0xE2, 0x80, 0x01, 0x28})},
      {"close with a one-byte payload", bytes({0x88, 0x01, 0x03})},
      {"close code out of range", bytes({0x88, 0x02, 0x03, 0xE7})},
      {"close code 1005 on the wire", bytes({0x88, 0x02, 0x03, 0xED})},
      {"close code 1006 on the wire", bytes({0x88, 0x02, 0x03, 0xEE})},
      {"close code 5000", bytes({0x88, 0x02, 0x13, 0x88})},
      {"close reason that is not UTF-8", bytes({0x88, 0x04, 0x03, 0xE8, 0xFF, 0xFE})},
  };
  using OnClose = test::ScriptedWebSocketEdge::OnClose;
  // What the peer does after its bad frame. The 20 frames are run with each of the three endings,
  // 60 connections in all, and the expected error is the same for all of them.
  const std::pair<OnClose, const char*> afters[] = {
      {OnClose::hold, "then holds"}, {OnClose::answer, "then answers the close"}, {OnClose::reset, "then resets"}};
  for (const auto& [after, afterName] : afters) {
    for (const auto& c : cases) {
      // The frame follows the upgrade reply directly in one script, so both may arrive in a single
      // read. Bytes that come in behind the reply headers must reach the frame parser and not be
      // lost.
      test::ScriptedWebSocketEdge server(chain(), upgraded + c.frame, 0, after);
      WebSocketConfig config;
      config.trust = tls::TrustStore::make({chain().rootPem});
      config.resolve = {{"api.wren.test", "127.0.0.1"}};
      // When the peer just holds, a violation that went unnoticed would end as timedOut after
      // these 5 s, which the check on the code tells apart from badServerResponse.
      config.requestTimeout = 5s;
      config.resourceTimeout = 10s;
      auto error = run([&]() -> asio::awaitable<void> {
        auto ws = co_await WebSocketTask::connect("wss://api.wren.test:" + std::to_string(server.port()) + "/", config);
        co_await ws->receive();
      });
      // A missing error stops the whole test, because the next line dereferences it; a wrong code
      // is only recorded and the remaining cases still run.
      ASSERT_TRUE(error) << c.what << ", " << afterName;
      EXPECT_EQ(error->code(), Code::badServerResponse) << c.what << ", " << afterName << ": " << error->what();
    }
  }
}

// A peer's close frame is no violation: the receive ends as a lost connection, whether or not the
// peer then answers or resets.
TEST(WebSocketTask, PeersCloseIsALostConnection) {
  // A complete close frame follows the upgrade reply directly, so it may already have arrived when
  // the receive starts.
  const std::string closing =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: {accept}\r\n\r\n" + std::string("\x88\x02\x03\xE8", 4);
  using OnClose = test::ScriptedWebSocketEdge::OnClose;
  // With hold the peer leaves the connection open, so the error has to come from the close frame
  // and not from the end of the stream.
  for (auto after : {OnClose::hold, OnClose::answer, OnClose::reset}) {
    test::ScriptedWebSocketEdge server(chain(), closing, 0, after);
    WebSocketConfig config;
    config.trust = tls::TrustStore::make({chain().rootPem});
    config.resolve = {{"api.wren.test", "127.0.0.1"}};
    config.requestTimeout = 5s;
    config.resourceTimeout = 10s;
    auto error = run([&]() -> asio::awaitable<void> {
      auto ws = co_await WebSocketTask::connect("wss://api.wren.test:" + std::to_string(server.port()) + "/", config);
      co_await ws->receive();
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), Code::networkConnectionLost) << static_cast<int>(after) << ": " << error->what();
  }
}

// Destroying the task while its close or receive is under way ends that operation promptly and
// touches nothing freed: the operation holds the state it needs, whether the peer holds, answers the
// close or resets, and whether the task goes at once or a millisecond in.
TEST(WebSocketTask, DestroyedWhileAnOperationRuns) {
  const std::string upgraded =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Accept: {accept}\r\n\r\n";
  using OnClose = test::ScriptedWebSocketEdge::OnClose;
  const std::pair<OnClose, const char*> peers[] = {
      {OnClose::hold, "holds"}, {OnClose::answer, "answers the close"}, {OnClose::reset, "resets"}};
  enum class Op { close, receive };
  for (const auto& [after, peerName] : peers) {
    for (auto op : {Op::close, Op::receive}) {
      for (auto delay : {0ms, 1ms}) {
        // Names the combination in failure messages, for example "close, peer holds, 0 ms in".
        const std::string what = std::string(op == Op::close ? "close" : "receive") + ", peer " + peerName + ", " +
                                 std::to_string(delay.count()) + " ms in";
        test::ScriptedWebSocketEdge server(chain(), upgraded, 0, after);
        WebSocketConfig config;
        config.trust = tls::TrustStore::make({chain().rootPem});
        config.resolve = {{"api.wren.test", "127.0.0.1"}};
        // These limits, like the 20 s given to close, are far longer than a prompt end, so a
        // timeout cannot pass for the effect of the destruction.
        config.requestTimeout = 20s;
        config.resourceTimeout = 30s;
        asio::io_context io;
        // The counter and the times live outside the body because the spawned operation may end
        // after the body has finished.
        int ended = 0;
        std::chrono::steady_clock::time_point destroyedAt, endedAt;
        // The exception is ignored on purpose: the operation may end with or without an error, and
        // only the number and time of its endings count.
        auto noteEnd = [&](std::exception_ptr) {
          ++ended;
          endedAt = std::chrono::steady_clock::now();
        };
        // Kept in a named variable, since the coroutine reads its captures through this lambda for
        // as long as it runs.
        auto body = [&]() -> asio::awaitable<void> {
          auto ws = co_await WebSocketTask::connect("wss://api.wren.test:" + std::to_string(server.port()) + "/", config);
          auto ex = co_await asio::this_coro::executor;
          if (op == Op::close) {
            // A bound far past the test's: only the destruction can end this close in time.
            asio::co_spawn(ex, ws->close(1000, 20s), noteEnd);
          } else {
            asio::co_spawn(ex, ws->receive(), [&](std::exception_ptr e, WebSocketTask::Message) { noteEnd(e); });
          }
          // Waiting hands control back to the io_context, so the spawned operation gets its turn
          // before the task goes. This holds for 0 ms too, as the wait completes through the
          // executor and not inside the call.
          asio::steady_timer wait(ex, delay);
          co_await wait.async_wait(asio::use_awaitable);
          // Taken before the reset, so time spent in the destructor counts too. An operation that
          // ended earlier, say because the peer had reset, gives a negative difference below and
          // passes.
          destroyedAt = std::chrono::steady_clock::now();
          ws.reset();
        };
        std::exception_ptr failure;
        asio::co_spawn(io, body(), [&](std::exception_ptr e) { failure = e; });
        // Returns as soon as no work is left. The 40 s exceed every limit above, so an operation
        // that ignores the destruction can still end by its timeout and is then reported as late.
        io.run_for(40s);
        // Holds the body's own error, such as a failed connect, without which the counts below
        // would mean nothing.
        ASSERT_FALSE(failure) << what;
        ASSERT_EQ(ended, 1) << what;
        EXPECT_LT(endedAt - destroyedAt, test::loadSlack) << what;
      }
    }
  }
}

}  // namespace
}  // namespace webSocketTaskTest
}  // namespace wren::http
