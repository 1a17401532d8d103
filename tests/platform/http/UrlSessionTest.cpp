// The URL-session stand-in against nginx on loopback (names resolved by override, as the local
// deployment does): data and gzip bodies, redirects, trust failures by kind, time-outs, downloads.
#include "platform/http/UrlSession.h"
#include "platform/tls/ServerTrust.h"
#include "platform/tls/TrustStore.h"

#include "support/AsyncRun.h"
#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/RealTime.h"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

namespace wren::http {
namespace urlSessionTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Code = UrlError::Code;

// A slow link in one direction: a TCP relay on 127.0.0.1 that passes what the client sends at once
// and hands what the server sends back `piece` bytes at a time, one piece every `tick`. After
// `cutAfter` bytes back it passes nothing more and holds both connections: a peer that stops. One
// connection at a time, on a thread of its own.
class ShapedLink {
 public:
  ShapedLink(const std::string& host, int port, std::size_t piece, std::chrono::milliseconds tick,
             std::size_t cutAfter = SIZE_MAX)
      : host_(host), targetPort_(port), piece_(piece), tick_(tick), cutAfter_(cutAfter) {
    listener_ = test::listenOnLoopback(port_, "shaped link");
    thread_ = std::thread([this] { run(); });
  }
  ~ShapedLink() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void run() {
    while (!stop_) {
      int client = test::acceptBriefly(listener_);
      if (client < 0) continue;
      int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
      inet_pton(AF_INET, host_.c_str(), &a.sin_addr);
      if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) relay(client, server);
      ::close(server);
      ::close(client);
    }
  }

  void relay(int client, int server) {
    int one = 1;
    setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string back;
    std::size_t passed = 0;
    bool serverDone = false, shut = false;
    auto next = std::chrono::steady_clock::now();
    char buf[16384];
    while (!stop_) {
      auto now = std::chrono::steady_clock::now();
      bool due = !back.empty() && passed < cutAfter_;
      if (due && now >= next) {
        std::size_t n = std::min({piece_, back.size(), cutAfter_ - passed});
        if (::write(client, back.data(), n) != static_cast<ssize_t>(n)) return;
        back.erase(0, n);
        passed += n;
        next = now + tick_;
        continue;
      }
      if (serverDone && back.empty() && !shut) {
        ::shutdown(client, SHUT_WR);
        shut = true;
      }
      int wait = due ? static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - now).count()) : 20;
      pollfd fds[2] = {{client, POLLIN, 0}, {server, static_cast<short>(serverDone ? 0 : POLLIN), 0}};
      if (::poll(fds, 2, std::max(wait, 0)) < 0) return;
      if (fds[0].revents) {
        ssize_t n = ::read(client, buf, sizeof buf);
        if (n <= 0) return;  // the client went away
        if (::write(server, buf, static_cast<std::size_t>(n)) != n) return;
      }
      if (fds[1].revents) {
        ssize_t n = ::read(server, buf, sizeof buf);
        if (n <= 0) {
          serverDone = true;
        } else if (passed + back.size() < cutAfter_) {
          back.append(buf, static_cast<std::size_t>(n));
        }
      }
    }
  }

  std::string host_;
  int targetPort_;
  std::size_t piece_;
  std::chrono::milliseconds tick_;
  std::size_t cutAfter_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <class T>
test::Done<T, UrlError> run(asio::awaitable<T> op) {
  return test::run<UrlError>(std::move(op));
}

std::string text(const Bytes& b) { return asString(b); }

const test::TestChain& chain() { return test::testChain(test::KeyKind::p256); }

class UrlSessionNginx : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    host_ = new test::NginxHost(chain());
    host_->put("plain/data.json", std::string(3000, 'p'));
    host_->put("gz/data.json", std::string(5000, 'g'));
    host_->put("slow/big.bin", std::string(64 * 1024, 's'));
    host_->put("plain/20k.bin", std::string(20000, 'r'));
    host_->put("plain/tiny.txt", "tiny");
  }
  static void TearDownTestSuite() { delete host_; }

  SessionConfig config(std::shared_ptr<SessionDelegate> delegate = {}) {
    SessionConfig c;
    c.trust = tls::TrustStore::make({chain().rootPem});
    c.resolve = {{"api.wren.test", host_->address()}};
    c.requestTimeout = 5s;
    c.resourceTimeout = 10s;
    c.delegate = std::move(delegate);
    return c;
  }
  static test::NginxHost* host_;
};
test::NginxHost* UrlSessionNginx::host_ = nullptr;

