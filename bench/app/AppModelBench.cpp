// The app model's construction with empty and with full stores, and the keychain calls it makes on
// the main executor during start-up and a signed-in sync with a fleet of 30 servers (goal: none; the
// longest, had there been one, below 1 ms), over fakes of the service and the tunnel and a real
// keychain file store. The sign-out's durable clear is counted and timed on its own. The settings store has no seam to time its
// calls by: the longest single run of the main executor during start-up bounds them (and every other
// synchronous step). Then one forced sync of a signed-in model over the real API client, on a thread
// of its own as the app runs it, against the loopback service simulator.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <boost/asio/executor_work_guard.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <future>
#include <string>
#include <thread>

#include "ModelFakes.h"
#include "app/model/ApiClientPort.h"
#include "app/model/AppModel.h"
#include "core/api/ApiClient.h"
#include "core/keys/RequestProof.h"
#include "core/store/FileSecretStore.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/SystemClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/fs/ReentrantFileLock.h"
#include "platform/json/Json.h"
#include "platform/settings/SettingsStore.h"
#include "support/IoRun.h"
#include "support/ServiceSimulator.h"
#include "support/TempDir.h"
#include "support/core/ApiClientRig.h"
#include "support/core/TestEnvironment.h"

namespace {

using namespace wren;

// A file store that notes the longest call made on one thread (the main executor's).
class TimedStore final : public SecretStore {
 public:
  explicit TimedStore(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}
  std::thread::id mainThread = std::this_thread::get_id();
  std::atomic<std::int64_t> longestNs{0};
  std::atomic<std::int64_t> mainCalls{0};
  std::atomic<std::int64_t> mainNs{0};

