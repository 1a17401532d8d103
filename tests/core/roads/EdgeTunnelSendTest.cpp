// The edge exchange against real peers on loopback: websockify with TLS in front of nginx as the
// API host, and a scripted edge for refusals, tickets and malformed input, bridged to a scripted
// TLS host that records what arrived inside the inner TLS.
#include "core/roads/EdgeTunnel.h"
#include "platform/deploy/ResolveTable.h"
#include "platform/tls/ServerTrust.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/WebSocketPeers.h"
#include "support/core/EndlessGzip.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <limits>

namespace wren {
namespace edgeTunnelSendTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using EdgeTunnel::Failure;
using FKind = Failure::Kind;

constexpr const char* edgeName = "wren-edge.apps-a.test";

const test::TestChain& apiChain() { return test::testChain(test::KeyKind::p256); }
const test::TestChain& edgeChain() { return test::testChain(test::KeyKind::p256, edgeName); }

PinSet pinnedTo(const std::string& pem) {
  auto pin = PinSet::pinOf(tls::Certificate::fromPem(pem).at(0));
  return PinSet{"wren.test", {*pin}, std::chrono::system_clock::now() + 24h};
}

struct Run {
  std::optional<ApiRelay::Reply> reply;
  std::optional<Failure> failure;
  std::chrono::duration<double> elapsed{};
  int completions = 0;
  std::string body() const {
    return reply ? asString(reply->body) : "<" + std::string(failure ? failure->what() : "none") + ">";
  }
};

struct Call {
  std::string address = "127.0.0.1";
  int port = 443;
  PinSet pins = pinnedTo(apiChain().rootPem);
  std::string path = "/v1/x";
  ApiRelay::Headers headers;
  std::chrono::duration<double> timeout = 5s;
  std::chrono::duration<double> coldStart = 1s;
  EdgeTunnel::OuterTrust outerTrust;
};

Run send(const Call& c) {
  static const auto store = tls::TrustStore::make({apiChain().rootPem, edgeChain().rootPem});
  ResolveTable resolve;
  resolve.add(std::string(edgeName) + ":*:" + c.address);
  EdgeTunnel::SendOptions options;
  options.trust = store;
  options.coldStart = c.coldStart;
  options.resolve = &resolve;

  auto d = test::run<Failure>(EdgeTunnel::send(edgeName, c.port, "GET", c.path, c.headers, std::nullopt, c.timeout,
                                               c.pins, c.outerTrust, options));
  return {std::move(d.value), std::move(d.error), d.elapsed, d.completions};
}

const std::string upgraded =
    "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: {accept}\r\n";

// Replies of many TLS records, and one past the most a reply may hold.
constexpr std::size_t largeSizes[] = {60'000, 200'000, 1'000'000, 4'000'000};

class EdgeThroughWebsockify : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new test::NginxHost(apiChain());
    host_->put("plain/data.json", "{\"through\":\"the edge\"}");
    for (std::size_t size : largeSizes) host_->put("large/" + std::to_string(size) + ".bin", std::string(size, 'L'));
    host_->put("large/over.bin", std::string(ApiRelay::maxBody + 1, 'O'));
    edge_ = new test::WebsockifyEdge(edgeChain(), host_->address(), host_->port());
  }
  static void TearDownTestSuite() {
    delete edge_;
    delete host_;
  }
  static test::NginxHost* host_;
  static test::WebsockifyEdge* edge_;
};
test::NginxHost* EdgeThroughWebsockify::host_ = nullptr;
test::WebsockifyEdge* EdgeThroughWebsockify::edge_ = nullptr;

