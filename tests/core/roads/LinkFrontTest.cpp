// Moving links to front hosts, with probes that answer as told, and the probe itself against
// scripted TLS hosts on loopback.
#include "core/roads/LinkFront.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/RealTime.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace wren {
namespace linkFrontTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// An operation that ends without a value reads as false here.
bool run(asio::awaitable<bool> op) { return test::run(std::move(op), 10s).value.value_or(false); }

TEST(LinkFront, MovedKeepsEverythingButTheHost) {
  struct Case {
    std::string address;
    // The host is matched in any case, while user, port, path, query and fragment stay as written.
    // The bare domain moves to the www front. No value means the host has no front or the text has
    // no host.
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
  // A probe that throws has to lead to the same result as one that answers "blocked".
  enum class Answer { loads, blocked, fails };
  struct Case {
    std::string address;
    Answer answer;
    std::string expected;
    // The hosts the probe was asked about, in lower case. An empty list means the address came
    // back untouched without a probe, as for plain http, a scheme in capitals or a host without a
    // front.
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
    // The captures refer to locals of this loop turn; they stay valid because io.run() finishes
    // the coroutine before the turn ends.
    LinkFront::Probe probe = [&](std::string host) -> asio::awaitable<bool> {
      probed.push_back(host);
      if (c.answer == Answer::fails) throw std::runtime_error("probe broke");
      co_return c.answer == Answer::loads;
    };
    asio::io_context io;
    std::string result;
    asio::co_spawn(io, LinkFront::reachable(c.address, probe), [&](std::exception_ptr e, std::string r) {
      // Even when the probe throws, no exception may reach the caller; the failure only changes
      // which address is returned.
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
  // A page counts as loaded once 32768 body bytes have arrived with a status that is no server
  // error: 32767 are too few, a large 404 passes and a large 502 does not. The rest of the
  // announced body is not needed, so a page cut or stalled after enough bytes still loads.
  struct Case {
    const char* what;
    std::string host;
    std::string reply;
    Mode mode;
    bool loads;
    // The account host is probed through its script, the other hosts through their root page.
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
      {"cut after enough", "www.wren.test",
       "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + std::string(33000, 'p'), Mode::reply, true, "/"},
      {"cut one byte short", "www.wren.test",
       "HTTP/1.1 200 OK\r\nContent-Length: 40000\r\n\r\n" + std::string(32767, 'p'), Mode::reply, false, "/"},
      // A large page on a slow link: enough has arrived, the rest would take long.
      {"stalls after enough", "www.wren.test",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(32768, 'p'), Mode::replyThenStall, true,
       "/"},
      {"stalls before enough", "www.wren.test",
       "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n" + std::string(32767, 'p'), Mode::replyThenStall, false,
       "/"},
      {"silent", "www.wren.test", "", Mode::silentAfterHandshake, false, "/"},
  };
  for (const auto& c : cases) {
    test::ScriptedTlsServer server(chain, c.reply, c.mode);
    // hostLoads takes a host name and no port, so a relay on 443 stands before the scripted
    // server, and the resolve entry below points the name at the relay.
    test::SocatRelay front("127.0.0.1", server.port(), 443);
    LinkFront::ProbeOptions options;
    // A page that loads must never meet the deadline, even on a loaded machine; the others end at
    // it at the latest.
    options.timeout = c.loads ? std::chrono::duration<double>(30s) : std::chrono::duration<double>(0.5s);
    // The test chain's own root has to be trusted, or the handshake would fail before a page could
    // be judged.
    options.trust = tls::TrustStore::make({chain.rootPem});
    options.resolve = {{c.host, front.address()}};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(run(LinkFront::hostLoads(c.host, options)), c.loads) << c.what;
    // A page that loads answers the moment its bytes are in, never at the deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - start, (c.loads ? 0s : 0.5s) + test::loadSlack) << c.what;
    auto heads = server.requests();
    // One request in each case, the failing ones included: the probe does not try again.
    ASSERT_EQ(heads.size(), 1u) << c.what;
    // rfind with position 0 can only match at the very start, so this checks the beginning of the
    // request line.
    EXPECT_EQ(heads[0].rfind(std::string("GET ") + c.path + " HTTP/1.1\r\n", 0), 0u) << heads[0];
  }
  // Nothing listening, and a host that makes no address.
  LinkFront::ProbeOptions options;
  options.timeout = 0.5s;
  options.resolve = {{"www.wren.test", test::freshLoopback()}};
  EXPECT_FALSE(run(LinkFront::hostLoads("www.wren.test", options)));
  // A name that makes no address answers true, unlike a host that cannot be reached. To reachable,
  // true means the address is kept as it is.
  EXPECT_TRUE(run(LinkFront::hostLoads("bad host", options)));
}

// How a cancelled operation ended: with an answer, or with an error (its code, or its text when it
// was no system error).
template <typename T>
struct Ended {
  // Stays false when the handler never ran. Without it an operation that hangs would look like one
  // that ended without an answer.
  bool ended = false;
  std::optional<T> answer;
  boost::system::error_code code;
  std::string other;
};

// Runs `op` until `waiting` says it waits, then cancels it and lets it end.
template <typename T>
Ended<T> cancelWhile(asio::awaitable<T> op, const std::function<bool()>& waiting) {
  asio::io_context io;
  // The slot bound to the handler below is how co_spawn passes an emitted signal on to the
  // coroutine. The signal and the result are used by reference and have to outlive the runs of the
  // context.
  asio::cancellation_signal cancel;
  Ended<T> out;
  asio::co_spawn(io, std::move(op), asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, T v) {
                   out.ended = true;
                   // After an exception v is just a default-constructed value, so e has to be
                   // looked at first; otherwise a failed operation would seem to have answered.
                   if (!e) {
                     out.answer = std::move(v);
                     return;
                   }
                   // system_error is itself a std::exception, so its handler has to come first or
                   // the code would be lost to the text.
                   try {
                     std::rethrow_exception(e);
                   } catch (const boost::system::system_error& s) {
                     out.code = s.code();
                   } catch (const std::exception& other) {
                     out.other = other.what();
                   }
                 }));
  // The context runs in short slices so that waiting() is checked between them on the same thread.
  // The five seconds keep an operation that never gets to its wait from hanging the test.
  auto until = std::chrono::steady_clock::now() + 5s;
  while (!waiting() && std::chrono::steady_clock::now() < until) io.run_for(5ms);
  EXPECT_TRUE(waiting()) << "the operation never came to its wait";
  // Emitted between two runs of the context, so no handler is running at that moment. Terminal is
  // the kind a spawned coroutine reacts to by default.
  cancel.emit(asio::cancellation_type::terminal);
  // Returns as soon as no work is left; the five seconds only matter if the operation ignores the
  // cancellation.
  io.run_for(5s);
  return out;
}

TEST(LinkFront, ACancelledCallerEndsCancelled) {
  const boost::system::error_code aborted = asio::error::operation_aborted;
  struct Case {
    const char* what;
    // With true the probe returns an ordinary false, which would normally yield the front address.
    // The caller must still end with operation_aborted and no answer.
    bool probeSwallows;  // the probe turns its own cancellation into "does not load"
  } cases[] = {{"probe fails", false}, {"probe answers", true}};
  for (const auto& c : cases) {
    bool waiting = false;
    LinkFront::Probe probe = [&](std::string) -> asio::awaitable<bool> {
      // Sixty seconds is far longer than cancelWhile runs the context, so the wait can end only
      // through the cancellation.
      asio::steady_timer timer(co_await asio::this_coro::executor, 60s);
      // Set just before the wait on the thread that runs the context, so by the time cancelWhile
      // sees it the coroutine is already suspended in the timer.
      waiting = true;
      try {
        co_await timer.async_wait(asio::use_awaitable);
      } catch (const boost::system::system_error&) {
        if (!c.probeSwallows) throw;
      }
      co_return false;
    };
    auto end = cancelWhile(LinkFront::reachable("https://account.wren.test/device", probe), [&] { return waiting; });
    EXPECT_TRUE(end.ended) << c.what;
    EXPECT_EQ(end.answer, std::nullopt) << c.what;
    EXPECT_EQ(end.code, aborted) << c.what << " " << end.other;
  }
}

// The real probe, cancelled while a host that accepted the request says nothing.
TEST(LinkFrontProbe, ACancelledCallerEndsCancelled) {
  const boost::system::error_code aborted = asio::error::operation_aborted;
  const auto& chain = test::testChain(test::KeyKind::p256, "wren.test");
  test::ScriptedTlsServer silent(chain, "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  test::SocatRelay front("127.0.0.1", silent.port(), 443);
  LinkFront::ProbeOptions options;
  // Far longer than the test may take, so an end in time comes from the cancellation and not from
  // the probe's own deadline.
  options.timeout = 30s;
  options.trust = tls::TrustStore::make({chain.rootPem});
  options.resolve = {{"www.wren.test", front.address()}};
  auto start = std::chrono::steady_clock::now();
  // A recorded request shows that handshake and sending are over, so the cancellation meets the
  // probe while it waits for the reply.
  auto end = cancelWhile(LinkFront::hostLoads("www.wren.test", options), [&] { return !silent.requests().empty(); });
  EXPECT_TRUE(end.ended);
  EXPECT_EQ(end.answer, std::nullopt);
  EXPECT_EQ(end.code, aborted) << end.other;
  EXPECT_LT(std::chrono::steady_clock::now() - start, test::loadSlack);
}

}  // namespace
}  // namespace linkFrontTest
}  // namespace wren