  template <class F>
  std::invoke_result_t<F&> timed(F f) {
    auto start = std::chrono::steady_clock::now();
    auto result = f();
    if (std::this_thread::get_id() == mainThread) {
      std::int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
      ++mainCalls;
      mainNs += ns;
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

// `count` online servers srv0, srv1, ... in one country, their estimates 20 ms, 21 ms and on.
std::vector<FleetServer> fleetOf(int count) {
  std::vector<FleetServer> fleet;
  for (int i = 0; i < count; ++i) {
    FleetServer s;
    s.id = "srv" + std::to_string(i);
    s.name = "Server " + std::to_string(i);
    s.host = s.id + ".example.test";
    s.country = "LT";
    s.estMs = 20 + i;
    fleet.push_back(s);
  }
  return fleet;
}

struct Stores {
  explicit Stores(bool full) : defaults(dir.path() / "config" / "defaults.json") {
    auto file = std::make_shared<FileSecretStore>(dir.path() / "secrets", "keychain.json", [](std::string_view) {});
    timed = std::make_shared<TimedStore>(file);
    keychain.emplace("bench.wren.model", timed, std::make_shared<fs::ReentrantFileLock>(dir.path() / "keychain.lock"),
                     false);
    if (!full) return;
    const auto fleet = fleetOf(60);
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

std::string whatOf(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (...) {
    return "unknown exception";
  }
}

// A fleet of the size the service sends: 30 online servers.
std::vector<FleetServer> fleetOf30() { return fleetOf(30); }

// Runs `op` on the rig's main executor to its end, noting the longest single run of the executor (a
// handler or a coroutine's stretch between two waits). False with the error set on failure.
bool runTimed(benchmark::State& state, Rig& rig, boost::asio::awaitable<void> op, std::chrono::nanoseconds& longestSlice) {
  bool done = false;
  std::exception_ptr failure;
  boost::asio::co_spawn(rig.io, std::move(op), [&](std::exception_ptr e) {
    done = true;
    failure = e;
  });
  while (!done) {
    auto begun = std::chrono::steady_clock::now();
    if (rig.io.poll_one() > 0) {
      longestSlice = std::max<std::chrono::nanoseconds>(longestSlice, std::chrono::steady_clock::now() - begun);
    } else {
      // Nothing ready: a call is away on the blocking pool or a wait runs.
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }
  if (failure) {
    state.SkipWithError(("the operation threw: " + whatOf(failure)).c_str());
    return false;
  }
  return true;
}

// Lets the tasks an operation left (the fleet cache's write, the probes) end on the pool and the
// executor, so that their keychain calls are counted where they run.
void drain(Rig& rig) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  while (std::chrono::steady_clock::now() < until) {
    if (rig.io.poll() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Start-up signed in with full stores and a fleet of 30: the keychain calls made on the main executor
// (count and longest), and the longest single run of the main executor, which holds every synchronous
// settings call too.
void BM_StartLongestKeychainCall(benchmark::State& state) {
  std::int64_t longest = 0;
  std::int64_t mainCalls = 0;
  std::chrono::nanoseconds longestSlice{};
  for (auto _ : state) {
    Rig rig(true);
    rig.api.cached = Account{"1", {}, 5, false, false};
    rig.api.fleetValue = fleetOf30();
    // Filling the stores is the bench's own doing, on this thread: only what follows counts.
    rig.stores.timed->longestNs = 0;
    rig.stores.timed->mainCalls = 0;
    auto model = rig.make();
    if (!runTimed(state, rig, model->start(), longestSlice)) return;
    drain(rig);
    longest = std::max<std::int64_t>(longest, rig.stores.timed->longestNs.load());
    mainCalls = std::max<std::int64_t>(mainCalls, rig.stores.timed->mainCalls.load());
    model->cancelTasks();
    drain(rig);
  }
  state.counters["main_keychain_calls"] = static_cast<double>(mainCalls);
  state.counters["longest_ms"] = static_cast<double>(longest) / 1e6;
  state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longestSlice).count();
}
BENCHMARK(BM_StartLongestKeychainCall)->Unit(benchmark::kMillisecond)->Iterations(20);

// A forced sync of a signed-in model that brings a fleet of 30 (written to the fleet cache), with the
// screens' reads that follow a failure and the local-sites rows: keychain calls on the main executor.
void BM_SignedInSyncMainKeychainCalls(benchmark::State& state) {
  std::int64_t mainCalls = 0;
  std::chrono::nanoseconds longestSlice{};
  for (auto _ : state) {
    Rig rig(true);
    rig.api.cached = Account{"1", {}, 5, false, false};
    rig.api.fleetValue = fleetOf30();
    auto model = rig.make();
    model->setAccount(Account{"1", {}, 5, false, false});
    rig.stores.timed->mainCalls = 0;
    if (!runTimed(state, rig, model->syncNow(true), longestSlice)) return;
    // What the connect status and the dashboard ask on each redraw.
    for (int redraw = 0; redraw < 10; ++redraw) {
      benchmark::DoNotOptimize(model->fallbackServer());
      benchmark::DoNotOptimize(model->localSitesCountry());
      benchmark::DoNotOptimize(model->localSitesOn());
    }
    drain(rig);
    if (model->fleet().size() != 30) {
      state.SkipWithError("the sync did not publish the fleet of 30");
      return;
    }
    mainCalls = std::max<std::int64_t>(mainCalls, rig.stores.timed->mainCalls.load());
    model->cancelTasks();
    drain(rig);
  }
  state.counters["main_keychain_calls"] = static_cast<double>(mainCalls);
  state.counters["longest_slice_ms"] = std::chrono::duration<double, std::milli>(longestSlice).count();
}
BENCHMARK(BM_SignedInSyncMainKeychainCalls)->Unit(benchmark::kMillisecond)->Iterations(20);

// The sign-out: its durable clear (the stored session removed before the model shows signed out) runs
// on the blocking pool like every other keychain call; its calls on the main executor (goal: none)
// and their time are reported under its name.
void BM_SignOutDurableClear(benchmark::State& state) {
  std::int64_t mainCalls = 0;
  double mainMs = 0;
  std::chrono::nanoseconds longestSlice{};
  for (auto _ : state) {
    Rig rig(true);
    rig.stores.keychain->set(std::optional<std::string>("access"), Keychain::Key::accessToken);
    rig.stores.keychain->set(std::optional<std::string>("refresh"), Keychain::Key::refreshToken);
    auto model = rig.make();
    model->setAccount(Account{"1", {}, 5, false, false});
    rig.stores.timed->mainCalls = 0;
    rig.stores.timed->mainNs = 0;
    if (!runTimed(state, rig, model->signOut(), longestSlice)) return;
    drain(rig);
    mainCalls = std::max<std::int64_t>(mainCalls, rig.stores.timed->mainCalls.load());
    mainMs = std::max(mainMs, static_cast<double>(rig.stores.timed->mainNs.load()) / 1e6);
    model->cancelTasks();
    drain(rig);
  }
  state.counters["durable_clear_main_calls"] = static_cast<double>(mainCalls);
  state.counters["durable_clear_main_ms"] = mainMs;
}
BENCHMARK(BM_SignOutDurableClear)->Unit(benchmark::kMillisecond)->Iterations(20);

// One device of the app: the real API client on a thread of its own, over its own stores.
struct Device {
  explicit Device(test::TestEnvironment& env)
      : keychain(test::fileKeychain(dir, "bench.wren.sync")), defaults(dir.path() / "defaults.json") {
    auto config = test::ApiClientRig::testConfig();
    config.baseURL = Deployment::compiled().apiBaseUrl;
    ApiClient::Seams seams;
    seams.netKey = [] { return std::string("wired"); };
    client = std::make_unique<ApiClient>(env.env, ctx.get_executor(), defaults, config, keychain, nullptr,
                                         std::move(seams));
    thread = std::thread([this] { ctx.run(); });
  }
  ~Device() {
    std::promise<void> stopped;
    boost::asio::co_spawn(client->executor(), client->stop(), [&](std::exception_ptr) { stopped.set_value(); });
    stopped.get_future().wait_for(std::chrono::seconds(30));
    work.reset();
    ctx.stop();
    thread.join();
  }

  test::TempDir dir;
  Keychain keychain;
  SettingsStore defaults;
  boost::asio::io_context ctx;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{ctx.get_executor()};
  std::unique_ptr<ApiClient> client;
  std::thread thread;
};

// A forced sync of a signed-in model (status and sign-in methods, then account and fleet) against the
// simulator, after one that warmed the road and the connections.
void BM_ForcedSyncAgainstSimulator(benchmark::State& state) {
  test::ServiceSimulator::Options options;
  options.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  test::ServiceSimulator sim(options);
  SystemClock clock;
  test::TestEnvironment env{clock};
  Device device(env);
  try {
    auto session = sim.command({{"cmd", "session"}, {"email", "bench@wren.test"},
                                {"proofKey", RequestProof::publicKey(device.keychain)}});
    device.keychain.set(std::optional<std::string>(session.at("access_token").get<std::string>()),
                        Keychain::Key::accessToken);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  boost::asio::io_context main;
  test::FakeModelTunnel tunnel;
  test::FakeModelSystem system;
  ApiClientPort port(*device.client);
  auto model = AppModel::create(AppModel::Services{main.get_executor(), env.env, port, tunnel, system, device.keychain,
                                                   device.defaults, [] { return false; }});
  model->setAccount(Account{"1", {}, 5, false, false});
  try {
    test::runFor(main, model->syncNow(true), std::chrono::seconds(30));
  } catch (const std::exception& e) {
    state.SkipWithError((std::string("the first sync failed: ") + e.what()).c_str());
    return;
  }
  for (auto _ : state) {
    try {
      test::runFor(main, model->syncNow(true), std::chrono::seconds(30));
    } catch (const std::exception& e) {
      state.SkipWithError((std::string("the sync failed: ") + e.what()).c_str());
      break;
    }
  }
  state.counters["fleet"] = static_cast<double>(model->fleet().size());
  if (model->fleet().empty()) state.SkipWithError("the sync published no fleet");
  model->cancelTasks();
  test::runUntil(main, [] { return false; }, std::chrono::milliseconds(100));
  model.reset();
}
BENCHMARK(BM_ForcedSyncAgainstSimulator)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

}  // namespace
