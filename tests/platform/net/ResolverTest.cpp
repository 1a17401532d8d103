// Name lookups against a real resolver (dnsmasq) on loopback, and against a name server that reads
// and never answers: a lookup must end when its caller's deadline does, and many such lookups run
// side by side instead of queueing.
#include "platform/net/Resolver.h"

#include "platform/async/SystemClock.h"
#include "platform/async/Within.h"
#include "platform/deploy/ResolveTable.h"

#include "support/LocalPeers.h"
#include "support/TempDir.h"
#include "support/RealTime.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <variant>

namespace wren::net {
namespace resolverTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Addresses = std::vector<asio::ip::address>;

// Runs one lookup to its end on a fresh io_context: the addresses, or the error's text.
std::variant<Addresses, std::string> resolve(const Resolver& resolver, std::string host, std::uint16_t port = 443,
                                             Clock::Duration limit = 5s) {
  asio::io_context io;
  SystemClock clock;
  std::variant<Addresses, std::string> out = std::string("never ended");
  asio::co_spawn(io, within(clock, limit, resolver.lookup(std::move(host), port)),
                 [&](std::exception_ptr e, Addresses a) {
                   if (!e) {
                     out = std::move(a);
                     return;
                   }
                   try {
                     std::rethrow_exception(e);
                   } catch (const LookupError& l) {
                     out = std::string(l.kind() == LookupError::Kind::notFound ? "notFound: " : "failed: ") + l.what();
                   } catch (const TimeoutError&) {
                     out = std::string("timed out");
                   } catch (const std::exception& x) {
                     out = std::string("other: ") + x.what();
                   }
                 });
  io.run();
  return out;
}

// dnsmasq answering "*.wren-dns.test" with one IPv4 and one IPv6 address and "nx.test" as a name that
// does not exist.
struct LocalResolver {
  LocalResolver() : address(test::freshLoopback()) {
    const passwd* me = getpwuid(geteuid());
    process = std::make_unique<test::Child>(
        std::vector<std::string>{"dnsmasq", "--keep-in-foreground", "--conf-file=/dev/null", "--no-resolv", "--no-hosts",
                                 "--pid-file=", "--bind-interfaces", "--listen-address=" + address, "--port=5353",
                                 "--user=" + std::string(me ? me->pw_name : "nobody"),
                                 "--address=/wren-dns.test/127.0.0.9", "--address=/wren-dns.test/::9",
                                 "--local=/nx.test/"},
        dir.path() / "dnsmasq.log");
  }
  std::string server() const { return address + ":5353"; }
  test::TempDir dir;
  std::string address;
  std::unique_ptr<test::Child> process;
};

TEST(Resolver, OverridesAndLiteralsNeedNoNameServer) {
  ResolveTable table{"api.wren.test:443:127.0.0.44", "api.wren.test:*:[::1]"};
  test::SilentNameServer silent;
  Resolver resolver({.servers = {silent.server()}, .overrides = &table});
  struct Case {
    std::string host;
    std::uint16_t port;
    std::string address;
  };
  for (const auto& c : std::vector<Case>{{"api.wren.test", 443, "127.0.0.44"},
                                         {"API.wren.test.", 443, "127.0.0.44"},
                                         {"api.wren.test", 2095, "::1"},
                                         {"127.3.4.5", 443, "127.3.4.5"},
                                         {"[::2]", 443, "::2"}}) {
    auto r = resolve(resolver, c.host, c.port, 200ms);
    ASSERT_TRUE(std::holds_alternative<Addresses>(r)) << c.host << ": " << std::get<std::string>(r);
    ASSERT_EQ(std::get<Addresses>(r).size(), 1u);
    EXPECT_EQ(std::get<Addresses>(r)[0].to_string(), c.address) << c.host;
  }
}

TEST(Resolver, AsksTheGivenNameServer) {
  LocalResolver dns;
  ResolveTable none;
  Resolver resolver({.servers = {dns.server()}, .overrides = &none, .tryTimeout = 300ms, .tries = 5});
  // The first answer also tells that dnsmasq is up.
  ASSERT_TRUE(std::holds_alternative<Addresses>(resolve(resolver, "up.wren-dns.test")));
  auto found = resolve(resolver, "api.wren-dns.test");
  ASSERT_TRUE(std::holds_alternative<Addresses>(found)) << std::get<std::string>(found);
  ASSERT_EQ(std::get<Addresses>(found).size(), 2u) << std::get<Addresses>(found)[0].to_string();
  EXPECT_EQ(std::get<Addresses>(found)[0].to_string(), "127.0.0.9");  // IPv4 first
  EXPECT_EQ(std::get<Addresses>(found)[1].to_string(), "::9");

  auto missing = resolve(resolver, "host.nx.test");
  ASSERT_TRUE(std::holds_alternative<std::string>(missing));
  EXPECT_EQ(std::get<std::string>(missing).rfind("notFound", 0), 0u) << std::get<std::string>(missing);
}

TEST(Resolver, ManyLookupsToASilentServerEndAtTheirDeadlineTogether) {
  test::SilentNameServer silent;
  ResolveTable none;
  Resolver resolver({.servers = {silent.server()}, .overrides = &none});  // c-ares alone would wait seconds
  asio::io_context io;
  SystemClock clock;
  constexpr int lookups = 24;
  int timedOut = 0;
  auto started = std::chrono::steady_clock::now();
  for (int i = 0; i < lookups; ++i) {
    asio::co_spawn(io, within(clock, 1s, resolver.lookup("host" + std::to_string(i) + ".example.test", 443)),
                   [&](std::exception_ptr e, Addresses) {
                     try {
                       if (e) std::rethrow_exception(e);
                     } catch (const TimeoutError&) {
                       ++timedOut;
                     } catch (...) {
                     }
                   });
  }
  io.run();
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(timedOut, lookups);
  // One after another they would take 24 × 1 s; side by side about 1 s.
  EXPECT_LT(took, 1s + test::loadSlack);
}

// A lookup still waiting on its name server when its executor's context is destroyed (an app that
// quits mid-lookup): the context drops the lookup's pending handlers, and the lookup, its channel
// and the waiting frame go with them. The process's leak check sees the rest.
TEST(Resolver, ALookupStillWaitingWhenItsContextEndsLeavesNothingBehind) {
  test::SilentNameServer silent;
  ResolveTable none;
  Resolver resolver({.servers = {silent.server()}, .overrides = &none});
  auto parked = [](const Resolver& r, std::shared_ptr<int> held) -> asio::awaitable<void> {
    (void)held;
    co_await r.lookup("parked.example.test", 443);
  };
  std::weak_ptr<int> frame;
  {
    asio::io_context io;
    auto held = std::make_shared<int>(0);
    frame = held;
    asio::co_spawn(io, parked(resolver, std::move(held)), asio::detached);
    // The query goes out; c-ares's own retries are seconds away.
    io.run_for(200ms);
    ASSERT_FALSE(frame.expired()) << "the lookup ended by itself";
  }
  EXPECT_TRUE(frame.expired()) << "the waiting frame outlived its context";
}

}  // namespace
}  // namespace resolverTest
}  // namespace wren::net
