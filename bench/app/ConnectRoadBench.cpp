// The connect road's own time from the call to the hand-over, split by the way the plan was found:
// a fresh cached plan, a plan of another network raced against a registration, a stale lease
// (nothing to wait for, so a registration follows), and no plan at all. The service and the tunnel
// are fakes that answer at once over a real keychain file store, so what is measured is the model's
// work, the keychain included.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "ModelFakes.h"
#include "app/model/AppModel.h"
#include "core/keys/ConnectKeys.h"
#include "core/store/FileSecretStore.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/SystemClock.h"
#include "platform/net/NetworkPath.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"

namespace {

using namespace wren;
using namespace std::chrono_literals;

enum class Road { cached, race, lease, registration };

struct Rig {
  Rig()
      : keychain("bench.wren.road", std::make_shared<FileSecretStore>(dir.path() / "secrets", "keychain.json",
                                                                      [](std::string_view) {})),
        defaults(dir.path() / "config" / "defaults.json") {
    defaults.set("disclosure_accepted", true);
  }

  std::shared_ptr<AppModel> make() {
    auto m = AppModel::create(AppModel::Services{io.get_executor(), env.env, api, tunnel, system, keychain, defaults,
                                                 [] { return false; }});
    m->setAccount(Account{"1", {}, 5, false, false});
    std::vector<FleetServer> fleet;
    for (std::string id : {"a", "b", "c"}) {
      FleetServer s;
      s.id = id;
      s.name = "Server " + id;
      s.country = "LT";
      s.host = id + ".example.test";
      s.status = "online";
      fleet.push_back(s);
    }
    m->setFleet(fleet);
    net::NetworkPath path;
    path.interfaces.push_back({"wlan0", 3, net::NetworkPath::InterfaceType::wifi});
    m->networkPathChanged(path);
    io.poll();
    io.restart();
    return m;
  }

  void prepare(Road road) {
    keychain.remove(Keychain::Key::planCache);
    keychain.remove(Keychain::Key::connectKeysRecord);
    if (road == Road::registration) return;
    auto profile = test::FakeModelApi::profileFor("a");
    auto at = clock.wallNow() - (road == Road::cached ? 1s : 10min);
    TunnelPlan plan(profile, "yAnz5TF+lXXJte14tji3zlMNq+hd2rYUIgJBgB3fBmk=", road == Road::race ? "cell" : "wifi",
                    ReferenceDate::from(at));
    SharedStore::cache(plan, "a", keychain);
    if (road == Road::lease) {
      ConnectKeys::rememberOffer(true, keychain);
      ConnectKeys::Record r;
      r.lease = 1800;
      r.renew = 300;
      r.renewedAt = std::chrono::duration<double>((clock.wallNow() - 1700s).time_since_epoch()).count();
      ConnectKeys::save(r, keychain);
    }
  }

  void run(boost::asio::awaitable<void> op) {
    bool done = false;
    boost::asio::co_spawn(io, std::move(op), [&](std::exception_ptr) { done = true; });
    while (!done) {
      // Out of work while a keychain call is away on the pool: run again once it posts back.
      if (io.stopped()) io.restart();
      io.run_one_for(10ms);
    }
  }

  test::TempDir dir;
  Keychain keychain;
  SettingsStore defaults;
  boost::asio::io_context io;
  SystemClock clock;
  test::TestEnvironment env{clock};
  test::FakeModelApi api{clock};
  test::FakeModelTunnel tunnel;
  test::FakeModelSystem system;
};

void connectRoad(benchmark::State& state, Road road) {
  Rig rig;
  auto model = rig.make();
  for (auto _ : state) {
    state.PauseTiming();
    rig.prepare(road);
    state.ResumeTiming();
    rig.run(model->connect(std::string("a")));
  }
  state.counters["registrations"] =
      benchmark::Counter(static_cast<double>(rig.api.registered.size()), benchmark::Counter::kAvgIterations);
  model.reset();
  rig.io.poll();
}

void BM_ConnectCachedPlan(benchmark::State& state) { connectRoad(state, Road::cached); }
void BM_ConnectNetworkRace(benchmark::State& state) { connectRoad(state, Road::race); }
void BM_ConnectStaleLease(benchmark::State& state) { connectRoad(state, Road::lease); }
void BM_ConnectRegistration(benchmark::State& state) { connectRoad(state, Road::registration); }
BENCHMARK(BM_ConnectCachedPlan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectNetworkRace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectStaleLease)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConnectRegistration)->Unit(benchmark::kMillisecond);

}  // namespace
