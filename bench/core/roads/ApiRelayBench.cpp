// One pinned request to the same loopback nginx, straight and through a socat relay, side by side;
// the relay exchange called directly and through the road seam (RelayRoad), side by side; and a long
// run of relay exchanges that must not leak descriptors.
#include "core/roads/ApiRelay.h"
#include "core/roads/RelayRoad.h"
#include "platform/async/SystemClock.h"

#include "support/core/TestEnvironment.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/RelayedNginx.h"
#include "support/TestCa.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace wren;

struct Peers {
  const test::TestChain& chain = test::testChain(test::KeyKind::p256);
  test::RelayedNginx peers{chain, {{"plain/data.json", std::string(2048, 'x')}}};
  test::NginxHost& host = peers.host();
  test::SocatRelay* relay = &peers.relay();
  PinSet pins;
  ApiRelay::SendOptions options;
  Peers() {
    pins = PinSet{"wren.test", {*PinSet::pinOf(tls::Certificate::fromPem(chain.intermediatePem).at(0))},
                  std::chrono::system_clock::now() + 24h};
    options.trust = tls::TrustStore::make({chain.rootPem});
  }
};

Peers& peers() {
  static Peers p;
  return p;
}

// One exchange on `io`; true when it brought the 2 KiB body back.
bool exchange(asio::io_context& io, const std::string& host, int port) {
  auto& p = peers();
  bool ok = false;
  asio::co_spawn(io, ApiRelay::send(host, port, "GET", "/plain/data.json", {}, std::nullopt, 5s, p.pins, p.options),
                 [&](std::exception_ptr e, ApiRelay::Reply r) { ok = !e && r.status == 200 && r.body.size() == 2048; });
  io.restart();
  io.run();
  return ok;
}

void BM_RequestDirect(benchmark::State& state) {
  auto& p = peers();
  asio::io_context io;
  for (auto _ : state)
    if (!exchange(io, p.host.address(), p.host.port())) state.SkipWithError("exchange failed");
}
BENCHMARK(BM_RequestDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RequestThroughRelay(benchmark::State& state) {
  auto& p = peers();
  asio::io_context io;
  for (auto _ : state)
    if (!exchange(io, p.relay->address(), p.relay->port())) state.SkipWithError("exchange failed");
}
BENCHMARK(BM_RequestThroughRelay)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same relay exchange as above, asked of the road seam: the cost of the seam itself.
void BM_RequestThroughRelayRoad(benchmark::State& state) {
  auto& p = peers();
  SystemClock clock;
  test::TestEnvironment seams(clock);
  RelayRoad road(seams.env, {{p.relay->address(), p.relay->port()}, p.pins, p.options.trust});
  RoadRequest request;
  request.path = "/plain/data.json";
  request.limits.timeout = 5s;
  asio::io_context io;
  for (auto _ : state) {
    bool ok = false;
    asio::co_spawn(io, road.send(request), [&](std::exception_ptr e, RoadReply r) {
      ok = !e && r.status == 200 && r.body.size() == 2048;
    });
    io.restart();
    io.run();
    if (!ok) state.SkipWithError("exchange failed");
  }
}
BENCHMARK(BM_RequestThroughRelayRoad)->Unit(benchmark::kMillisecond)->UseRealTime();

// 1,000 relay exchanges; the counter is the growth in open descriptors across them (0 expected).
void BM_RelayExchangesDescriptors(benchmark::State& state) {
  auto& p = peers();
  asio::io_context io;
  exchange(io, p.relay->address(), p.relay->port());
  for (auto _ : state) {
    int before = test::openDescriptors();
    int failed = 0;
    for (int i = 0; i < 1000; ++i) failed += !exchange(io, p.relay->address(), p.relay->port());
    int growth = test::openDescriptors() - before;
    state.counters["fd_growth"] = growth;
    state.counters["failed"] = failed;
    if (growth > 0) state.SkipWithError("open descriptors grew");
  }
}
BENCHMARK(BM_RelayExchangesDescriptors)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