TEST_F(UrlSessionNginx, CallerCancelledBeforeTheLookupEndsAsCancelled) {
  UrlSession session(config());
  asio::io_context io;
  asio::cancellation_signal cancel;
  std::optional<UrlError> error;
  bool succeeded = false;
  asio::co_spawn(io, session.data({"GET", "https://api.wren.test/plain/data.json", {}, {}}),
                 asio::bind_cancellation_slot(cancel.slot(), [&](std::exception_ptr e, Response) {
                   if (!e) succeeded = true;
                   try {
                     if (e) std::rethrow_exception(e);
                   } catch (const UrlError& u) {
                     error = u;
                   }
                 }));
  cancel.emit(asio::cancellation_type::terminal);
  io.run_for(10s);
  EXPECT_FALSE(succeeded);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::cancelled) << error->what();
}

TEST_F(UrlSessionNginx, DataGzipAndRedirects) {
  UrlSession session(config());
  struct Case {
    const char* path;
    int status;
    std::string body;
    const char* finalPath;
  } cases[] = {
      {"/plain/data.json", 200, std::string(3000, 'p'), "/plain/data.json"},
      {"/gz/data.json", 200, std::string(5000, 'g'), "/gz/data.json"},
      {"/r1", 200, std::string(3000, 'p'), "/plain/data.json"},
      {"/missing", 404, "", "/missing"},
  };
  for (const auto& c : cases) {
    auto r = run(session.data({"GET", std::string("https://api.wren.test") + c.path, {}, {}}));
    ASSERT_TRUE(r.value) << c.path << " " << (r.error ? r.error->what() : "");
    EXPECT_EQ(r.value->status, c.status) << c.path;
    if (c.status == 200) {
      EXPECT_EQ(text(r.value->body), c.body) << c.path;
    }
    EXPECT_EQ(r.value->url, std::string("https://api.wren.test") + c.finalPath);
  }
  auto gz = run(session.data({"GET", "https://api.wren.test/gz/data.json", {}, {}}));
  ASSERT_TRUE(gz.value);
  EXPECT_EQ(gz.value->headers["content-encoding"], "gzip");
}

TEST_F(UrlSessionNginx, RefusedUrlsAndRedirects) {
  // A redirect loop is many requests: their time-outs must hold on a loaded machine.
  auto patient = config();
  patient.requestTimeout = 30s;
  patient.resourceTimeout = 60s;
  UrlSession session(patient);
  struct Case {
    std::string url;
    Code code;
  } cases[] = {
      {"https://api.wren.test/rloop", Code::httpTooManyRedirects},
      {"https://api.wren.test/tohttp", Code::insecureRedirect},
      {"http://api.wren.test/plain/data.json", Code::unsupportedURL},
      {"not a url", Code::badURL},
  };
  for (const auto& c : cases) {
    auto r = run(session.data({"GET", c.url, {}, {}}));
    ASSERT_TRUE(r.error) << c.url;
    EXPECT_EQ(r.error->code(), c.code) << c.url << " " << r.error->what();
  }
}

// Asks nothing of the chain and answers as told; counts challenges.
struct FixedDelegate : SessionDelegate {
  explicit FixedDelegate(Disposition d) : answer(d) {}
  Disposition didReceive(const AuthChallenge& c) override {
    ++calls;
    host = c.host;
    sawChain = c.trust && !c.trust->peerChain().empty();
    return answer;
  }
  Disposition answer;
  int calls = 0;
  std::string host;
  bool sawChain = false;
};

