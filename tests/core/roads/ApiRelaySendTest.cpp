// The relay exchange against real peers on loopback: nginx as the API host, socat as the relay,
// and a scripted TLS server for replies nginx would never send.
#include "core/roads/ApiRelay.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/RelayedNginx.h"
#include "support/SharedPeersSuite.h"
#include "support/TestCa.h"
#include "support/RealTime.h"
#include "support/core/EndlessGzip.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <limits>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace wren {
namespace apiRelaySendTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using ApiRelay::TransportError;
using Kind = TransportError::Kind;

// What one exchange came to. A finished exchange fills either the reply or the error, and
// completions counts how often it reported its end, which has to be once.
struct Run {
  std::optional<ApiRelay::Reply> reply;
  std::optional<TransportError> error;
  std::chrono::duration<double> elapsed{};
  int completions = 0;
};

using test::run;

const test::TestChain& chain() { return test::testChain(test::KeyKind::p256); }

// Pins the first certificate of the PEM text. The set expires a day from now, so it stays in force
// for the whole test run.
PinSet pinnedTo(const std::string& pem) {
  auto pin = PinSet::pinOf(tls::Certificate::fromPem(pem).at(0));
  return PinSet{"wren.test", {*pin}, std::chrono::system_clock::now() + 24h};
}

ApiRelay::SendOptions trustingTestCa() {
  // Static, so the store is built on the first call and shared by later exchanges.
  static const auto store = tls::TrustStore::make({chain().rootPem});
  return {store, {}};
}

// Runs one GET without a body to its end and sorts the outcome into a Run. The test CA is among
// the anchors here, so a refusal for trust comes from the pins.
Run send(const std::string& host, int port, const std::string& path, PinSet pins,
         std::chrono::duration<double> timeout = 5s, ApiRelay::Headers headers = {}) {
  auto d = run(ApiRelay::send(host, port, "GET", path, std::move(headers), std::nullopt, timeout, std::move(pins),
                              trustingTestCa()));
  Run r;
  r.elapsed = d.elapsed;
  r.completions = d.completions;
  r.reply = std::move(d.value);
  if (d.error) {
    // An exception_ptr can't be looked into, so the error is thrown again to get at its type.
    // Anything other than a TransportError leaves this function and fails the test.
    try {
      std::rethrow_exception(d.error);
    } catch (const TransportError& e) {
      r.error = e;
    }
  }
  return r;
}

// The reply's body, or the error's text in angle brackets, so that a failed comparison shows why
// there was no body.
std::string body(const Run& r) { return r.reply ? asString(r.reply->body) : "<" + std::string(r.error ? r.error->what() : "none") + ">"; }

// Builds a JSON array of n strings of 40 letters, running through the alphabet and starting over
// at the 27th. For n of 1 or more it is 43n + 1 bytes long: json(50) has 2151 and json(400) has
// 17201.
std::string json(int n) {
  std::string s = "[";
  for (int i = 0; i < n; ++i) s += (i ? ",\"" : "\"") + std::string(40, static_cast<char>('a' + i % 26)) + "\"";
  return s + "]";
}

// The two files differ in path and size so that one is served plain with a length and the other
// gzipped in chunks, which the end-to-end test relies on.
class ApiRelayNginx : public test::SharedPeersSuite<ApiRelayNginx, test::RelayedNginx> {
 public:
  static std::unique_ptr<test::RelayedNginx> makePeers() {
    return std::make_unique<test::RelayedNginx>(
        chain(), std::map<std::string, std::string>{{"plain/data.json", json(50)}, {"gz/data.json", json(400)}});
  }

 protected:
  static test::SocatRelay& relay() { return peers().relay(); }
};

TEST_F(ApiRelayNginx, PinnedEndToEndThroughTheRelay) {
  struct Case {
    const char* path;
    std::string body;
    bool gzip;
  } cases[] = {{"/plain/data.json", json(50), false}, {"/gz/data.json", json(400), true}};
  for (const auto& c : cases) {
    // A pin on any one certificate of the chain is enough, whether it is the leaf, the
    // intermediate or the root.
    for (const auto* pem : {&chain().leafPem, &chain().intermediatePem, &chain().rootPem}) {
      auto r = send(relay().address(), relay().port(), c.path, pinnedTo(*pem));
      ASSERT_TRUE(r.reply) << c.path << " " << body(r);
      EXPECT_EQ(r.completions, 1);
      EXPECT_EQ(r.reply->status, 200);
      EXPECT_EQ(body(r), c.body) << c.path;
      // The reply carries the API host's URL, not the address of the relay that was dialled.
      EXPECT_EQ(r.reply->url, std::string("https://api.wren.test") + c.path);
      if (c.gzip) {
        // The headers still describe the body as it was sent, although the body compared above is
        // already unpacked.
        EXPECT_EQ(r.reply->headers["content-encoding"], "gzip");
        EXPECT_EQ(r.reply->headers["transfer-encoding"], "chunked");
      } else {
        EXPECT_EQ(r.reply->headers["content-length"], std::to_string(c.body.size()));
      }
    }
  }
  // An HTTP error status is a reply like any other; only a failure of the exchange itself becomes
  // a TransportError.
  auto missing = send(relay().address(), relay().port(), "/nothing", pinnedTo(chain().leafPem));
  ASSERT_TRUE(missing.reply) << body(missing);
  EXPECT_EQ(missing.reply->status, 404);
}

