// The first parse of every icon's three layers (what the first screen full of icons pays), and a
// cached lookup for comparison.
#include <benchmark/benchmark.h>

#include "core/icons/Ph.h"
#include "core/icons/SvgPathText.h"

namespace {

void BM_FirstParseOfAllIcons(benchmark::State& state) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const wren::Ph* ph : wren::Ph::all())
      for (auto layer : {ph->line, ph->soft, ph->fill}) {
        auto r = wren::SvgPathText::parse(layer);
        benchmark::DoNotOptimize(r);
        bytes += layer.size();
      }
  }
  state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_FirstParseOfAllIcons)->Unit(benchmark::kMicrosecond);

void BM_CachedIconLookup(benchmark::State& state) {
  for (auto _ : state) {
    for (const wren::Ph* ph : wren::Ph::all()) benchmark::DoNotOptimize(&wren::SvgPathText::path(ph->line));
  }
}
BENCHMARK(BM_CachedIconLookup)->Unit(benchmark::kMicrosecond);

}  // namespace