TEST_F(UrlSessionNginx, DelegateDecidesServerTrust) {
  struct Case {
    Disposition answer;
    std::optional<Code> error;
  } cases[] = {{Disposition::useCredential, {}},
               {Disposition::performDefaultHandling, {}},
               {Disposition::cancelAuthenticationChallenge, Code::cancelled}};
  for (const auto& c : cases) {
    auto delegate = std::make_shared<FixedDelegate>(c.answer);
    UrlSession session(config(delegate));
    auto r = run(session.data({"GET", "https://api.wren.test/plain/data.json", {}, {}}));
    EXPECT_EQ(delegate->calls, 1);
    EXPECT_EQ(delegate->host, "api.wren.test");
    EXPECT_TRUE(delegate->sawChain);
    if (c.error) {
      ASSERT_TRUE(r.error);
      EXPECT_EQ(r.error->code(), *c.error);
    } else {
      EXPECT_TRUE(r.value) << (r.error ? r.error->what() : "");
    }
  }
}

TEST(UrlSession, CertificateFailuresByKind) {
  struct Case {
    const test::TestChain* served;
    bool anchored;
    Code code;
  } cases[] = {
      {&test::testChain(test::KeyKind::p256), false, Code::serverCertificateHasUnknownRoot},
      {&test::expiredLeafChain(test::KeyKind::p256), true, Code::serverCertificateHasBadDate},
      {&test::testChain(test::KeyKind::p256, "other.wren.test"), true, Code::serverCertificateUntrusted},
  };
  for (const auto& c : cases) {
    test::ScriptedTlsServer server(*c.served, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    SessionConfig config;
    config.trust = tls::TrustStore::make(c.anchored ? std::vector<std::string>{c.served->rootPem} : std::vector<std::string>{});
    config.resolve = {{"api.wren.test", "127.0.0.1"}};
    UrlSession session(config);
    auto r = run(session.data({"GET", "https://api.wren.test:" + std::to_string(server.port()) + "/", {}, {}}));
    ASSERT_TRUE(r.error);
    EXPECT_EQ(r.error->code(), c.code) << r.error->what();
    EXPECT_TRUE(r.error->isCertificateFailure());
  }
}

TEST(UrlSession, TransportFailuresByKind) {
  SessionConfig config;
  config.trust = tls::TrustStore::make({chain().rootPem});
  config.resolve = {{"api.wren.test", "127.0.0.1"}};
  config.requestTimeout = 0.3s;
  UrlSession session(config);

  auto refused = run(session.data({"GET", "https://api.wren.test:" + std::to_string(test::closedPort()) + "/", {}, {}}));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code(), Code::cannotConnectToHost);
  EXPECT_EQ(refused.error->systemError(), std::errc::connection_refused);
  EXPECT_LT(refused.elapsed, config.requestTimeout + test::loadSlack);

  test::ScriptedTlsServer mute(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  auto silent = run(session.data({"GET", "https://api.wren.test:" + std::to_string(mute.port()) + "/", {}, {}}));
  ASSERT_TRUE(silent.error);
  EXPECT_EQ(silent.error->code(), Code::timedOut);
  EXPECT_GE(silent.elapsed, 0.29s);
  EXPECT_LT(silent.elapsed, config.requestTimeout + test::loadSlack);

  test::ScriptedTlsServer bad(chain(), "HTTP/1.1 2x0 Nope\r\n\r\n");
  auto garbled = run(session.data({"GET", "https://api.wren.test:" + std::to_string(bad.port()) + "/", {}, {}}));
  ASSERT_TRUE(garbled.error);
  EXPECT_EQ(garbled.error->code(), Code::badServerResponse) << garbled.error->what();

  test::ScriptedTlsServer cut(chain(), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly some");
  auto lost = run(session.data({"GET", "https://api.wren.test:" + std::to_string(cut.port()) + "/", {}, {}}));
  ASSERT_TRUE(lost.error);
  EXPECT_EQ(lost.error->code(), Code::networkConnectionLost) << lost.error->what();
}

TEST(UrlSession, TextThatWouldReshapeTheRequestIsRefusedBeforeConnecting) {
  test::ScriptedTlsServer ok(chain(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
  SessionConfig config;
  config.trust = tls::TrustStore::make({chain().rootPem});
  config.resolve = {{"api.wren.test", "127.0.0.1"}};
  config.requestTimeout = 2s;
  UrlSession session(config);
  std::string url = "https://api.wren.test:" + std::to_string(ok.port()) + "/";
  struct Case {
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    bool refused;
  };
  for (const auto& c : std::vector<Case>{
           {"GET", {{"X-A", "tab\tand text"}}, false},
           {"GET / HTTP/1.1\r\nX-Injected: yes\r\nX-Pad:", {}, true},
           {"GET\n", {}, true},
           {"", {}, true},
           {"GET", {{"X-A", std::string("nul\0byte", 8)}}, true},
           {"GET", {{"X-A", "escape\x1b[0m"}}, true},
           {"GET", {{"X A", "space in the name"}}, true},
       }) {
    auto r = run(session.data({c.method, url, c.headers, {}}));
    if (c.refused) {
      ASSERT_TRUE(r.error) << c.method;
      EXPECT_EQ(r.error->code(), Code::badURL) << c.method;
    } else {
      ASSERT_TRUE(r.value) << (r.error ? r.error->what() : "");
      EXPECT_EQ(r.value->status, 200);
    }
  }
}

// A task keeps what it needs of its session: the session may go away while the task still runs.
TEST(UrlSession, TaskOutlivesItsSession) {
  test::ScriptedTlsServer mute(chain(), "", test::ScriptedTlsServer::Mode::silentAfterHandshake);
  asio::io_context io;
  std::optional<UrlError> error;
  {
    SessionConfig config;
    config.trust = tls::TrustStore::make({chain().rootPem});
    config.resolve = {{"api.wren.test", "127.0.0.1"}};
    config.requestTimeout = 0.2s;
    auto session = std::make_unique<UrlSession>(config);
    asio::co_spawn(io, session->data({"GET", "https://api.wren.test:" + std::to_string(mute.port()) + "/", {}, {}}),
                   [&](std::exception_ptr e, Response) {
                     try {
                       if (e) std::rethrow_exception(e);
                     } catch (const UrlError& u) {
                       error = u;
                     }
                   });
  }
  io.run_for(10s);
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), Code::timedOut);
}

// The idle limit never fires on a steady trickle; the total one does.
TEST_F(UrlSessionNginx, ResourceTimeoutBoundsATrickle) {
  auto c = config();
  c.requestTimeout = 5s;
  c.resourceTimeout = 0.5s;
  UrlSession session(c);
  auto r = run(session.data({"GET", "https://api.wren.test/slow/big.bin", {}, {}}));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code(), Code::timedOut);
  EXPECT_GE(r.elapsed, 0.45s);
  EXPECT_LT(r.elapsed, c.resourceTimeout + test::loadSlack);
}

TEST_F(UrlSessionNginx, DownloadsIntoAPrivateFile) {
  test::TempDir dir;
  UrlSession session(config());
  std::vector<std::uint64_t> seen;
  std::optional<std::uint64_t> total;
  auto r = run(session.download({"GET", "https://api.wren.test/r1", {}, {}}, dir.path(),
                                [&](std::uint64_t n, std::optional<std::uint64_t> e) {
                                  seen.push_back(n);
                                  total = e;
                                }));
  ASSERT_TRUE(r.value) << (r.error ? r.error->what() : "");
  EXPECT_EQ(r.value->size, 3000u);
  EXPECT_EQ(r.value->file.parent_path(), dir.path());
  struct stat st{};
  ASSERT_EQ(stat(r.value->file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 3000);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(seen.back(), 3000u);
  EXPECT_EQ(total, std::optional<std::uint64_t>(3000));

  // A download that fails leaves nothing behind.
  auto c = config();
  c.resourceTimeout = 0.3s;
  UrlSession slow(c);
  auto failed = run(slow.download({"GET", "https://api.wren.test/slow/big.bin", {}, {}}, dir.path()));
  ASSERT_TRUE(failed.error);
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1u);  // the first download only
}

// What a stream handed over: heads (with the announced length) and the pieces joined.
struct Taken {
  std::vector<std::pair<int, std::optional<std::uint64_t>>> heads;
  std::string body;
  std::size_t pieces = 0;
};

StreamHandler taking(Taken& taken, std::function<bool(const Taken&)> goOn = {}) {
  StreamHandler h;
  h.head = [&taken, goOn](const Response& head, std::optional<std::uint64_t> length) {
    taken.heads.emplace_back(head.status, length);
    return !goOn || goOn(taken);
  };
  h.body = [&taken, goOn](ByteView piece) {
    EXPECT_FALSE(piece.empty());
    taken.body += asString(piece);
    ++taken.pieces;
    return !goOn || goOn(taken);
  };
  return h;
}

TEST_F(UrlSessionNginx, StreamHandsOverTheFinalHeadAndTheBodyAsSent) {
  UrlSession session(config());
  struct Case {
    const char* path;
    int status;
    std::string body;
    const char* finalPath;
  } cases[] = {
      {"/plain/data.json", 200, std::string(3000, 'p'), "/plain/data.json"},
      // No content coding is asked for: the pieces are the file itself.
      {"/gz/data.json", 200, std::string(5000, 'g'), "/gz/data.json"},
      {"/r1", 200, std::string(3000, 'p'), "/plain/data.json"},
  };
  for (const auto& c : cases) {
    Taken taken;
    auto r = run(session.stream({"GET", std::string("https://api.wren.test") + c.path, {}, {}}, taking(taken)));
    ASSERT_TRUE(r.value) << c.path << " " << (r.error ? r.error->what() : "");
    EXPECT_FALSE(r.value->stopped);
    EXPECT_EQ(r.value->response.status, c.status);
    EXPECT_EQ(r.value->response.url, std::string("https://api.wren.test") + c.finalPath);
    EXPECT_TRUE(r.value->response.body.empty());
    EXPECT_EQ(r.value->response.headers.count("content-encoding"), 0u) << c.path;
    ASSERT_EQ(taken.heads.size(), 1u) << c.path;  // redirects are not handed over
    EXPECT_EQ(taken.heads[0].first, c.status);
    EXPECT_EQ(taken.heads[0].second, std::optional<std::uint64_t>(c.body.size())) << c.path;
    EXPECT_EQ(taken.body, c.body) << c.path;
    EXPECT_EQ(r.value->received, c.body.size());
  }
}

// A body sent at 4 KiB a second: the head and the first piece come long before the rest, and a
// caller that stops there does not wait for it.
TEST_F(UrlSessionNginx, StreamStopsWhenTheCallerHasEnough) {
  UrlSession session(config());
  Taken taken;
  auto r = run(session.stream({"GET", "https://api.wren.test/slow/big.bin", {}, {}},
                              taking(taken, [](const Taken& t) { return t.body.empty(); })));
  ASSERT_TRUE(r.value) << (r.error ? r.error->what() : "");
  EXPECT_TRUE(r.value->stopped);
  EXPECT_EQ(r.value->response.status, 200);
  EXPECT_EQ(taken.pieces, 1u);
  EXPECT_GT(taken.body.size(), 0u);
  EXPECT_LT(taken.body.size(), 64u * 1024);
  EXPECT_EQ(r.value->received, taken.body.size());
  EXPECT_LT(r.elapsed, test::loadSlack);
}

// A server that streams without end sees the connection close as soon as the caller stops.
TEST(UrlSession, StoppingAStreamClosesTheConnection) {
  struct Case {
    const char* what;
    std::size_t stopAfter;  // 0: at the head
  } cases[] = {{"at the head", 0}, {"after the first piece", 1}, {"after 16 KiB", 16384}};
  for (const auto& c : cases) {
    test::ScriptedTlsServer server(chain(), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                                   test::ScriptedTlsServer::Mode::stream, 512);
    SessionConfig config;
    config.trust = tls::TrustStore::make({chain().rootPem});
    config.resolve = {{"api.wren.test", "127.0.0.1"}};
    config.requestTimeout = 5s;
    UrlSession session(config);
    Taken taken;
    auto goOn = [&](const Taken& t) { return c.stopAfter > 0 && t.body.size() < c.stopAfter; };
    auto r = run(session.stream({"GET", "https://api.wren.test:" + std::to_string(server.port()) + "/", {}, {}},
                                taking(taken, goOn)));
    ASSERT_TRUE(r.value) << c.what << " " << (r.error ? r.error->what() : "");
    EXPECT_TRUE(r.value->stopped) << c.what;
    EXPECT_EQ(taken.heads.size(), 1u);
    EXPECT_EQ(taken.heads[0].second, std::nullopt) << c.what;
    EXPECT_GE(taken.body.size(), c.stopAfter) << c.what;
    auto until = std::chrono::steady_clock::now() + 5s;
    while (server.streamsEnded() == 0 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(server.streamsEnded(), 1) << c.what << ": the server never saw the close";
    // What the server wrote before it noticed: what was read, plus what was in flight.
    EXPECT_LT(server.streamed(), taken.body.size() + 64 * 1024) << c.what;
  }
}

// The connection's descriptor is close-on-exec from the start: a program the client starts (a
// browser through the opener) never holds it. Looked at while the reply streams in, from the
// handler: the client's socket is the one whose peer is the server.
TEST(UrlSession, TheConnectionIsClosedOnExec) {
  test::ScriptedTlsServer server(chain(), "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n",
                                 test::ScriptedTlsServer::Mode::stream, 512);
  SessionConfig config;
  config.trust = tls::TrustStore::make({chain().rootPem});
  config.resolve = {{"api.wren.test", "127.0.0.1"}};
  config.requestTimeout = 5s;
  UrlSession session(config);
  std::vector<int> flags;  // FD_CLOEXEC of each descriptor connected to the server
  auto look = [&](const Taken&) {
    for (int fd = 0; fd < 4096; ++fd) {
      sockaddr_storage peer{};
      socklen_t length = sizeof peer;
      if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.ss_family != AF_INET) continue;
      if (ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port) != server.port()) continue;
      flags.push_back(::fcntl(fd, F_GETFD) & FD_CLOEXEC);
    }
    return false;
  };
  Taken taken;
  auto r = run(session.stream({"GET", "https://api.wren.test:" + std::to_string(server.port()) + "/", {}, {}},
                              taking(taken, look)));
  ASSERT_TRUE(r.value) << (r.error ? r.error->what() : "");
  ASSERT_EQ(flags.size(), 1u) << "one connection to the server";
  EXPECT_EQ(flags[0], FD_CLOEXEC);
}