TEST_F(ApiRelayNginx, UnpinnedChainIsUntrusted) {
  // This chain has other keys, so its intermediate is not in the chain nginx presents. The CA is
  // trusted, yet the missing pin alone refuses the connection.
  auto other = test::testChain(test::KeyKind::p384);
  auto r = send(relay().address(), relay().port(), "/plain/data.json", pinnedTo(other.intermediatePem));
  ASSERT_TRUE(r.error) << body(r);
  EXPECT_EQ(r.error->kind(), Kind::untrusted);
  // Without the test CA among the anchors, system trust alone refuses it.
  auto d = run(ApiRelay::send(relay().address(), relay().port(), "GET", "/", {}, std::nullopt, 5s,
                              pinnedTo(chain().leafPem)));
  ASSERT_TRUE(d.error);
  try {
    std::rethrow_exception(d.error);
  } catch (const TransportError& e) {
    EXPECT_EQ(e.kind(), Kind::untrusted);
  }
}

TEST_F(ApiRelayNginx, InfiniteOrHugeTimeOutMeansNoLimit) {
  // A signed 64-bit count of nanoseconds ends near 9.2e9 seconds, so none of these fits in one. A
  // deadline computed from them must not wrap into the past and end the exchange at once.
  for (double seconds : {std::numeric_limits<double>::infinity(), 1e300, 1e12}) {
    auto r = send(relay().address(), relay().port(), "/plain/data.json", pinnedTo(chain().rootPem),
                  std::chrono::duration<double>(seconds));
    ASSERT_TRUE(r.reply) << seconds << " " << body(r);
    EXPECT_EQ(r.reply->status, 200);
  }
}

using test::endlessGzipReply;

TEST(ApiRelaySend, ScriptedRepliesDecodeOrFailByKind) {
  std::string chunked =
      "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\nX-A: 1\r\n\r\n4\r\nWiki\r\n5\r\npedia\r\n0\r\n\r\n";
  // A row with an error expects that kind; a row without one expects the body. The piece size cuts
  // up the scripted reply, so that lines and chunks arrive split. 8388609 is 8 * 1024 * 1024 + 1.
  struct Case {
    const char* what;
    std::string reply;
    test::ScriptedTlsServer::Mode mode;
    std::size_t piece;
    std::optional<Kind> error;
    std::string body;
  } cases[] = {
      {"chunked in one-byte pieces", chunked, test::ScriptedTlsServer::Mode::reply, 1, {}, "Wikipedia"},
      {"until close", "HTTP/1.0 200 OK\r\n\r\nall of it", test::ScriptedTlsServer::Mode::reply, 3, {}, "all of it"},
      {"half a head", "HTTP/1.1 200 OK\r\nContent-", test::ScriptedTlsServer::Mode::reply, 0, Kind::malformed, ""},
      {"closed after handshake", "", test::ScriptedTlsServer::Mode::closeAfterHandshake, 0, Kind::closed, ""},
      // Refused as too large at its head, while the peer holds the connection open: not at the deadline.
      {"a body announced past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 8388609\r\n\r\nab",
       test::ScriptedTlsServer::Mode::replyThenStall, 0, Kind::tooLarge, ""},
      // Decoded as it streams: too large once it expands past the limit, not at the deadline.
      {"a gzip body that expands past the limit", endlessGzipReply(ApiRelay::maxBody + (1 << 20)),
       test::ScriptedTlsServer::Mode::replyThenStall, 0, Kind::tooLarge, ""},
  };
  for (const auto& c : cases) {
    // A new server for each row, so the requests it recorded come from this exchange alone.
    test::ScriptedTlsServer server(chain(), c.reply, c.mode, c.piece);
    auto r = send("127.0.0.1", server.port(), "/v1/x", pinnedTo(chain().rootPem));
    EXPECT_EQ(r.completions, 1) << c.what;
    if (c.error) {
      ASSERT_TRUE(r.error) << c.what << " " << body(r);
      EXPECT_EQ(r.error->kind(), *c.error) << c.what << " " << r.error->what();
    } else {
      EXPECT_EQ(body(r), c.body) << c.what;
      auto heads = server.requests();
      ASSERT_EQ(heads.size(), 1u);
      // rfind from position 0 matches only at the start, so this fixes the first three lines and
      // leaves later headers open.
      EXPECT_EQ(heads[0].rfind("GET /v1/x HTTP/1.1\r\nHost: api.wren.test\r\nConnection: close\r\n", 0), 0u) << heads[0];
    }
  }
}

