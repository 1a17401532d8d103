// The client's headline figures over real roads on loopback (LoopbackRoads: the service simulator,
// a socat relay, a websockify edge): how long a fresh client takes to its first answer when the
// direct road is blackholed, and when only the edge road works, each as a multiple of its floor (the
// waits the walk cannot skip plus one exchange over the road that answers, that exchange measured
// alone beforehand); and the resident memory of a client that has made 100 requests.
//
// A fresh client runs the base-port probe before its first walk, and with the direct road blackholed
// the caller waits for the whole probe race, its own time-out; that wait is part of each floor.
//
// A last figure: the growth of the peak resident memory while a base road's reply far over the body
// limit is refused (the limit goes to the URL session, which stops reading at it).
//
// The waits are the product's ratios at a third of their length (1 s for a base road that is not the
// last, 1.4 s for a relay or edge road, 1 s for the port probe), so the multiples stand for the
// product's while a run stays short.

#include "core/roads/ApiRelay.h"
#include "core/roads/EdgeTunnel.h"
#include "core/roads/PinSet.h"

#include "support/core/LoopbackRoads.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace wren {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::LoopbackRoads;
using Mode = test::ServiceSimulator::Mode;
using Seconds = std::chrono::duration<double>;

constexpr const char* path = "/v1/locations";

ApiClient::Timing benchTiming() {
  auto t = LoopbackRoads::quickTiming();
  t.probeTimeout = 1s;
  t.relayRaceTimeout = 850ms;
  t.baseTimeout = 1s;
  t.baseLastTimeout = 6s;
  t.sideTimeout = 1400ms;
  t.sideLastTimeout = 4s;
  t.raceProbeTimeout = 1400ms;
  t.raceFirstAnswerWait = 1s;
  t.raceAllWait = 1400ms;
  return t;
}

// Runs one exchange on an io_context of its own; its duration, or nothing when it failed.
std::optional<Seconds> timed(asio::awaitable<ApiRelay::Reply> exchange) {
  asio::io_context io;
  bool ok = false;
  auto start = std::chrono::steady_clock::now();
  asio::co_spawn(io, std::move(exchange), [&](std::exception_ptr e, ApiRelay::Reply reply) {
    ok = !e && reply.status == 200;
  });
  io.run_for(30s);
  if (!ok) return std::nullopt;
  return std::chrono::steady_clock::now() - start;
}

// The median of five single exchanges, each on a connection of its own as the walk's are.
std::optional<Seconds> medianExchange(const std::function<asio::awaitable<ApiRelay::Reply>()>& exchange) {
  std::vector<Seconds> runs;
  for (int i = 0; i < 5; ++i) {
    auto took = timed(exchange());
    if (!took) return std::nullopt;
    runs.push_back(*took);
  }
  std::sort(runs.begin(), runs.end());
  return runs[runs.size() / 2];
}

ApiRelay::Headers accept() { return {{"Accept", "application/json"}}; }

// The time to a fresh client's first answer, over `iterations` clients; the multiple of `floor` is
// reported as a counter. `carrier` is the simulator port the answer must come through.
void firstAnswer(benchmark::State& state, const LoopbackRoads& roads, int carrier, Seconds floor) {
  Seconds total{};
  int answered = 0;
  for (auto _ : state) {
    auto c = roads.client(benchTiming());
    const int before = roads.sim.hits(carrier, path);
    auto start = std::chrono::steady_clock::now();
    auto reply = c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 60s);
    Seconds took = std::chrono::steady_clock::now() - start;
    state.SetIterationTime(took.count());
    total += took;
    if (reply.status != 200 || roads.sim.hits(carrier, path) != before + 1) {
      state.SkipWithError("the answer did not come over the expected road");
      return;
    }
    ++answered;
  }
  const double mean = total.count() / answered;
  state.counters["floor_ms"] = floor.count() * 1000;
  state.counters["multiple"] = mean / floor.count();
}