TEST(UrlSession, StreamCutBeforeItsLengthFailsAfterHandingOverWhatCame) {
  test::ScriptedTlsServer cut(chain(), "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly some");
  SessionConfig config;
  config.trust = tls::TrustStore::make({chain().rootPem});
  config.resolve = {{"api.wren.test", "127.0.0.1"}};
  config.requestTimeout = 2s;
  UrlSession session(config);
  Taken taken;
  auto r = run(session.stream({"GET", "https://api.wren.test:" + std::to_string(cut.port()) + "/", {}, {}},
                              taking(taken)));
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->code(), Code::networkConnectionLost) << r.error->what();
  EXPECT_EQ(taken.body, "only some");
}

// The idle limit is a limit on a wait without progress: every byte that arrives starts it again, so
// a reply that keeps coming is waited for past it, while one that stops is cut by it. A request's own
// idle limit stands in for the session's.
TEST(UrlSession, TheIdleLimitStartsAgainWithEveryByte) {
  const std::string body = "0123456789";
  const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n" + body;
  SessionConfig config;
  config.trust = tls::TrustStore::make({chain().rootPem});
  config.resolve = {{"api.wren.test", "127.0.0.1"}};
  config.requestTimeout = 30s;
  config.resourceTimeout = 30s;
  UrlSession session(config);
  auto request = [](int port) {
    Request r{"GET", "https://api.wren.test:" + std::to_string(port) + "/", {}, {}};
    r.idleTimeout = 0.4s;
    return r;
  };

  // A byte every 100 ms: about a second in all, well past the idle limit.
  test::ScriptedTlsServer trickling(chain(), reply, test::ScriptedTlsServer::Mode::trickle, 100);
  auto slow = run(session.data(request(trickling.port())));
  ASSERT_TRUE(slow.value) << (slow.error ? slow.error->what() : "");
  EXPECT_EQ(text(slow.value->body), body);
  EXPECT_GE(slow.elapsed, 0.9s);

  // Half the body, then nothing: cut by the idle limit, not by the session's.
  test::ScriptedTlsServer stalling(chain(), "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n01234",
                                   test::ScriptedTlsServer::Mode::replyThenStall);
  auto stalled = run(session.data(request(stalling.port())));
  ASSERT_TRUE(stalled.error);
  EXPECT_EQ(stalled.error->code(), Code::timedOut) << stalled.error->what();
  EXPECT_GE(stalled.elapsed, 0.39s);
  EXPECT_LT(stalled.elapsed, 20s);

  // The resource limit still bounds a trickle as a whole.
  config.resourceTimeout = 0.5s;
  UrlSession bounded(config);
  auto whole = run(bounded.data(request(trickling.port())));
  ASSERT_TRUE(whole.error);
  EXPECT_EQ(whole.error->code(), Code::timedOut) << whole.error->what();
}

