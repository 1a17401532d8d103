// Round trips through the VPN-service simulator over its socket: one plain status request (the
// baseline), one provider message ("walking", as the walk watch polls it), and one status event (a
// status change told to the simulator on its control socket until the client's listener hears of it).

#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <memory>

#include "platform/async/SystemClock.h"
#include "platform/vpn/VpnServiceClient.h"
#include "support/IoRun.h"
#include "support/VpnSimPeer.h"

namespace {

using namespace std::chrono_literals;
const std::string kId = "bench.wren.tunnel";

struct Setup {
  wren::test::VpnSimPeer sim{{.commands = {"connect-after 0"}}};
  boost::asio::io_context io;
  wren::SystemClock clock;
  std::unique_ptr<wren::VpnServiceClient> client;
  int events = 0;

  Setup() {
    wren::VpnServiceClient::Options o;
    o.socketPath = sim.socketPath();
    client = std::make_unique<wren::VpnServiceClient>(io.get_executor(), clock, o);
    client->setStatusListener([this](const std::string&) { ++events; });
    wren::VpnConfiguration c;
    c.providerIdentifier = kId;
    c.enabled = true;
    wren::test::runFor(io, client->saveConfiguration(c));
    wren::test::runFor(io, client->start(kId, {{"source", "app"}}));
    wren::test::runUntil(io, [&] { return wren::test::runFor(io, client->connectionInfo(kId)).status == 3; });
  }
};

void BM_StatusRequest(benchmark::State& state) {
  Setup s;
  for (auto _ : state) benchmark::DoNotOptimize(wren::test::runFor(s.io, s.client->connectionInfo(kId)));
}
BENCHMARK(BM_StatusRequest)->Unit(benchmark::kMicrosecond);

void BM_WalkingMessage(benchmark::State& state) {
  Setup s;
  for (auto _ : state) {
    auto reply = wren::test::runFor(s.io, s.client->sendProviderMessage(kId, "walking", 2s));
    if (reply != "0") state.SkipWithError("unexpected reply");
  }
}
BENCHMARK(BM_WalkingMessage)->Unit(benchmark::kMicrosecond);

void BM_StatusEvent(benchmark::State& state) {
  Setup s;
  int status = 4;
  for (auto _ : state) {
    int before = s.events;
    s.sim.command("status " + kId + " " + std::to_string(status));
    status = status == 4 ? 3 : 4;
    if (!wren::test::runUntil(s.io, [&] { return s.events > before; }, 2000ms)) state.SkipWithError("no event");
  }
}
BENCHMARK(BM_StatusEvent)->Unit(benchmark::kMicrosecond);

}  // namespace
