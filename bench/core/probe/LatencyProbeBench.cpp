// One latency probe call (one attempt at one loopback host) beside a plain TCP connect to the same
// listener in the same run: the probe's own cost is the difference.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <thread>

#include "core/probe/LatencyProbe.h"
#include "platform/async/SystemClock.h"
#include "support/LocalPeers.h"
#include "support/core/TestEnvironment.h"

namespace {

namespace asio = boost::asio;
using namespace wren;

// A loopback listener that accepts and closes every connection, so its queue never fills.
struct Listener {
  int fd = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  Listener() {
    fd = test::listenOnLoopback(port, "bench listener", 512);
    acceptor = std::thread([this] {
      while (!stop) {
        int c = test::acceptBriefly(fd);
        if (c >= 0) ::close(c);
      }
    });
  }
  ~Listener() {
    stop = true;
    acceptor.join();
    ::close(fd);
  }
};

Listener& listener() {
  static Listener l;
  return l;
}

void BM_PlainTcpConnect(benchmark::State& state) {
  auto& l = listener();
  asio::io_context io;
  const asio::ip::tcp::endpoint to(asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(l.port));
  for (auto _ : state) {
    bool ok = false;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
          asio::ip::tcp::socket s(io);
          auto [ec] = co_await s.async_connect(to, asio::as_tuple(asio::use_awaitable));
          ok = !ec;
        },
        [](std::exception_ptr) {});
    io.restart();
    io.run();
    if (!ok) state.SkipWithError("connect failed");
  }
}
BENCHMARK(BM_PlainTcpConnect)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_LatencyProbeOneAttempt(benchmark::State& state) {
  auto& l = listener();
  SystemClock clock;
  test::TestEnvironment env(clock);
  asio::io_context io;
  for (auto _ : state) {
    std::optional<std::int64_t> ms;
    asio::co_spawn(io, LatencyProbe::measure(env, "127.0.0.1", l.port, 1, 3),
                   [&](std::exception_ptr, std::optional<std::int64_t> v) { ms = v; });
    io.restart();
    io.run();
    if (!ms) state.SkipWithError("probe failed");
  }
}
BENCHMARK(BM_LatencyProbeOneAttempt)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