// On a slow link the idle limit is a limit on a wait without progress at the socket, not on a TLS
// record or a handshake that takes longer than the limit to arrive while its bytes keep coming. A
// link that stops is still cut by it, long before the total limit.
TEST_F(UrlSessionNginx, OnASlowLinkEveryArrivingByteRestartsTheIdleLimit) {
  struct Case {
    const char* what;
    std::size_t piece;
    std::chrono::milliseconds tick;
    std::size_t cutAfter;
    const char* path;
    std::size_t size;  ///< the body's size when it must come through
    std::chrono::milliseconds total = 60s;  ///< the session's resource limit
  } cases[] = {
      // 16 KiB records, each taking over 3 s to arrive.
      {"a reply of two TLS records at 5 kB/s", 500, 100ms, SIZE_MAX, "/plain/20k.bin", 20000},
      // The server's handshake flight alone takes longer than the limit.
      {"a handshake slower than the idle limit", 100, 100ms, SIZE_MAX, "/plain/tiny.txt", 4},
      {"a link that stops after 6000 bytes", 500, 100ms, 6000, "/plain/20k.bin", 0},
      // 50 bytes a second never leave the idle limit waiting, and the handshake alone would take
      // half a minute: the resource limit ends it.
      {"a handshake trickled under the idle limit", 5, 100ms, SIZE_MAX, "/plain/tiny.txt", 0, 1500ms},
  };
  auto c = config();
  c.resolve = {{"api.wren.test", "127.0.0.1"}};  // the link's end
  c.requestTimeout = 1s;
  for (const auto& k : cases) {
    c.resourceTimeout = k.total;
    UrlSession session(c);
    ShapedLink link(host_->address(), host_->port(), k.piece, k.tick, k.cutAfter);
    auto r = run(session.data({"GET", "https://api.wren.test:" + std::to_string(link.port()) + k.path, {}, {}}));
    if (k.size) {
      EXPECT_TRUE(r.value) << k.what << ": " << (r.error ? r.error->what() : "");
      if (r.value) {
        EXPECT_EQ(r.value->body.size(), k.size) << k.what;
      }
    } else {
      EXPECT_TRUE(r.error) << k.what;
      if (r.error) {
        EXPECT_EQ(r.error->code(), Code::timedOut) << k.what << ": " << r.error->what();
      }
      EXPECT_LT(r.elapsed, 30s) << k.what;
      if (k.total < 60s) {
        EXPECT_GE(r.elapsed, k.total - 100ms) << k.what;
        EXPECT_LT(r.elapsed, 15s) << k.what;
      }
    }
  }
}

