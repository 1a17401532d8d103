// Place search as the locations page runs it: on every keystroke, over every server of the fleet and
// over the country list, building each place's names (locale lookups included) and grading them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/geo/CountryCentroids.h"
#include "core/geo/CountryName.h"
#include "core/geo/PlaceSearch.h"

namespace {

// The searchable fields of a fleet server; the fleet record itself is another layer's.
struct Server {
  std::string country, city, code;
};

std::vector<Server> fleet(std::size_t size) {
  static const char* const cities[] = {"Frankfurt", "São Paulo", "Zürich", "New York", "Tokyo", "Vilnius", "Riga"};
  std::vector<Server> out;
  auto rows = wren::CountryCentroids::rows();
  for (std::size_t i = 0; out.size() < size; ++i) {
    const auto& row = rows[(i * 37) % rows.size()];
    std::string code(row.code);
    out.push_back({wren::countryName(code, "en"), std::string(cities[i % 7]) + " " + std::to_string(i), code});
  }
  return out;
}

const char* const kKeystrokes[] = {"g", "ge", "ger", "germ", "germa", "german", "germany"};

void searchAll(benchmark::State& state, const std::vector<Server>& places) {
  for (auto _ : state) {
    for (const char* q : kKeystrokes) {
      auto found = wren::PlaceSearch::find<Server>(
          places, q,
          [](const Server& s) {
            std::vector<std::string> given{s.country, s.city};
            return wren::PlaceSearch::names(given, s.code);
          },
          [](const Server&, const Server&) { return false; });
      benchmark::DoNotOptimize(found);
    }
  }
  state.counters["keystrokes/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * std::size(kKeystrokes), benchmark::Counter::kIsRate);
}

void BM_PlaceSearchFleet(benchmark::State& state) {
  auto places = fleet(static_cast<std::size_t>(state.range(0)));
  searchAll(state, places);
}
BENCHMARK(BM_PlaceSearchFleet)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_PlaceSearchCountries(benchmark::State& state) {
  std::vector<Server> places;
  for (const auto& row : wren::CountryCentroids::rows()) {
    std::string code(row.code);
    places.push_back({wren::countryName(code, "en"), "", code});
  }
  searchAll(state, places);
}
BENCHMARK(BM_PlaceSearchCountries)->Unit(benchmark::kMillisecond);

}  // namespace