void BM_FirstAnswerDirectBlackholed(benchmark::State& state) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  roads.sim.behave(LoopbackRoads::basePort, Mode::silent);
  auto relay = medianExchange([&] {
    return ApiRelay::send(roads.relay.address(), roads.relay.port(), "GET", path, accept(), std::nullopt, 5s,
                          PinSet::wrenApi());
  });
  if (!relay) {
    state.SkipWithError("no relay exchange");
    return;
  }
  state.counters["relay_exchange_ms"] = relay->count() * 1000;
  const auto t = benchTiming();
  firstAnswer(state, roads, LoopbackRoads::relayTarget, t.probeTimeout + t.baseTimeout + *relay);
}
BENCHMARK(BM_FirstAnswerDirectBlackholed)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_FirstAnswerOnlyEdgeWorks(benchmark::State& state) {
  LoopbackRoads roads;
  roads.sim.behave(LoopbackRoads::basePort, Mode::silent);
  roads.sim.behave(LoopbackRoads::relayTarget, Mode::silent);
  auto edge = medianExchange([&] {
    EdgeTunnel::SendOptions options;
    options.resolve = &roads.names();
    return EdgeTunnel::send(LoopbackRoads::edgeHost, 443, "GET", path, accept(), std::nullopt, 5s, PinSet::wrenApi(),
                            {}, options);
  });
  if (!edge) {
    state.SkipWithError("no edge exchange");
    return;
  }
  state.counters["edge_exchange_ms"] = edge->count() * 1000;
  // The probe's wait, the base road's short wait, the blackholed relay's, then the edge.
  auto t = benchTiming();
  firstAnswer(state, roads, LoopbackRoads::edgeTarget, t.probeTimeout + t.baseTimeout + t.sideTimeout + *edge);
}
BENCHMARK(BM_FirstAnswerOnlyEdgeWorks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// A line of this process's status in KiB: "VmRSS:" (resident now) or "VmHWM:" (the peak).
double statusKiB(const std::string& name = "VmRSS:") {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(name, 0) == 0) return std::stod(line.substr(name.size()));
  }
  return 0;
}
double residentKiB() { return statusKiB(); }

// Starts the peak ("VmHWM:") again from the resident memory of now; false when the kernel refuses.
bool resetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// A 60 MB reply on the base road, the only road: refused at the body limit, and the peak resident
// memory of the process while it is (the simulator runs in a process of its own). The bench builds
// and sends that body itself, so the peak is started again just before the request: the growth is
// the client's alone.
void BM_OversizedBaseReplyRefused(benchmark::State& state) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  roads.sim.behave(LoopbackRoads::relayTarget, Mode::refuse);
  roads.sim.script({.path = path, .status = 200, .body = std::string(60'000'000, 'x')});
  double peakBefore = 0;
  double peakAfter = 0;
  for (auto _ : state) {
    auto c = roads.client(benchTiming());
    if (!resetPeak()) {
      state.SkipWithError("the peak cannot be started again (/proc/self/clear_refs)");
      return;
    }
    peakBefore = statusKiB("VmHWM:");
    try {
      c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 60s);
      state.SkipWithError("a reply over the limit was taken");
      return;
    } catch (const std::exception&) {
      // Refused, as it must be.
    }
    peakAfter = statusKiB("VmHWM:");
  }
  state.counters["peak_rss_kib"] = peakAfter;
  state.counters["peak_growth_kib"] = peakAfter - peakBefore;
}
BENCHMARK(BM_OversizedBaseReplyRefused)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 200 calls of one client in flight at once on the base road, each reply held back 3 s by the
// simulator: the resident memory while all of them wait (its plateau, the most of a sample every
// 20 ms), and its growth over the process before the calls started.
void BM_Resident200CallsInFlight(benchmark::State& state) {
  constexpr int calls = 200;
  constexpr auto held = 3000ms;
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  roads.sim.script({.path = path, .status = 200, .body = "[]", .delay = held});
  double before = 0;
  double plateau = 0;
  for (auto _ : state) {
    auto c = roads.client(benchTiming());
    c->client->setPipeline(std::make_shared<test::BaseRoadPipeline>());
    before = residentKiB();
    int left = calls;
    int answered = 0;
    for (int i = 0; i < calls; ++i) {
      asio::co_spawn(c->client->executor(), c->client->perform("GET", path, std::nullopt, false, std::nullopt),
                     [&](std::exception_ptr e, RoadReply reply) {
                       --left;
                       if (!e && reply.status == 200) ++answered;
                     });
    }
    auto limit = std::chrono::steady_clock::now() + held + 20s;
    while (left > 0 && std::chrono::steady_clock::now() < limit) {
      c->ctx.run_for(20ms);
      if (left == calls) plateau = std::max(plateau, residentKiB());
    }
    if (answered != calls) {
      state.SkipWithError("not every call was answered");
      return;
    }
  }
  state.counters["plateau_rss_kib"] = plateau;
  state.counters["growth_kib"] = plateau - before;
}
BENCHMARK(BM_Resident200CallsInFlight)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ClientMemoryAfter100Requests(benchmark::State& state) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  double before = 0;
  double after = 0;
  for (auto _ : state) {
    before = residentKiB();
    auto c = roads.client(benchTiming());
    for (int i = 0; i < 100; ++i) {
      auto reply = c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 30s);
      if (reply.status != 200) {
        state.SkipWithError("a request was not answered");
        return;
      }
    }
    after = residentKiB();
  }
  state.counters["rss_kib"] = after;
  state.counters["client_growth_kib"] = after - before;
}
BENCHMARK(BM_ClientMemoryAfter100Requests)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
}  // namespace wren