// A gzip body is decoded as it arrives: one that expands past the body limit is refused when it
// does, while the peer still holds the connection open, not at the idle limit; and one that only
// grows compressed (empty stored blocks) meets the limit on its compressed size.
TEST(UrlSession, GzipBodyIsRefusedAsSoonAsItExpandsPastTheLimit) {
  auto deflated = [](const Bytes& plain, bool finish) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&z, plain.size()) + 64);
    z.next_in = const_cast<Bytef*>(plain.data());
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  };
  // Empty stored blocks after a gzip header: bytes that never decode to anything.
  std::string empties = std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10);
  for (int i = 0; i < 1000; ++i) empties += std::string("\0\0\0\xff\xff", 5);
  struct Case {
    const char* what;
    std::string body;
    std::size_t limit;
  } cases[] = {
      {"2 MiB of zeros, never ended", asString(deflated(Bytes(2 << 20, 0), false)), 1 << 20},
      {"5000 bytes of empty blocks", empties, 4000},
  };
  SessionConfig config;
  config.trust = tls::TrustStore::make({chain().rootPem});
  config.resolve = {{"api.wren.test", "127.0.0.1"}};
  config.requestTimeout = 30s;
  config.resourceTimeout = 60s;
  UrlSession session(config);
  for (const auto& c : cases) {
    test::ScriptedTlsServer server(chain(), "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + c.body,
                                   test::ScriptedTlsServer::Mode::replyThenStall);
    Request r{"GET", "https://api.wren.test:" + std::to_string(server.port()) + "/", {}, {}};
    r.maxBody = c.limit;
    auto got = run(session.data(std::move(r)));
    ASSERT_TRUE(got.error) << c.what;
    EXPECT_EQ(got.error->code(), Code::dataLengthExceedsMaximum) << c.what << ": " << got.error->what();
    EXPECT_LT(got.elapsed, test::loadSlack) << c.what;
  }
  // A whole gzip body still decodes, in any pieces.
  const std::string plain(100000, 'z');
  test::ScriptedTlsServer whole(chain(),
                                "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + asString(deflated(toBytes(plain), true)),
                                test::ScriptedTlsServer::Mode::reply, 7);
  auto got = run(session.data({"GET", "https://api.wren.test:" + std::to_string(whole.port()) + "/", {}, {}}));
  ASSERT_TRUE(got.value) << (got.error ? got.error->what() : "");
  EXPECT_EQ(text(got.value->body), plain);
}

