// API operations against the service simulator over real pinned URL sessions on loopback: a batch
// registration on 20 servers (each answer opened from ML-KEM-768), and the whole scripted story of
// one user (sign-in by device code to sign-out, 30-odd requests over three clients).

#include "core/keys/RequestProof.h"
#include "platform/deploy/Deployment.h"

#include "support/core/ApiStory.h"
#include "support/core/LiveApiClient.h"

#include <benchmark/benchmark.h>

namespace wren {
namespace {

using test::ServiceSimulator;

ServiceSimulator::Options atDeploymentAddress() {
  ServiceSimulator::Options o;
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  return o;
}

void BM_BatchRegistration20Servers(benchmark::State& state) {
  ServiceSimulator sim(atDeploymentAddress());
  try {
    sim.command({{"cmd", "fleet"}, {"count", 20}});
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  test::LiveApiClient device;
  auto session = sim.command({{"cmd", "session"}, {"email", "bench@wren.test"},
                              {"proofKey", RequestProof::publicKey(device.keychain)}});
  device.keychain.set(std::optional<std::string>(session.at("access_token").get<std::string>()),
                      Keychain::Key::accessToken);
  device.keychain.set(std::optional<std::string>("1"), Keychain::Key::connectKeysOffered);
  std::size_t servers = 0;
  for (auto _ : state) {
    auto profiles = device.run(device.client->registerBatch(std::string(test::ApiStory::laptopKey), "Bench", "wifi"));
    servers = profiles.size();
    benchmark::DoNotOptimize(profiles);
  }
  state.counters["servers"] = static_cast<double>(servers);
  if (servers != 20) state.SkipWithError("the batch did not cover 20 servers");
}
BENCHMARK(BM_BatchRegistration20Servers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_ScriptedRun(benchmark::State& state) {
  ServiceSimulator sim(atDeploymentAddress());
  for (auto _ : state) {
    auto story = test::ApiStory::run(sim);
    benchmark::DoNotOptimize(story);
  }
}
BENCHMARK(BM_ScriptedRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
}  // namespace wren
