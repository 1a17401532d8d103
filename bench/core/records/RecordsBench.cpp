// Decoding cost of the two largest service records: a 500-server fleet answer and a full device
// profile. Reported per decode: time, and heap allocations counted by the replaced operator new below.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>

#include "core/records/DeviceProfile.h"
#include "core/records/FleetServer.h"

namespace {

std::atomic<std::size_t> allocations{0};

std::string fixture(const char* relative) {
  auto path = std::filesystem::path(__FILE__).parent_path() / "../../../tests/data/records" / relative;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "missing fixture %s\n", path.c_str());
    std::abort();
  }
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

template <class R>
void decodeBench(benchmark::State& state, const char* file) {
  const std::string text = fixture(file);
  std::size_t before = allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    R r = wren::json::decode<R>(text);
    benchmark::DoNotOptimize(r);
  }
  std::size_t count = allocations.load(std::memory_order_relaxed) - before;
  state.counters["allocs/decode"] =
      benchmark::Counter(static_cast<double>(count) / static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void FleetOf500(benchmark::State& state) { decodeBench<wren::FleetResponse>(state, "fleet_response/fleet_500.json"); }
void FullDeviceProfile(benchmark::State& state) {
  decodeBench<wren::DeviceProfile>(state, "device_profile/full.json");
}

BENCHMARK(FleetOf500)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullDeviceProfile)->Unit(benchmark::kMicrosecond);

}  // namespace

// Counting replacements of the global allocation functions (this benchmark executable only).
void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