// A request's body limit holds below the session's: announced past it, refused before the body is
// read; sent without a length, refused once it passes the limit.
TEST(UrlSession, ARequestsBodyLimitRefusesLargerReplies) {
  SessionConfig config;
  config.trust = tls::TrustStore::make({chain().rootPem});
  config.resolve = {{"api.wren.test", "127.0.0.1"}};
  config.requestTimeout = 5s;
  UrlSession session(config);
  const std::string big(4096, 'b');
  struct Case {
    const char* what;
    std::string reply;
    std::size_t limit;
    bool refused;
  } cases[] = {
      {"announced, at the limit", "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n" + big, 4096, false},
      {"announced, past the limit", "HTTP/1.1 200 OK\r\nContent-Length: 4096\r\n\r\n" + big, 4095, true},
      {"until close, past the limit", "HTTP/1.1 200 OK\r\n\r\n" + big, 1000, true},
      {"chunked, past the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n" + big + "\r\n0\r\n\r\n",
       1000, true},
  };
  for (const auto& c : cases) {
    test::ScriptedTlsServer server(chain(), c.reply);
    Request r{"GET", "https://api.wren.test:" + std::to_string(server.port()) + "/", {}, {}};
    r.maxBody = c.limit;
    auto got = run(session.data(std::move(r)));
    if (c.refused) {
      ASSERT_TRUE(got.error) << c.what;
      EXPECT_EQ(got.error->code(), Code::dataLengthExceedsMaximum) << c.what << ": " << got.error->what();
    } else {
      ASSERT_TRUE(got.value) << c.what << ": " << (got.error ? got.error->what() : "");
      EXPECT_EQ(got.value->body.size(), big.size()) << c.what;
    }
  }
}

}  // namespace
}  // namespace urlSessionTest
}  // namespace wren::http
