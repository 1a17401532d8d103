// The locations page's work per change for a 500-server fleet (goal: under one frame, 16 ms, in a
// release build): every card, the fastest pick, the regions and the sections from the model; one
// search keystroke over them; and the same keystroke through the page's view-model, which also
// builds the cards QML binds. The model runs over the app model tests' fakes.
#include <benchmark/benchmark.h>

#include <QString>

#include <array>
#include <memory>
#include <string>

#include "ModelRig.h"
#include "app/model/AppModel.h"
#include "ui/adapter/ModelAdapter.h"
#include "ui/locations/LocationCards.h"
#include "ui/locations/LocationsLook.h"

namespace {

using namespace wren;

constexpr int fleetSize = 500;

struct Fleet500 {
  Fleet500() {
    static constexpr std::array<const char*, 25> countries = {
        "DE", "NL", "FR", "GB", "LT", "PL", "SE", "FI", "ES", "IT", "US", "CA", "BR", "MX", "AR",
        "JP", "SG", "AU", "IN", "KR", "AE", "IL", "TR", "ZA", "EG"};
    rig.make();
    rig.settle();
    AppModel::Fleet fleet;
    AppModel::LatencyMap latency;
    for (int i = 0; i < fleetSize; ++i) {
      FleetServer s = test::ModelRig::server("s" + std::to_string(i), i % 17 == 0 ? "maintenance" : "online",
                                             20 + (i * 37) % 300);
      s.country = countries[static_cast<std::size_t>(i) % countries.size()];
      s.name = "City " + std::to_string(i);
      if (i % 11 == 0) s.reach = "may_fail";
      if (i % 3 == 0) latency[s.id] = 10 + (i * 13) % 250;
      fleet.push_back(std::move(s));
    }
    AppModel& m = *rig.model;
    m.setAccount(Account{"4729105538216604", std::string("user@example.org"), 5, false, false});
    m.setFleet(std::move(fleet));
    m.setLatency(std::move(latency));
    m.setSelectedServerId(std::string("s42"));
    rig.settle();
  }
  test::ModelRig rig;
};

Fleet500& fleet() {
  static Fleet500 f;
  return f;
}

void BM_LocationsPage500(benchmark::State& state) {
  const AppModel& model = *fleet().rig.model;
  for (auto _ : state) {
    auto page = ui::LocationCards::page(model, "", std::nullopt);
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_LocationsPage500)->Unit(benchmark::kMillisecond);

void BM_LocationsSearchKeystroke500(benchmark::State& state) {
  const AppModel& model = *fleet().rig.model;
  const auto all = ui::LocationCards::all(model);
  int i = 0;
  for (auto _ : state) {
    auto cards = ui::LocationCards::search(all, (i++ % 2) ? "ge" : "g");
    benchmark::DoNotOptimize(cards);
  }
}
BENCHMARK(BM_LocationsSearchKeystroke500)->Unit(benchmark::kMillisecond);

// What one keystroke costs the page: the whole recompute, cards for QML included.
void BM_LocationsLookKeystroke500(benchmark::State& state) {
  auto& f = fleet();
  ui::ModelAdapter adapter(f.rig.model, f.rig.io.get_executor());
  ui::LocationsLook look;
  look.setAdapter(&adapter);
  int i = 0;
  for (auto _ : state) look.setQuery((i++ % 2) ? QStringLiteral("ge") : QStringLiteral("g"));
}
BENCHMARK(BM_LocationsLookKeystroke500)->Unit(benchmark::kMillisecond);

}  // namespace
