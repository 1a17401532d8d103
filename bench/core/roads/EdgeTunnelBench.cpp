// One pinned request to the same loopback nginx, straight and through websockify as the edge,
// side by side: the edge adds an outer TLS session, the upgrade and the framing.
#include "core/roads/ApiRelay.h"
#include "core/roads/EdgeTunnel.h"
#include "platform/deploy/ResolveTable.h"
#include "platform/tls/TrustStore.h"

#include "support/LocalPeers.h"
#include "support/TestCa.h"
#include "support/WebSocketPeers.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using namespace wren;

// Both benchmarks pass an operation to run, which drives it to completion and checks the reply.
// One operation goes straight to nginx's address, the other goes to the edge name, which the
// resolve table maps to websockify in front of that same nginx. They share one Peers object, built
// on first use before the timed loop, so server start-up is not measured.
constexpr const char* edgeName = "wren-edge.apps-a.test";

// Declaration order matters: edge is built from host's address and port, and being declared later
// it is destroyed first.
struct Peers {
  const test::TestChain& chain = test::testChain(test::KeyKind::p256);
  const test::TestChain& edgeChain = test::testChain(test::KeyKind::p256, edgeName);
  test::NginxHost host{chain};
  std::unique_ptr<test::WebsockifyEdge> edge;
  PinSet pins;
  std::shared_ptr<const tls::TrustStore> trust;
  ResolveTable resolve;
  Peers() {
    host.put("plain/data.json", std::string(2048, 'x'));
    edge = std::make_unique<test::WebsockifyEdge>(edgeChain, host.address(), host.port());
    pins = PinSet{"wren.test", {*PinSet::pinOf(tls::Certificate::fromPem(chain.intermediatePem).at(0))},
                  std::chrono::system_clock::now() + 24h};
    // The edge presents its own chain and nginx another, so the tunnelled request needs both
    // roots.
    trust = tls::TrustStore::make({chain.rootPem, edgeChain.rootPem});
    // The entry reads wren-edge.apps-a.test:*:address; the name is under the reserved .test
    // domain, so public DNS cannot supply it.
    resolve.add(std::string(edgeName) + ":*:" + edge->address());
  }
};

Peers& peers() {
  static Peers p;
  return p;
}

bool run(asio::io_context& io, asio::awaitable<ApiRelay::Reply> op) {
  bool ok = false;
  // The handler writes to a local by reference, which holds because io.run() below returns only
  // once the work has finished.
  asio::co_spawn(io, std::move(op),
                 [&](std::exception_ptr e, ApiRelay::Reply r) { ok = !e && r.status == 200 && r.body.size() == 2048; });
  // A finished run() leaves the context stopped; without restart() the next iteration's run()
  // would return at once and ok would stay false.
  io.restart();
  io.run();
  return ok;
}

void BM_EdgeBaselineDirect(benchmark::State& state) {
  auto& p = peers();
  asio::io_context io;
  ApiRelay::SendOptions options{p.trust, {}};
  for (auto _ : state) {
    if (!run(io, ApiRelay::send(p.host.address(), p.host.port(), "GET", "/plain/data.json", {}, std::nullopt, 5s,
                                p.pins, options)))
      state.SkipWithError("exchange failed");
  }
}
BENCHMARK(BM_EdgeBaselineDirect)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EdgeThroughWebsockify(benchmark::State& state) {
  auto& p = peers();
  asio::io_context io;
  EdgeTunnel::SendOptions options;
  options.trust = p.trust;
  options.resolve = &p.resolve;
  for (auto _ : state) {
    if (!run(io, EdgeTunnel::send(edgeName, p.edge->port(), "GET", "/plain/data.json", {}, std::nullopt, 5s, p.pins,
                                  {}, options)))
      state.SkipWithError("exchange failed");
  }
}
BENCHMARK(BM_EdgeThroughWebsockify)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
