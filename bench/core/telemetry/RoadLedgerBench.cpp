// Every recorder operation decodes the whole stored ledger, changes it and encodes it again. These
// measure that cycle at the largest sizes the ledger keeps (200 entries, 100 reach, 200 health,
// 200 tries records and funnel events for 49 hours), against an empty ledger as the baseline, and
// the recorder's whole operation over the in-memory store and over a file keychain.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "core/store/FileSecretStore.h"
#include "core/store/Keychain.h"
#include "core/telemetry/RoadRecorder.h"
#include "core/telemetry/RoadReportLedger.h"
#include "platform/random/OpenSslRandom.h"

namespace {

using namespace wren;
using RoadReport::Ledger;

constexpr double t0 = 1767225600;
constexpr std::int64_t H = 490896;

RoadReport::Time at(double s) {
  return RoadReport::Time(std::chrono::duration_cast<RoadReport::Time::duration>(std::chrono::duration<double>(s)));
}

// Every list at the most a prune keeps, with realistic words; each record's key distinct.
Ledger fullLedger() {
  Ledger l;
  const char* roads[] = {"api_cf", "api_relay", "api_edge", "api_list"};
  for (int i = 0; i < 200; ++i)
    l.entries.push_back({roads[i % 4], i % 2 == 0, i % 2 ? "timeout" : "", i % 2 ? "" : "lt1s", "wifi", "de",
                         H - (i / 4) % 49, 1 + i % 100});
  for (int i = 0; i < 100; ++i) l.reach.push_back({"de-fra-" + std::to_string(i), "ok", "direct", 51820, "wifi", "de", H, 3});
  for (int h = 0; h < 49; ++h)
    for (const char* e : {"sign_in", "first_connect", "app_open", "plan_saved"}) l.funnel.push_back({e, H - h, 2});
  for (int i = 0; i < 200; ++i)
    l.health.push_back({"vpn_relay", "relay-" + std::to_string(i) + ".example.net:443", "mid", "lt300", "wifi", "de", H, 7});
  for (int i = 0; i < 200; ++i) l.tries.push_back({"3-5", "wifi", "c" + std::to_string(i), H, 9});
  l.raceGroup = 3;
  l.nextSendAt = t0 + 900;
  return l;
}

// Decode, count one success under a new key (a whole search of the list, then the trim back to 200
// with its sort by hour), encode: what `RoadRecorder::ok` does between its load and its save.
void loadModifySave(benchmark::State& state, const Ledger& start) {
  const Bytes stored = *start.encode();
  const auto now = at(t0 + 60);
  for (auto _ : state) {
    Ledger l = Ledger::decode(stored).value_or(Ledger{});
    l.add(RoadReport::Road::apiList, true, "", 0.5, "wifi", "de", now, 0.5);
    auto out = l.encode();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(stored.size());
}

void BM_LedgerLoadModifySave_Empty(benchmark::State& state) { loadModifySave(state, Ledger{}); }
void BM_LedgerLoadModifySave_Full(benchmark::State& state) { loadModifySave(state, fullLedger()); }
BENCHMARK(BM_LedgerLoadModifySave_Empty);
BENCHMARK(BM_LedgerLoadModifySave_Full);

// The recorder's whole `ok` on a full ledger, over the in-memory store and over a file keychain
// (its inter-process lock, read, and write-through to disk included).
void recorderOk(benchmark::State& state, bool keychain) {
  std::string pattern = (std::filesystem::temp_directory_path() / "wren-bench-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    state.SkipWithError("cannot create a temporary directory");
    return;
  }
  const std::filesystem::path dir = pattern;
  {
    RoadStore store = RoadStore::memory();
    if (keychain)
      store = RoadStore::keychain(
          Keychain("bench.wren", std::make_shared<FileSecretStore>(dir, "keychain.json", [](std::string_view) {})));
    store.save(*fullLedger().encode());
    OpenSslRandom random;
    RoadRecorder recorder(store, [] { return "wifi"; }, random);
    const auto now = at(t0 + 60);
    for (auto _ : state) recorder.ok(RoadReport::Road::apiList, 0.5, now);
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}

void BM_RecorderOk_MemoryStore(benchmark::State& state) { recorderOk(state, false); }
void BM_RecorderOk_FileKeychain(benchmark::State& state) { recorderOk(state, true); }
BENCHMARK(BM_RecorderOk_MemoryStore);
BENCHMARK(BM_RecorderOk_FileKeychain);

}  // namespace
