// The app model's construction with empty and with full stores, and the longest synchronous keychain
// call it makes on the main executor during start-up (goal: none above 1 ms), over fakes of the
// service and the tunnel and a real keychain file store.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "ModelFakes.h"
#include "app/model/AppModel.h"
#include "core/store/FileSecretStore.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/SystemClock.h"
#include "platform/fs/ReentrantFileLock.h"
#include "platform/json/Json.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"

namespace {

using namespace wren;

// A file store that notes the longest call made on one thread (the main executor's).
class TimedStore final : public SecretStore {
 public:
  explicit TimedStore(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<std::int64_t> longestNs{0};

  template <class F>
  std::invoke_result_t<F&> timed(F f) {
    auto start = std::chrono::steady_clock::now();
    auto result = f();
    if (std::this_thread::get_id() == mainThread) {
      std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
      std::int64_t seen = longestNs.load();
      while (ns > seen && !longestNs.compare_exchange_weak(seen, ns)) {
      }
    }
    return result;
  }
  Read read(std::string_view name) override { return timed([&] { return inner_->read(name); }); }
  bool write(std::string_view name, ByteView bytes) override { return timed([&] { return inner_->write(name, bytes); }); }
  bool remove(std::span<const std::string_view> names) override { return timed([&] { return inner_->remove(names); }); }
  bool eraseAll() override { return timed([&] { return inner_->eraseAll(); }); }

 private:
  std::shared_ptr<SecretStore> inner_;
};

struct Stores {
  explicit Stores(bool full) : defaults(dir.path() / "config" / "defaults.json") {
    auto file = std::make_shared<FileSecretStore>(dir.path() / "secrets", "keychain.json", [](std::string_view) {});
    timed = std::make_shared<TimedStore>(file);
    keychain.emplace("bench.wren.model", timed, std::make_shared<fs::ReentrantFileLock>(dir.path() / "keychain.lock"),
                     false);
    if (!full) return;
    std::vector<FleetServer> fleet;
    for (int i = 0; i < 60; ++i) {
      FleetServer s;
      s.id = "srv" + std::to_string(i);
      s.name = "Server " + std::to_string(i);
      s.host = s.id + ".example.test";
      s.country = "LT";
      s.estMs = 20 + i;
      fleet.push_back(s);
    }
    keychain->set(std::optional<std::string>(json::encodeList(fleet)), Keychain::Key::fleetCache);
    TunnelPlan plan;
    plan.profile.server.id = "srv1";
    plan.profile.server.host = "srv1.example.test";
    SharedStore::save(plan, *keychain);
    for (const auto& s : fleet) SharedStore::cache(plan, s.id, *keychain);
    defaults.set("selected_server", std::string("srv1"));
    defaults.set("kill_switch", true);
    defaults.set("skip_vpn", SettingsStore::Strings{"example.org", "203.0.113.0/24"});
    defaults.set("favourite_places", SettingsStore::Strings{"srv1", "srv2"});
    defaults.set("packet_size", std::int64_t{1280});
    defaults.set("public_locations_json", toBytes(json::encodeList(AppModel::shippedLocations())));
    defaults.set("methods_json", toBytes(R"({"google":false,"email":true,"apple":false})"));
    defaults.set("whoamiCache", SettingsStore::Dictionary{{"direct", "203.0.113.5"}});
  }

  test::TempDir dir;
  std::shared_ptr<TimedStore> timed;
  std::optional<Keychain> keychain;
  SettingsStore defaults;
};

struct Rig {
  explicit Rig(bool full) : stores(full) {}
  std::shared_ptr<AppModel> make() {
    return AppModel::create(AppModel::Services{io.get_executor(), env.env, api, tunnel, system, *stores.keychain,
                                               stores.defaults, [] { return false; }});
  }
  Stores stores;
  boost::asio::io_context io;
  SystemClock clock;
  test::TestEnvironment env{clock};
  test::FakeModelApi api{clock};
  test::FakeModelTunnel tunnel;
  test::FakeModelSystem system;
};

void construction(benchmark::State& state, bool full) {
  Rig rig(full);
  for (auto _ : state) {
    auto model = rig.make();
    benchmark::DoNotOptimize(model.get());
  }
}

void BM_ConstructEmpty(benchmark::State& state) { construction(state, false); }
void BM_ConstructFull(benchmark::State& state) { construction(state, true); }
BENCHMARK(BM_ConstructEmpty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConstructFull)->Unit(benchmark::kMicrosecond);

// Start-up signed in with full stores: the longest keychain call made on the main executor.
void BM_StartLongestKeychainCall(benchmark::State& state) {
  std::int64_t longest = 0;
  for (auto _ : state) {
    Rig rig(true);
    rig.api.cached = Account{"1", {}, 5, false, false};
    rig.api.fleetValue = {};
    auto model = rig.make();
    bool done = false;
    boost::asio::co_spawn(rig.io, model->start(), [&](std::exception_ptr) { done = true; });
    while (!done) rig.io.run_one_for(std::chrono::milliseconds(10));
    longest = std::max<std::int64_t>(longest, rig.stores.timed->longestNs.load());
  }
  state.counters["longest_ms"] = static_cast<double>(longest) / 1e6;
}
BENCHMARK(BM_StartLongestKeychainCall)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
