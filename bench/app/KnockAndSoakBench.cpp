// Two long-running behaviours of the model that tests cannot time:
//
// The knock while the tunnel connects, in real time with the core's real DNS round trip against a
// loopback resolver that never answers (a silent socket on its port when it can be bound, so every
// exchange runs to its time-out). Reported: how many measurements started, the most started within
// any one knock period, the most in flight at once, and the process's open descriptors and threads
// before, at their peak while knocking, and after the last measurement ended.
//
// An hour of a connected, active model in virtual time: the sync loop, the tunnel ping and a latency
// probe a minute, over the fakes. Reported: resident memory at the start, after a warm-up of ten
// minutes, and at the end. In a sanitizer build the allocator's quarantine grows the resident size
// by itself: run with ASAN_OPTIONS=quarantine_size_mb=0 to read the model's own.

#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "ConnectRig.h"
#include "ModelFakes.h"
#include "app/model/AppModel.h"
#include "core/probe/TunnelPing.h"
#include "core/store/FileSecretStore.h"
#include "core/tunnel/SharedStore.h"
#include "platform/async/SystemClock.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"
#include "support/core/TestEnvironment.h"

namespace {

using namespace wren;
using namespace std::chrono_literals;

double entriesIn(const char* dir) {
  std::error_code ec;
  double n = 0;
  for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
       it.increment(ec)) {
    ++n;
  }
  return n;
}

double openDescriptors() { return entriesIn("/proc/self/fd"); }
double threads() { return entriesIn("/proc/self/task"); }

double residentKiB() {
  std::ifstream statm("/proc/self/statm");
  double size = 0, resident = 0;
  statm >> size >> resident;
  return resident * static_cast<double>(::sysconf(_SC_PAGESIZE)) / 1024.0;
}

// The knock, in real time.

constexpr const char* silentResolver = "127.0.0.2";

struct KnockRig {
  KnockRig()
      : keychain("bench.wren.knock", std::make_shared<FileSecretStore>(dir.path() / "secrets", "keychain.json",
                                                                       [](std::string_view) {})),
        defaults(dir.path() / "config" / "defaults.json") {
    defaults.set("disclosure_accepted", true);
    tunnel.clock = &clock;
    // Nothing answers on the resolver's port: where the port can be taken, datagrams are swallowed
    // rather than refused, which is the slowest case for the knock.
    boost::system::error_code ec;
    sink.open(boost::asio::ip::udp::v4(), ec);
    if (!ec) {
      sink.bind({boost::asio::ip::make_address(silentResolver), TunnelPing::port}, ec);
    }
    silent = !ec;
    auto profile = test::FakeModelApi::profileFor("a");
    profile.dns = silentResolver;
    SharedStore::save(TunnelPlan(profile, test::ConnectRig::devicePrivate, "", ReferenceDate::from(clock.wallNow())),
                      keychain);
  }

  std::shared_ptr<AppModel> make() {
    AppModel::Services services{io.get_executor(), env.env, api, tunnel, system, keychain, defaults,
                                [] { return false; }};
    services.roundTrip = [this](std::string resolver, int tries,
                                double timeout) -> boost::asio::awaitable<std::optional<std::int64_t>> {
      starts.push_back(std::chrono::steady_clock::now());
      inFlightPeak = std::max(inFlightPeak, ++inFlight);
      auto result = co_await TunnelPing::measure(env.env, std::move(resolver), tries, timeout);
      --inFlight;
      co_return result;
    };
    auto m = AppModel::create(std::move(services));
    m->setAccount(Account{"1", {}, 5, false, false});
    pump(50ms);
    return m;
  }

  /// Runs the context for `span` of real time, sampling descriptors and threads as it goes.
  void pump(std::chrono::steady_clock::duration span) {
    auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
      if (io.stopped()) io.restart();
      io.run_one_for(5ms);
      fdsPeak = std::max(fdsPeak, openDescriptors());
      threadsPeak = std::max(threadsPeak, threads());
    }
  }

  /// The most measurements started within any one knock period.
  double mostPerPeriod(std::chrono::steady_clock::duration period) const {
    std::size_t most = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      std::size_t n = 0;
      for (std::size_t j = i; j < starts.size() && starts[j] - starts[i] < period; ++j) ++n;
      most = std::max(most, n);
    }
    return static_cast<double>(most);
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
  boost::asio::ip::udp::socket sink{io};
  bool silent = false;
  std::vector<std::chrono::steady_clock::time_point> starts;
  int inFlight = 0;
  int inFlightPeak = 0;
  double fdsPeak = 0;
  double threadsPeak = 0;
};

