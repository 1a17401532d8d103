// A hostile API host on the base road: it answers every request with a gzip body of zeros that never
// ends, paced like a 1 Mbit/s link, so the idle limit never fires. The base road must give it up as
// too large once the decoded body passes the limit, not after the compressed body filled it.

#include "core/api/ApiClient.h"
#include "core/telemetry/RoadRecorder.h"

#include "support/LocalPeers.h"
#include "support/RealTime.h"
#include "support/TestCa.h"
#include "support/core/LoopbackRoads.h"

#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <zlib.h>

#include <unistd.h>

#include <csignal>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wren {
namespace baseRoadEndlessGzipTest {
namespace {

using namespace std::chrono_literals;
using test::LoopbackRoads;

constexpr const char* path = "/v1/locations";

// The gzip header and then, forever, the same sync-flushed DEFLATE blocks of 64 KiB of zeros each
// (once the window is all zeros, every block is written alike).
struct EndlessZeros {
  std::string start;
  std::string block;
  EndlessZeros() {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
    std::vector<unsigned char> zeros(65536, 0), out(4096);
    std::string previous;
    for (int i = 0; i < 8; ++i) {
      z.next_in = zeros.data();
      z.avail_in = static_cast<uInt>(zeros.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      deflate(&z, Z_SYNC_FLUSH);
      std::string piece(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
      if (piece == previous) {
        block = piece;
        break;
      }
      start += piece;
      previous = piece;
    }
    deflateEnd(&z);
    // The last piece added to `start` equals `block`: it is sent as the first repeat instead.
    start.resize(start.size() - block.size());
  }
};

// A TLS host for the API host's name answering every request with an endless gzip body at about
// `bytesPerSecond`; each connection on a thread of its own, until the client goes away.
class EndlessGzipHost {
 public:
  explicit EndlessGzipHost(std::size_t bytesPerSecond) : rate_(bytesPerSecond) {
    // A client that gives up mid-body must not end the test process at the next write.
    signal(SIGPIPE, SIG_IGN);
    ctx_ = test::newServerContext(test::serviceIssuedChain("api.wren.test"), "endless gzip host");
    listener_ = test::listenOnLoopback(port_, "endless gzip host");
    thread_ = std::thread([this] { run(); });
  }
  ~EndlessGzipHost() {
    stop_ = true;
    thread_.join();
    for (auto& t : serving_) t.join();
    ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
  }
  int port() const { return port_; }

 private:
  void run() {
    while (!stop_) {
      int fd = test::acceptBriefly(listener_);
      if (fd >= 0) serving_.emplace_back([this, fd] { serve(fd); });
    }
  }
  void serve(int fd) {
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        int n = SSL_read(ssl, buf, sizeof buf);
        if (n <= 0) break;
        head.append(buf, static_cast<std::size_t>(n));
      }
      std::string out = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\n\r\n" + zeros_.start;
      // A tenth of a second's worth at a time; at most 64 MiB, so a lost client cannot keep it busy.
      const std::size_t tick = std::max<std::size_t>(rate_ / 10, zeros_.block.size());
      std::size_t sent = 0;
      bool open = true;
      while (open && !stop_ && sent < (64u << 20)) {
        while (out.size() < tick) out += zeros_.block;
        open = SSL_write(ssl, out.data(), static_cast<int>(out.size())) > 0;
        sent += out.size();
        out.clear();
        std::this_thread::sleep_for(100ms);
      }
    }
    ERR_clear_error();
    SSL_free(ssl);
    ::close(fd);
  }

  std::size_t rate_;
  const EndlessZeros zeros_;
  void* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<std::thread> serving_;
};

// A reply too large ends the walk (no other road would cure it): at once, not once the compressed
// body filled the limit or the session's total limit passed.
TEST(BaseRoadEndlessGzip, TheWalkEndsAsSoonAsTheDecodedBodyPassesTheLimit) {
  EndlessGzipHost host(128 * 1024);
  // The API host's name leads to the hostile host (port 443 there, through socat).
  test::SocatRelay front("127.0.0.1", host.port(), 443);
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false, .apiAddress = front.address()});
  auto c = roads.client(ApiClient::Timing{});
  auto start = std::chrono::steady_clock::now();
  std::string error;
  try {
    c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 180s);
  } catch (const std::exception& e) {
    error = e.what();
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::cout << "walk over an endless gzip body at 1 Mbit/s: " << took.count() << " s\n";
  EXPECT_NE(error, "") << "a reply past the limit was taken";
  std::string failures;
  for (const auto& e : c->client->roadLog()->ledger().entries) {
    if (!e.ok) failures += e.road + ":" + e.err + " ";
  }
  EXPECT_EQ(failures, "api_cf:other ");
  // The walk's own waits (the port probe's among them) and the load, far below what the body could
  // hold it for: 40 s of the session's total limit, 64 s for 8 MiB of compressed bytes.
  EXPECT_LT(took, 2 * test::loadSlack);
}

}  // namespace
}  // namespace baseRoadEndlessGzipTest
}  // namespace wren
