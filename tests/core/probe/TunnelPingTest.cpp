/*
 * Checks latency measurement by DNS query: picking the resolver from a profile's DNS text, the
 * bytes of query and answer, and the timed exchange over real UDP sockets. The socket tests share
 * two helpers. bindPort53 shows whether this process may use the port, and ping runs the coroutine
 * to its end on an io_context of its own. One test measures against dnsmasq, the other against a
 * socket that reads queries and stays silent; both skip themselves where port 53 cannot be bound.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <thread>

#include "core/probe/TunnelPing.h"
#include "platform/async/SystemClock.h"
#include "platform/random/OpenSslRandom.h"
#include "support/LocalPeers.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"
#include "support/RealTime.h"

namespace wren {
namespace tunnelPingTest {
namespace {

using namespace std::chrono_literals;

TEST(TunnelPingTest, ResolverFromProfileDns) {
  struct Case {
    const char* dns;
    std::optional<std::string> resolver;
  };
  const Case cases[] = {{"10.64.0.1, fd00::1", "10.64.0.1"},
                        {", 10.64.0.1", "10.64.0.1"},
                        {"", std::nullopt},
                        {" , ", std::nullopt},
                        {"dns.google, 10.0.0.1", std::nullopt},
                        {"fd00::53", "fd00::53"},
                        {"cafe.bad", "cafe.bad"},
                        {"10.64.0.1\n", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(TunnelPing::resolver(c.dns), c.resolver) << c.dns;
}

TEST(TunnelPingTest, QueryAndAnswerBytes) {
  // Twelve header bytes come first: the id, flags asking for recursion, and a count of one
  // question. The name follows as length-prefixed labels, 2 "ab" and 1 "c", closed by a zero, then
  // type A and class IN.
  const Bytes want = {0x12, 0x34, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                      0x00, 0x02, 0x61, 0x62, 0x01, 0x63, 0x00, 0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(TunnelPing::query(0x1234, "ab.c"), want);
  // Empty labels are dropped. Written out, the one in the middle would be a zero length and end
  // the name early.
  EXPECT_EQ(TunnelPing::query(0x1234, "ab..c."), want);
  const std::string piece(70, 'x');
  Bytes longOne = TunnelPing::query(1, piece);
  // Header, length byte, label, closing zero, then type and class. The 70 characters are cut to
  // 63, the longest label DNS allows.
  ASSERT_EQ(longOne.size(), 12u + 1 + 63 + 1 + 4);
  EXPECT_EQ(longOne[12], 63);

  // Two bytes can match the id but do not reach the flags, so they prove nothing. The last case
  // has good flags under another id, as a late reply to a different query would.
  EXPECT_FALSE(TunnelPing::isAnswer(Bytes{0x12, 0x34}, 0x1234));
  EXPECT_FALSE(TunnelPing::isAnswer(Bytes{0x12, 0x34, 0x01}, 0x1234));       // QR clear
  EXPECT_TRUE(TunnelPing::isAnswer(Bytes{0x12, 0x34, 0x81, 0x83}, 0x1234));  // name error still times
  EXPECT_FALSE(TunnelPing::isAnswer(Bytes{0x12, 0x35, 0x81, 0x80}, 0x1234));
}

// A UDP socket on address:53; -1 when port 53 cannot be bound here (an ordinary user outside a
// namespace of its own).
int bindPort53(const std::string& address) {
  // Close-on-exec keeps a program started later from inheriting the socket and holding the port.
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(53);
  inet_pton(AF_INET, address.c_str(), &addr.sin_addr);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  // The caller owns the descriptor and has to close it.
  return fd;
}

// Runs one measurement and returns its result with the real time taken, all tries included.
std::pair<std::optional<std::int64_t>, std::chrono::steady_clock::duration> ping(const std::string& resolver,
                                                                                 int tries, double timeout) {
  boost::asio::io_context ctx;
  SystemClock clock;
  test::TestEnvironment env(clock);
  std::optional<std::int64_t> ms;
  bool done = false;
  auto start = std::chrono::steady_clock::now();
  boost::asio::co_spawn(ctx, TunnelPing::measure(env, resolver, tries, timeout, "wren.test"),
                        [&](std::exception_ptr e, std::optional<std::int64_t> v) {
                          // An exception leaves done false, so it fails the test and cannot pass
                          // for a resolver that gave no answer.
                          done = !e;
                          ms = v;
                        });
  // Returns as soon as the work is finished. With tries of 30 s, one that waited for its deadline
  // would still be running after these ten seconds and done would stay false.
  ctx.run_for(10s);
  EXPECT_TRUE(done);
  return {ms, std::chrono::steady_clock::now() - start};
}

TEST(TunnelPingTest, AgainstARealResolverOnPort53) {
  const std::string address = test::freshLoopback();
  int probe = bindPort53(address);
  if (probe < 0)
    GTEST_SKIP() << "cannot bind port 53 on " << address
                 << " here; ctest runs this in a network namespace of its own, where it can";
  // The bind was only a trial. dnsmasq needs the same address and port, so the socket must be gone
  // before it starts.
  close(probe);
  test::TempDir dir;
  std::vector<std::string> argv = {"/usr/sbin/dnsmasq",
                                   "--keep-in-foreground",
                                   "--conf-file=/dev/null",
                                   "--no-resolv",
                                   "--no-hosts",
                                   "--bind-interfaces",
                                   "--listen-address=" + address,
                                   "--port=53",
                                   "--address=/wren.test/192.0.2.1",
                                   "--pid-file=" + (dir.path() / "pid").string(),
                                   "--log-facility=-"};
  // As root dnsmasq would drop to an account of its own; an ordinary user keeps its identity.
  if (getuid() == 0) argv.push_back("--user=root");
  test::Child dnsmasq(argv, dir.path() / "dnsmasq.log");
  // dnsmasq answers once its socket is bound; bounded wait for the first answer.
  std::optional<std::int64_t> ms;
  // Up to 50 single tries of 0.1 s each, so about five seconds of timeouts at most.
  for (int i = 0; i < 50 && !ms; ++i) {
    ms = ping(address, 1, 0.1).first;
  }
  ASSERT_TRUE(ms) << "dnsmasq did not answer";
  // Answered each time: well before any try's deadline.
  auto [best, took] = ping(address, 3, 30);
  ASSERT_TRUE(best);
  // A loopback answer can arrive in well under a millisecond, yet the figure must not come out as
  // 0.
  EXPECT_GE(*best, 1);
  EXPECT_LT(took, test::loadSlack);
}

TEST(TunnelPingTest, SilentResolverGivesNothingAfterEachTimeout) {
  const std::string address = test::freshLoopback();
  int fd = bindPort53(address);
  if (fd < 0)
    GTEST_SKIP() << "cannot bind port 53 on " << address
                 << " here; ctest runs this in a network namespace of its own, where it can";
  std::atomic<int> queries{0};
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    std::uint8_t buffer[512];
    while (!stop) {
      // The 20 ms limit lets the loop notice stop when no packet comes. A blocking recv could keep
      // join waiting for ever.
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && recv(fd, buffer, sizeof buffer, 0) > 0) ++queries;  // read and dropped
    }
  });
  auto [ms, took] = ping(address, 2, 0.15);
  stop = true;
  // The reader uses fd until it ends, so it has to be joined before the descriptor is closed.
  reader.join();
  close(fd);
  EXPECT_EQ(ms, std::nullopt);
  EXPECT_EQ(queries.load(), 2);  // every try is made, one after the other
  // Two tries of 150 ms make 300 ms; the lower bound leaves 10 ms for timers that fire slightly
  // early.
  EXPECT_GE(took, 290ms);
  EXPECT_LT(took, 300ms + test::loadSlack);
}

}  // namespace
}  // namespace tunnelPingTest
}  // namespace wren
