// Moving links to front hosts, with probes that answer as told, and the probe itself against
// scripted TLS hosts on loopback.
#include "core/roads/LinkFront.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <stdexcept>

namespace wren {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

bool run(asio::awaitable<bool> op) { return test::run(std::move(op), 10s).value.value_or(false); }

TEST(LinkFront, MovedKeepsEverythingButTheHost) {
  struct Case {
    std::string address;
    std::optional<std::string> moved;
  } cases[] = {
      {"https://account.wren.test/device?code=AB-12#top", "https://account.front.test/device?code=AB-12#top"},
      {"https://ACCOUNT.Wren.Test/x", "https://account.front.test/x"},
      {"https://user@www.wren.test:8443/a/b?q=1", "https://user@www.front.test:8443/a/b?q=1"},
      {"http://wren.test/", "http://www.front.test/"},
      {"https://api.wren.test/v1", std::nullopt},
      {"/relative/path", std::nullopt},
      {"https://", std::nullopt},
      {"not a url at all", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(LinkFront::moved(c.address), c.moved) << c.address;
  EXPECT_EQ(LinkFront::fronts().size(), 3u);
  EXPECT_EQ(LinkFront::accountHost(), "account.wren.test");
}

TEST(LinkFront, ReachableProbesOnlyHostsWithAFront) {
  enum class Answer { loads, blocked, fails };
  struct Case {
    std::string address;
    Answer answer;
    std::string expected;
    std::vector<std::string> probed;
  } cases[] = {
      {"https://account.wren.test/device", Answer::loads, "https://account.wren.test/device", {"account.wren.test"}},
      {"https://account.wren.test/device", Answer::blocked, "https://account.front.test/device", {"account.wren.test"}},
      {"https://WWW.wren.test/p?x#f", Answer::blocked, "https://www.front.test/p?x#f", {"www.wren.test"}},
      {"https://wren.test/", Answer::fails, "https://www.front.test/", {"wren.test"}},
      {"http://account.wren.test/device", Answer::blocked, "http://account.wren.test/device", {}},
      {"HTTPS://account.wren.test/device", Answer::blocked, "HTTPS://account.wren.test/device", {}},
      {"https://api.wren.test/v1", Answer::blocked, "https://api.wren.test/v1", {}},
      {"garbage", Answer::blocked, "garbage", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> probed;
    LinkFront::Probe probe = [&](std::string host) -> asio::awaitable<bool> {
      probed.push_back(host);
      if (c.answer == Answer::fails) throw std::runtime_error("probe broke");
      co_return c.answer == Answer::loads;
    };
    asio::io_context io;
    std::string result;
    asio::co_spawn(io, LinkFront::reachable(c.address, probe), [&](std::exception_ptr e, std::string r) {
      EXPECT_FALSE(e);
      result = r;
    });
    io.run();
    EXPECT_EQ(result, c.expected) << c.address;
    EXPECT_EQ(probed, c.probed) << c.address;
  }
}

TEST(LinkFrontProbe, EachOutcomeAgainstALoopbackHost) {
  const auto& chain = test::testChain(test::KeyKind::p256, "wren.test");
  using Mode = test::ScriptedTlsServer::Mode;
  auto page = [](int status, std::size_t size) {
    return "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Length: " + std::to_string(size) + "\r\n\r\n" +
           std::string(size, 'p');
  };
  struct Case {
    const char* what;
    std::string host;
    std::string reply;
    Mode mode;
    bool loads;
    const char* path;
  } cases[] = {
      {"big page", "www.wren.test", page(200, 40000), Mode::reply, true, "/"},
      {"small page", "wren.test", page(200, 1000), Mode::reply, false, "/"},
      {"big not-found page", "www.wren.test", page(404, 40000), Mode::reply, true, "/"},
      {"server error", "wren.test", page(503, 100), Mode::reply, false, "/"},
      {"big server error", "wren.test", page(502, 40000), Mode::reply, false, "/"},
      {"account script", "account.wren.test", page(200, 32768), Mode::reply, true, "/static/app.js"},
      {"cut short", "www.wren.test", "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + std::string(100, 'p'),
       Mode::reply, false, "/"},
      {"silent", "www.wren.test", "", Mode::silentAfterHandshake, false, "/"},
  };
  for (const auto& c : cases) {
    test::ScriptedTlsServer server(chain, c.reply, c.mode);
    test::SocatRelay front("127.0.0.1", server.port(), 443);
    LinkFront::ProbeOptions options;
    // A page that loads must never meet the deadline, even on a loaded machine; the others end at
    // it at the latest.
    options.timeout = c.loads ? std::chrono::duration<double>(10s) : std::chrono::duration<double>(0.5s);
    options.trust = tls::TrustStore::make({chain.rootPem});
    options.resolve = {{c.host, front.address()}};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(LinkFront::hostLoads(c.host, options)), c.loads) << c.what;
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s) << c.what;
    auto heads = server.requests();
    ASSERT_EQ(heads.size(), 1u) << c.what;
    EXPECT_EQ(heads[0].rfind(std::string("GET ") + c.path + " HTTP/1.1\r\n", 0), 0u) << heads[0];
  }
  // Nothing listening, and a host that makes no address.
  LinkFront::ProbeOptions options;
  options.timeout = 0.5s;
  options.resolve = {{"www.wren.test", test::freshLoopback()}};
  EXPECT_FALSE(run(LinkFront::hostLoads("www.wren.test", options)));
  EXPECT_TRUE(run(LinkFront::hostLoads("bad host", options)));
}

}  // namespace
}  // namespace wren
