// Sockets opened close-on-exec, and the walk over a host's addresses that opens one for each try.
#include "platform/net/CloseOnExec.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/this_coro.hpp>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace wren::net {
namespace closeOnExecTest {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Asks the kernel for the descriptor's flags, so the result does not depend on what the code under
// test reports.
bool closedOnExec(int fd) { return (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

TEST(CloseOnExec, OpenedSocketsCarryTheFlagFromTheStart) {
  asio::io_context io;
  tcp::socket stream(io);
  // The call returns an error code, which is false on success. The same check is repeated below
  // for IPv4, UDP and local sockets.
  ASSERT_FALSE(openCloseOnExec(stream, tcp::v6()));
  EXPECT_TRUE(closedOnExec(stream.native_handle()));
  // Opening again replaces the socket, still close-on-exec.
  ASSERT_FALSE(openCloseOnExec(stream, tcp::v4()));
  EXPECT_TRUE(closedOnExec(stream.native_handle()));
  asio::ip::udp::socket datagrams(io);
  ASSERT_FALSE(openCloseOnExec(datagrams, asio::ip::udp::v4()));
  EXPECT_TRUE(closedOnExec(datagrams.native_handle()));
  asio::local::stream_protocol::socket local(io);
  ASSERT_FALSE(openCloseOnExec(local, asio::local::stream_protocol()));
  EXPECT_TRUE(closedOnExec(local.native_handle()));
}

// One list of addresses to try, with the outcome and the error code the walk must report.
struct WalkCase {
  const char* name;
  std::vector<int> ports;  // 0: the listening port, else a closed one
  bool connects;
  boost::system::error_code error;
};

TEST(CloseOnExec, TheWalkOverAddressesTakesTheFirstThatAnswers) {
  int port = 0;
  // The port is filled in by the call. No accept is needed here, because the kernel completes
  // connections for a listening socket by itself.
  const int listener = test::listenOnLoopback(port, "close-on-exec walk");
  const int closed = test::closedPort();
  const WalkCase cases[] = {
      {"the first answers", {0, closed}, true, {}},
      {"a refusal, then one that answers", {closed, 0}, true, {}},
      {"all refuse", {closed, closed}, false, asio::error::connection_refused},
      {"no address", {}, false, asio::error::not_found},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<tcp::endpoint> endpoints;
    // Turns the numbers into endpoints: {closed, 0} becomes the closed port first and the
    // listening one second, so the walk has to get past a refusal.
    for (int p : c.ports)
      endpoints.emplace_back(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(p ? p : port));
    auto walk = [&]() -> asio::awaitable<bool> {
      tcp::socket socket(co_await asio::this_coro::executor);
      // The socket is passed in unopened; the walk opens it for each address it tries.
      auto [ec, endpoint] = co_await connectCloseOnExec(socket, endpoints);
      EXPECT_EQ(ec, c.error);
      // Leaves here on failure, since the endpoint and the open socket checked below exist only
      // after a successful connect.
      if (ec) co_return false;
      // Shows which address was taken: after a refusal it must be the listening port, not the
      // first entry.
      EXPECT_EQ(endpoint.port(), port);
      EXPECT_TRUE(closedOnExec(socket.native_handle()));
      co_return true;
    };
    auto done = test::run(walk());
    // The value is missing if the coroutine threw or did not finish, so this must hold before it
    // is dereferenced.
    ASSERT_TRUE(done.value);
    EXPECT_EQ(*done.value, c.connects);
  }
  ::close(listener);
}

}  // namespace
}  // namespace closeOnExecTest
}  // namespace wren::net