TEST_F(EdgeThroughWebsockify, PinnedRequestInsideTheWebSocket) {
  Call c;
  c.address = edge_->address();
  c.port = edge_->port();
  c.path = "/plain/data.json";
  for (const auto* pem : {&apiChain().leafPem, &apiChain().rootPem}) {
    c.pins = pinnedTo(*pem);
    auto r = send(c);
    ASSERT_TRUE(r.reply) << r.body();
    EXPECT_EQ(r.completions, 1);
    EXPECT_EQ(r.reply->status, 200);
    EXPECT_EQ(r.body(), "{\"through\":\"the edge\"}");
    EXPECT_EQ(r.reply->url, "https://api.wren.test/plain/data.json");
  }
  c.path = "/missing";
  auto missing = send(c);
  ASSERT_TRUE(missing.reply) << missing.body();
  EXPECT_EQ(missing.reply->status, 404);

  // An infinite or huge time-out is no limit, not one already past.
  c.pins = pinnedTo(apiChain().rootPem);
  c.path = "/plain/data.json";
  for (double seconds : {std::numeric_limits<double>::infinity(), 1e300}) {
    c.timeout = std::chrono::duration<double>(seconds);
    auto r = send(c);
    ASSERT_TRUE(r.reply) << seconds << " " << r.body();
    EXPECT_EQ(r.reply->status, 200);
  }
  c.timeout = 5s;

  // The upgrade succeeds; the inner chain matches no pin.
  c.pins = pinnedTo(test::testChain(test::KeyKind::p384).intermediatePem);
  auto unpinned = send(c);
  ASSERT_TRUE(unpinned.failure) << unpinned.body();
  EXPECT_EQ(unpinned.failure->kind(), FKind::untrusted);
}

// Between two records the inner TLS issues a read into no room and waits for it: the stream must
// complete it at once, or a reply longer than a few records stalls until the deadline.
TEST_F(EdgeThroughWebsockify, LargeRepliesArriveWithinOneExchange) {
  Call c;
  c.address = edge_->address();
  c.port = edge_->port();
  // The product's own limits: 4 s and the cold-start allowance of 15 s.
  c.timeout = 4s;
  c.coldStart = 15s;
  for (std::size_t size : largeSizes) {
    SCOPED_TRACE(size);
    c.path = "/large/" + std::to_string(size) + ".bin";
    auto r = send(c);
    ASSERT_TRUE(r.reply) << r.body();
    EXPECT_EQ(r.reply->status, 200);
    EXPECT_EQ(r.reply->body.size(), size);
    EXPECT_LT(r.elapsed, c.timeout + c.coldStart);
  }
  // Past the limit: refused as too large, not as a reply that is not HTTP.
  c.path = "/large/over.bin";
  auto over = send(c);
  ASSERT_TRUE(over.failure) << over.body();
  EXPECT_EQ(over.failure->kind(), FKind::tooLarge);
}

TEST(EdgeScripted, UpgradeRefusalsNameTheirCause) {
  struct Case {
    const char* what;
    std::string reply;
    Failure expected;
  } cases[] = {
      {"forbidden", "HTTP/1.1 403 Forbidden\r\nX-Edge-Ticket: t\r\n\r\n", Failure::refused(403)},
      {"busy", "HTTP/1.1 429 Too Many Requests\r\n\r\n", Failure(FKind::busy)},
      {"wrong accept", "HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: x=\r\n\r\n",
       Failure::connect("Connection refused")},
      {"head without end", "HTTP/1.1 101 Switching Protocols\r\nX-Pad: " + std::string(20000, 'p'),
       Failure::connect("Protocol error")},
      {"oversized frame", upgraded + "\r\n" + std::string("\x82\x7f\x00\x00\x00\x00\x00\x10\x00\x01", 10),
       Failure::connect("Message too long")},
  };
  for (const auto& c : cases) {
    test::ScriptedWebSocketEdge edge(edgeChain(), c.reply);
    Call call;
    call.port = edge.port();
    auto r = send(call);
    EXPECT_EQ(r.completions, 1) << c.what;
    ASSERT_TRUE(r.failure) << c.what << " " << r.body();
    EXPECT_EQ(*r.failure, c.expected) << c.what << ": " << r.failure->what();
    auto heads = edge.heads();
    ASSERT_EQ(heads.size(), 1u) << c.what;
    EXPECT_EQ(heads[0].rfind("GET /v1/sync HTTP/1.1\r\nHost: wren-edge.apps-a.test\r\n", 0), 0u) << heads[0];
  }
}

