// Planning one request's roads with every memory at its full size: the base on four ports, relay
// seeds beyond the four that are used, a signed list with its relays used, a worked relay and edge
// on every network, skips for every relay candidate, the edge list at its longest, a service order
// and a warm road. The keychain reads of a plan go to the blocking pool, as in the product.

#include "core/api/ApiClient.h"
#include "core/api/ApiEdgeState.h"
#include "core/store/Keychain.h"
#include "platform/async/SystemClock.h"
#include "platform/settings/SettingsStore.h"

#include "support/TempDir.h"
#include "support/core/ApiClientRig.h"
#include "support/core/EndpointFixtures.h"
#include "support/core/TestEnvironment.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>


namespace wren {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

// The fixtures' issue time plus an hour: the stored list is valid.
const auto now = Clock::WallTime(std::chrono::seconds(test::endpointsIssued + 3600));

struct Planner {
  Planner() {
    Keychain::Options k;
    k.service = "bench.wren.api";
    k.directory = dir.path() / "keychain";
    k.backend = Keychain::Backend::file;
    k.report = [](std::string_view) {};
    keychain.emplace(Keychain::open(k));
    defaults.emplace(dir.path() / "defaults.json");

    auto config = ApiClient::Config::app("1.2.3", "https://api.wren.test");
    config.listRelays = true;
    config.relaySeeds = {"203.0.113.10", "[2001:db8::5]", "203.0.113.11", "203.0.113.12", "203.0.113.13"};
    config.edgeHosts = {"wren-edge.apps-a.test"};
    ApiClient::Seams seams;
    seams.netKey = [] { return std::string("wifi"); };
    seams.backupKeys = test::endpointFixtureKeys();
    client.emplace(environment.env, io.get_executor(), *defaults, config, *keychain, nullptr, seams);

    keychain->set(test::endpointFixture("valid.json"), Keychain::Key::backupEndpoints);
    keychain->set("8443", Keychain::Key::apiPort);
    ApiClient::EdgeState edges;
    for (int i = 0; i < 8; ++i) edges.fetched.edges.push_back({"e" + std::to_string(i), "edge" + std::to_string(i) + ".apps-a.test"});
    edges.fetched.ttl = 86400;
    edges.fetched.at = test::endpointsIssued;
    for (const char* net : {"wifi", "cell", "wired", "other"}) edges.worked[net] = "edge3.apps-a.test";
    keychain->set(json::encode(edges), Keychain::Key::edgeState);
    for (const char* net : {"wifi", "cell", "wired", "other"}) {
      client->roadMemory().relayWorked[net] = "203.0.113.11:2082";
      for (const char* host : {"203.0.113.7", "198.51.100.20", "203.0.113.10", "203.0.113.12"}) {
        for (int port : {2095, 2082}) {
          client->roadMemory().relaySkips[std::string(net) + "|" + host + ":" + std::to_string(port)] =
              now + (port == 2095 ? 1h : -1h);
        }
      }
    }
    defaults->set("wren.apiOrder", std::string("relay,cf"));
    client->setWarmRoad("relay:203.0.113.11:2082", now - 10s);
  }
  ~Planner() { plan(client->stop()); }

  template <class T>
  T plan(asio::awaitable<T> op) {
    std::optional<T> out;
    // Kept busy while the keychain reads are away on the blocking pool.
    io.restart();  // the last call's end of work stopped it
    auto busy = asio::make_work_guard(io);
    asio::co_spawn(client->executor(), std::move(op), [&](std::exception_ptr, T v) { out = std::move(v); });
    while (!out) io.run_one();
    return std::move(*out);
  }
  void plan(asio::awaitable<void> op) {
    bool done = false;
    io.restart();  // the last call's end of work stopped it
    auto busy = asio::make_work_guard(io);
    asio::co_spawn(client->executor(), std::move(op), [&](std::exception_ptr) { done = true; });
    while (!done) io.run_one();
  }

  asio::io_context io;
  SystemClock clock;
  test::TestEnvironment environment{clock};
  test::TempDir dir;
  std::optional<Keychain> keychain;
  std::optional<SettingsStore> defaults;
  std::optional<ApiClient> client;
};

void BM_RoadPlanFullMemories(benchmark::State& state) {
  Planner p;
  std::size_t roads = 0;
  for (auto _ : state) {
    auto plan = p.plan(p.client->roads("/v1/probe/big?down=8000", now));
    roads = plan.size();
    benchmark::DoNotOptimize(plan);
  }
  state.counters["roads"] = static_cast<double>(roads);
}
BENCHMARK(BM_RoadPlanFullMemories)->Unit(benchmark::kMicrosecond);

void BM_WarmPicksOfAFullPlan(benchmark::State& state) {
  Planner p;
  auto plan = p.plan(p.client->roads("/v1/probe/big?down=8000", now));
  for (auto _ : state) benchmark::DoNotOptimize(ApiClient::warmPicks(plan));
  state.counters["roads"] = static_cast<double>(plan.size());
}
BENCHMARK(BM_WarmPicksOfAFullPlan);

}  // namespace
}  // namespace wren