TEST(ApiRelaySend, ClosedPortFailsAtOnceSilentPeerAtItsDeadline) {
  // The deadline is long on purpose: finishing within the slack shows that the refusal itself
  // ended the exchange.
  auto refused = send("127.0.0.1", test::closedPort(), "/", pinnedTo(chain().rootPem), 30s);
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->kind(), Kind::connect);
  EXPECT_EQ(refused.error->code(), std::errc::connection_refused);
  EXPECT_LT(refused.elapsed, test::loadSlack);  // at once, not at the 30 s deadline

  // A listener that never accepts: TCP opens, TLS never answers.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  // The port stays 0, so bind picks a free one and getsockname below reads it back.
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes TCP connections from the backlog without an accept, so the client gets as
  // far as its TLS hello and waits there.
  listen(fd, 8);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  auto silent = send("127.0.0.1", ntohs(addr.sin_port), "/", pinnedTo(chain().rootPem), 0.4s);
  // Closed before the assertions, since a failed ASSERT returns from the test and would leave the
  // socket open.
  close(fd);
  ASSERT_TRUE(silent.error);
  EXPECT_EQ(silent.error->kind(), Kind::timedOut);
  // The lower bound shows that the whole deadline was waited out, with 10 ms allowed for timer
  // rounding.
  EXPECT_GE(silent.elapsed, 0.39s);
  EXPECT_LT(silent.elapsed, 0.4s + test::loadSlack);

  // Here the handshake succeeds and the silence comes after it, so the same deadline has to cover
  // the wait for the reply too.
  test::ScriptedTlsServer mute(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  auto quiet = send("127.0.0.1", mute.port(), "/", pinnedTo(chain().rootPem), 0.4s);
  ASSERT_TRUE(quiet.error);
  EXPECT_EQ(quiet.error->kind(), Kind::timedOut);

  // Port 0 can't be dialled; it is reported as a connect failure with its own text.
  auto badPort = send("127.0.0.1", 0, "/", pinnedTo(chain().rootPem));
  ASSERT_TRUE(badPort.error);
  EXPECT_EQ(badPort.error->kind(), Kind::connect);
  EXPECT_EQ(badPort.error->text(), "bad port");
}