TEST(EdgeScripted, TicketGoesInsideAndFramesWithTheReplyAreKept) {
  const std::string ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  // A ping in the same write as the reply head, then the bridge.
  const std::string ping("\x89\x05Hello", 7);
  struct Case {
    const char* what;
    std::string reply;
    std::string expectHeader;
  } cases[] = {
      {"with ticket", upgraded + "X-Edge-Ticket: Tk-9\r\n\r\n" + ping, "X-Wren-Edge: Tk-9\r\n"},
      {"without ticket", upgraded + "\r\n" + ping, "x-wren-edge: caller\r\n"},
  };
  for (const auto& c : cases) {
    test::ScriptedTlsServer api(apiChain(), ok);
    test::ScriptedWebSocketEdge edge(edgeChain(), c.reply, api.port());
    Call call;
    call.port = edge.port();
    call.headers = {{"x-wren-edge", "caller"}, {"X-Other", "1"}};
    auto r = send(call);
    ASSERT_TRUE(r.reply) << c.what << " " << r.body();
    EXPECT_EQ(r.body(), "ok");
    auto heads = api.requests();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_NE(heads[0].find(c.expectHeader), std::string::npos) << c.what << "\n" << heads[0];
    EXPECT_EQ(heads[0].find("caller") == std::string::npos, c.expectHeader.find("caller") == std::string::npos);
    EXPECT_NE(heads[0].find("X-Other: 1\r\n"), std::string::npos);
    auto control = edge.controlFrames();
    ASSERT_FALSE(control.empty()) << c.what;
    EXPECT_EQ(control[0], (std::pair<int, std::string>{10, "Hello"}));
  }
}

TEST(EdgeScripted, OuterTrustFunctionDecidesTheEdgeCertificate) {
  test::ScriptedWebSocketEdge edge(edgeChain(), "HTTP/1.1 403 Forbidden\r\n\r\n");
  std::vector<std::string> asked;
  Call call;
  call.port = edge.port();
  call.outerTrust = [&](const tls::ServerTrust& trust) {
    asked.push_back(trust.host());
    return false;
  };
  auto refused = send(call);
  ASSERT_TRUE(refused.failure) << refused.body();
  EXPECT_EQ(refused.failure->kind(), FKind::connect) << refused.failure->what();
  EXPECT_EQ(asked, std::vector<std::string>{edgeName});
  EXPECT_TRUE(edge.heads().empty());

  call.outerTrust = [](const tls::ServerTrust&) { return true; };
  auto accepted = send(call);
  ASSERT_TRUE(accepted.failure);
  EXPECT_EQ(*accepted.failure, Failure::refused(403));
}

using test::endlessGzipReply;

TEST(EdgeScripted, StreamEndsAndDeadlines) {
  struct Case {
    const char* what;
    std::string apiReply;
    test::ScriptedTlsServer::Mode mode;
    FKind expected;
  } cases[] = {
      {"nothing inside", "", test::ScriptedTlsServer::Mode::closeAfterHandshake, FKind::closed},
      {"not HTTP inside", "SSH-2.0-x\r\n\r\n", test::ScriptedTlsServer::Mode::reply, FKind::handshake},
      {"silent inside", "", test::ScriptedTlsServer::Mode::silentAfterHandshake, FKind::timedOut},
      // Decoded as it streams: too large once it expands past the limit, while the host holds on.
      {"a gzip body inside that expands past the limit", endlessGzipReply(ApiRelay::maxBody + (1 << 20)),
       test::ScriptedTlsServer::Mode::replyThenStall, FKind::tooLarge},
  };
  for (const auto& c : cases) {
    test::ScriptedTlsServer api(apiChain(), c.apiReply, c.mode);
    test::ScriptedWebSocketEdge edge(edgeChain(), upgraded + "\r\n", api.port());
    Call call;
    call.port = edge.port();
    // Only the silent case may end at the deadline; the others get a deadline they never reach, so
    // a loaded machine cannot turn their ending into a time-out.
    const bool silent = c.expected == FKind::timedOut;
    call.timeout = silent ? 0.2s : 10s;
    call.coldStart = 0.3s;
    auto r = send(call);
    EXPECT_EQ(r.completions, 1) << c.what;
    ASSERT_TRUE(r.failure) << c.what << " " << r.body();
    EXPECT_EQ(r.failure->kind(), c.expected) << c.what << ": " << r.failure->what();
    EXPECT_LT(r.elapsed, 10s) << c.what;
    if (c.expected == FKind::timedOut) {
      EXPECT_GE(r.elapsed, 0.45s);
    }
  }

  Call bad;
  bad.port = 0;
  auto r = send(bad);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(*r.failure, Failure::connect("bad port"));
  bad.port = test::closedPort();
  r = send(bad);
  ASSERT_TRUE(r.failure);
  EXPECT_EQ(r.failure->kind(), FKind::connect);
  EXPECT_EQ(r.failure->text(), "Connection refused");
}

}  // namespace
}  // namespace edgeTunnelSendTest
}  // namespace wren
