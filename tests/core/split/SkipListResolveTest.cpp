// The skip list's bulk resolution through the environment's resolver: answered names give their
// addresses in site order; names whose server never answers are abandoned at the time limit.
#include "core/split/SkipList.h"

#include "platform/async/SystemClock.h"
#include "platform/deploy/ResolveTable.h"

#include "support/core/TestEnvironment.h"
#include "support/LocalPeers.h"
#include "support/RealTime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

namespace wren {
namespace skipListResolveTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

TEST(SkipListResolve, AnsweredNamesInOrderSilentOnesAbandonedAtTheLimit) {
  // A name server that takes queries and never answers.
  std::string address = test::freshLoopback();
  int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, address.c_str(), &a.sin_addr);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);

  ResolveTable table{"one.test:*:203.0.113.1", "www.one.test:*:203.0.113.2", "two.test:*:2001:db8::7",
                     "www.two.test:*:203.0.113.1", "local.test:*:127.0.0.5"};
  SystemClock clock;
  test::TestEnvironment seams(clock, {.servers = {address + ":" + std::to_string(ntohs(a.sin_port))}, .overrides = &table});

  asio::io_context io;
  std::vector<std::string> out;
  auto start = std::chrono::steady_clock::now();
  asio::co_spawn(io, SkipList::resolve({"one.test", "silent.example", "two.test", "local.test"}, seams.env, 300ms),
                 [&](std::exception_ptr e, std::vector<std::string> r) {
                   ASSERT_FALSE(e);
                   out = std::move(r);
                 });
  io.run_for(300ms + 3 * test::loadSlack);
  auto took = std::chrono::steady_clock::now() - start;
  close(fd);
  // Repeats and loopback answers dropped, as the blocking walk drops them.
  EXPECT_EQ(out, (std::vector<std::string>{"203.0.113.1/32", "203.0.113.2/32", "2001:db8::7/128"}));
  EXPECT_LT(took, 300ms + test::loadSlack);
}

}  // namespace
}  // namespace skipListResolveTest
}  // namespace wren