// Deadlines spread around the time a reply takes: each exchange ends exactly once, with either the
// reply or timedOut, and nothing is left running afterwards.
TEST(ApiRelaySend, ReplyAndDeadlineRaceEndOnce) {
  test::ScriptedTlsServer server(chain(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  // Measures one full exchange, so the deadlines below fit the speed of the machine.
  auto probe = send("127.0.0.1", server.port(), "/", pinnedTo(chain().rootPem));
  ASSERT_TRUE(probe.reply) << body(probe);
  int replies = 0, timeouts = 0;
  for (int i = 0; i < 24; ++i) {
    // The factors run from 0 to 23/8, or 2.875 times the probe's time, with i = 8 right at it. The
    // early ones should time out and the late ones should get the reply.
    auto r = send("127.0.0.1", server.port(), "/", pinnedTo(chain().rootPem), probe.elapsed * (i / 8.0));
    EXPECT_EQ(r.completions, 1);
    if (r.reply) {
      ++replies;
      EXPECT_EQ(body(r), "ok");
    } else {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->kind(), Kind::timedOut) << r.error->what();
      ++timeouts;
    }
  }
  // Both outcomes must turn up, or the deadlines did not straddle the time a reply takes.
  EXPECT_GT(replies, 0);
  EXPECT_GT(timeouts, 0);
}

TEST(ApiRelaySend, BadRequestTextIsRefusedBeforeConnecting) {
  // The space in the path would split the request line. As the port is closed, any attempt to
  // connect would end in a TransportError, so a RequestError shows that the text was checked
  // first.
  auto d = run(ApiRelay::send("127.0.0.1", test::closedPort(), "GET", "/a b", {}, std::nullopt, 1s,
                              pinnedTo(chain().rootPem), trustingTestCa()));
  ASSERT_TRUE(d.error);
  EXPECT_THROW(std::rethrow_exception(d.error), ApiRelay::RequestError);
}

TEST(ApiRelayRequest, ControlCharactersInHeaderValuesAreRefused) {
  struct Case {
    // A std::string, because the row with a NUL gives its length of 8; a plain literal would end
    // at the NUL and look harmless.
    std::string value;
    bool ok;
  };
  for (const auto& c : std::vector<Case>{{"plain", true},
                                         {"tab\there", true},
                                         {"folded\r\n line", true},  // CR and LF are dropped, as before
                                         {std::string("nul\0byte", 8), false},
                                         {"escape\x1b[2J", false},
                                         {"delete\x7f", false},
                                         {"bell\a", false}}) {
    ApiRelay::Headers headers{{"X-Test", c.value}};
    if (c.ok) {
      EXPECT_NO_THROW(ApiRelay::request("GET", "/", headers, std::nullopt)) << c.value;
    } else {
      EXPECT_THROW(ApiRelay::request("GET", "/", headers, std::nullopt), ApiRelay::RequestError) << c.value;
    }
  }
}

// ---- reachability and race -------------------------------------------------------------------

// A listener whose accept queue is full: connects to it are never answered.
struct Blackhole {
  // Must stay ahead of port, whose initializer reads it: members are initialized in the order they
  // are declared.
  test::BlackholeListener listener;
  int port = listener.port();
};

// A loopback listener that lives as long as the object; the destructor closes it even when a
// failed ASSERT leaves the test early.
struct Listener {
  int fd = -1;
  int port = 0;
  Listener() { fd = test::listenOnLoopback(port, "listener", 16); }
  ~Listener() { close(fd); }
};

TEST(ApiRelayRace, TcpOpens) {
  Listener open;
  Blackhole hole;
  auto yes = run(ApiRelay::tcpOpens("127.0.0.1", open.port, 2s));
  EXPECT_EQ(yes.value, true);
  // A refused connection is an answer of false, not an exception.
  auto refused = run(ApiRelay::tcpOpens("127.0.0.1", test::closedPort(), 30s));
  EXPECT_EQ(refused.value, false);
  EXPECT_LT(refused.elapsed, test::loadSlack);  // at once, not at the 30 s deadline
  auto silent = run(ApiRelay::tcpOpens("127.0.0.1", hole.port, 0.3s));
  EXPECT_EQ(silent.value, false);
  EXPECT_GE(silent.elapsed, 0.29s);
  // A port that can't be dialled is false as well.
  EXPECT_EQ(run(ApiRelay::tcpOpens("127.0.0.1", 0, 1s)).value, false);
}

TEST(ApiRelayRace, FirstToOpenWins) {
  Listener open;
  Blackhole hole;
  // The silent candidate comes first: trying them one after another would sit on it until the
  // deadline, so a quick win shows that they are tried side by side.
  std::vector<ApiRelay::Candidate> list{{"127.0.0.1", hole.port}, {"127.0.0.1", open.port}};
  auto won = run(ApiRelay::race(list, 30s));
  // The outer optional says that the race returned at all; the inner one holds the winner's key,
  // or nothing when no candidate opened.
  ASSERT_TRUE(won.value);
  EXPECT_EQ(*won.value, std::optional<std::string>(list[1].key()));
  EXPECT_LT(won.elapsed, test::loadSlack);  // at the open one, not at the 30 s deadline

  // The refusal comes at once but does not end the race, which goes on waiting for the silent
  // candidate until the deadline.
  auto none = run(ApiRelay::race({{"127.0.0.1", hole.port}, {"127.0.0.1", test::closedPort()}}, 0.3s));
  ASSERT_TRUE(none.value);
  EXPECT_EQ(*none.value, std::nullopt);
  EXPECT_GE(none.elapsed, 0.29s);
  EXPECT_LT(none.elapsed, 0.3s + test::loadSlack);

  // With nobody to wait for, the race ends at once instead of sitting out its 30 s.
  auto empty = run(ApiRelay::race({}, 30s));
  ASSERT_TRUE(empty.value);
  EXPECT_EQ(*empty.value, std::nullopt);
  EXPECT_LT(empty.elapsed, test::loadSlack);
}

}  // namespace
}  // namespace apiRelaySendTest
}  // namespace wren
