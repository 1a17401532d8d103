// A caller that gives up on a relay or edge exchange gets it back at once, whichever step the
// exchange is in: a name server that never answers, a host that never accepts, a TLS peer that never
// speaks. Each exchange is given a deadline far away and cancelled 100 ms in.

#include "core/roads/ApiRelay.h"
#include "core/roads/EdgeTunnel.h"
#include "platform/net/Resolver.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>


namespace wren {
namespace roadCancelTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace boost::asio::experimental::awaitable_operators;

const test::TestChain& chain() { return test::testChain(test::KeyKind::p256); }

PinSet pins() {
  auto pin = PinSet::pinOf(tls::Certificate::fromPem(chain().rootPem).at(0));
  return PinSet{"wren.test", {*pin}, std::chrono::system_clock::now() + 24h};
}

asio::awaitable<void> after(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor, d);
  co_await t.async_wait(asio::use_awaitable);
}

asio::awaitable<bool> raceWith100ms(asio::awaitable<void> exchange) {
  auto timer = after(100ms);
  auto both = std::move(exchange) || std::move(timer);
  auto raced = co_await std::move(both);
  co_return raced.index() == 1;
}

// Runs `exchange` against a 100 ms timer: the timer wins, the exchange is cancelled, and `||` waits
// for the exchange to end. What it ended with is dropped; how long that took is what counts.
std::chrono::duration<double> cancelledAfter100ms(asio::awaitable<void> exchange) {
  auto d = test::run(raceWith100ms(std::move(exchange)), 30s);
  EXPECT_EQ(d.completions, 1);
  EXPECT_TRUE(d.value && *d.value) << "the exchange ended before it was cancelled";
  return d.elapsed;
}

asio::awaitable<void> relay(std::string host, int port, std::shared_ptr<const tls::TrustStore> trust,
                            const net::Resolver* resolver) {
  ApiRelay::SendOptions options{std::move(trust), nullptr, resolver};
  auto sent = ApiRelay::send(std::move(host), port, "GET", "/v1/x", {}, std::nullopt, 20s, pins(), options);
  co_await std::move(sent);
}

asio::awaitable<void> edge(std::string host, int port, std::shared_ptr<const tls::TrustStore> trust,
                           const net::Resolver* resolver) {
  EdgeTunnel::SendOptions options;
  options.trust = std::move(trust);
  options.resolver = resolver;
  options.coldStart = 1s;
  EdgeTunnel::OuterTrust anyEdge = [](const tls::ServerTrust&) { return true; };
  auto sent = EdgeTunnel::send(std::move(host), port, "GET", "/v1/x", {}, std::nullopt, 20s, pins(),
                               std::move(anyEdge), options);
  co_await std::move(sent);
}

// A listener that never accepts: the kernel completes the TCP handshake, and the TLS hello waits
// in the queue unanswered.
class UnreadListener {
 public:
  UnreadListener() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) {
      ADD_FAILURE() << "no listener";
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~UnreadListener() { close(fd_); }
  UnreadListener(const UnreadListener&) = delete;
  UnreadListener& operator=(const UnreadListener&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

struct Stall {
  const char* what;
  std::string host;
  int port;
};

class RoadCancelTest : public ::testing::Test {
 protected:
  std::vector<Stall> stalls() {
    return {{"name server silent", "relay.silent.test", 2095},
            {"accept queue full", "127.0.0.1", blackhole.port()},
            {"TLS hello unanswered", "127.0.0.1", unread.port()},
            {"TLS silent", "127.0.0.1", mute.port()}};
  }
  test::SilentNameServer names;
  net::Resolver resolver{net::ResolverConfig{.servers = {names.server()}}};
  test::BlackholeListener blackhole;
  UnreadListener unread;
  test::ScriptedTlsServer mute{chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake};
  std::shared_ptr<const tls::TrustStore> trust = tls::TrustStore::make({chain().rootPem});
};

TEST_F(RoadCancelTest, RelayExchangeEndsAtOnceWhenItsCallerIsCancelled) {
  for (const auto& s : stalls()) {
    EXPECT_LT(cancelledAfter100ms(relay(s.host, s.port, trust, &resolver)), 1s) << s.what;
  }
}

TEST_F(RoadCancelTest, EdgeExchangeEndsAtOnceWhenItsCallerIsCancelled) {
  for (const auto& s : stalls()) {
    EXPECT_LT(cancelledAfter100ms(edge(s.host, s.port, trust, &resolver)), 1s) << s.what;
  }
}

}  // namespace
}  // namespace roadCancelTest
}  // namespace wren