void BM_KnockWhileConnecting(benchmark::State& state) {
  const auto knocking = std::chrono::milliseconds(state.range(0));
  for (auto _ : state) {
    KnockRig rig;
    auto model = rig.make();
    const double fdsBefore = openDescriptors();
    const double threadsBefore = threads();
    rig.fdsPeak = fdsBefore;
    rig.threadsPeak = threadsBefore;
    rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connecting));
    rig.pump(knocking);
    rig.tunnel.setState(TunnelState::of(TunnelState::Kind::disconnected));
    // Every measurement ends by its own time-out at the latest.
    AppModel::Timing timing;
    auto drainLimit = std::chrono::steady_clock::now() +
                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                          std::chrono::duration<double>(timing.roundTripTimeout * timing.roundTripTries + 2.0));
    while (rig.inFlight > 0 && std::chrono::steady_clock::now() < drainLimit) rig.pump(50ms);
    rig.pump(50ms);
    state.counters["measurements"] = static_cast<double>(rig.starts.size());
    state.counters["mostPerKnockPeriod"] = rig.mostPerPeriod(timing.knockPeriod);
    state.counters["inFlightPeak"] = rig.inFlightPeak;
    state.counters["inFlightLeft"] = rig.inFlight;
    state.counters["fdsBefore"] = fdsBefore;
    state.counters["fdsPeak"] = rig.fdsPeak;
    state.counters["fdsAfter"] = openDescriptors();
    state.counters["threadsBefore"] = threadsBefore;
    state.counters["threadsPeak"] = rig.threadsPeak;
    state.counters["threadsAfter"] = threads();
    state.counters["silentResolver"] = rig.silent ? 1 : 0;
    model.reset();
    rig.pump(20ms);
  }
}
BENCHMARK(BM_KnockWhileConnecting)->Arg(1500)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// The hour's soak, in virtual time.

/// Moves virtual time on by `span`, firing every deadline on the way.
void moveOn(test::ConnectRig& rig, Clock::Duration span) {
  auto until = rig.clock.monoNow() + span;
  for (;;) {
    rig.settle();
    auto next = rig.clock.nextDeadline();
    if (!next || *next > until) break;
    rig.clock.advance(*next - rig.clock.monoNow());
  }
  rig.clock.advance(until - rig.clock.monoNow());
  rig.settle();
}

void BM_ConnectedHourResidentMemory(benchmark::State& state) {
  for (auto _ : state) {
    test::ConnectRig rig;
    auto model = rig.up();
    model->setSelectedServerId(std::string("a"));
    SharedStore::save(rig.plan("a", "", 1min), rig.keychain);
    rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
    rig.settle();
    rig.run(model->becameActive());
    std::size_t syncs = 0, pings = 0;
    int probes = 0;
    // Every probe pass reports how it ended: one that threw would leave the figures without its work.
    int probesEnded = 0;
    std::exception_ptr probeFailure;
    auto minute = [&] {
      boost::asio::co_spawn(rig.io, model->probeLatencies(true), [&](std::exception_ptr e) {
        ++probesEnded;
        if (e && !probeFailure) probeFailure = e;
      });
      moveOn(rig, 1min);
      // The fakes' own logs are emptied as they go, so only the model's memory is left to grow.
      syncs += rig.api.count("account");
      pings += rig.roundTrips.size();
      probes += rig.tunnel.probes;
      rig.api.calls.clear();
      rig.roundTrips.clear();
      rig.tunnel.probes = 0;
    };
    const double rssStart = residentKiB();
    for (int i = 0; i < 10; ++i) minute();
    const double rssWarm = residentKiB();
    for (int i = 10; i < 60; ++i) minute();
    const double rssEnd = residentKiB();
    if (probeFailure) {
      try {
        std::rethrow_exception(probeFailure);
      } catch (const std::exception& e) {
        state.SkipWithError((std::string("a latency probe threw: ") + e.what()).c_str());
      } catch (...) {
        state.SkipWithError("a latency probe threw");
      }
    } else if (probesEnded != 60) {
      state.SkipWithError("a latency probe did not end within its minute");
    }
    state.counters["rssStartKiB"] = rssStart;
    state.counters["rssAfter10minKiB"] = rssWarm;
    state.counters["rssEndKiB"] = rssEnd;
    state.counters["rssGrowthAfterWarmKiB"] = rssEnd - rssWarm;
    state.counters["syncs"] = static_cast<double>(syncs);
    state.counters["pings"] = static_cast<double>(pings);
    state.counters["probes"] = probes;
    state.counters["modelTasks"] = static_cast<double>(AppModelTestAccess::taskCount(*model));
  }
}
BENCHMARK(BM_ConnectedHourResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
