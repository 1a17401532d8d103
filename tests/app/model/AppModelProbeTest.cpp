// Latency: the signal of a row, the fastest and the fallback location, and the probe passes (their
// throttle, their speed and order, and the repeats through a provider that answers nothing).

#include <gtest/gtest.h>

#include <algorithm>


#include "ModelRig.h"
#include "platform/async/TaskHandle.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/RelayMemory.h"
#include "core/tunnel/SharedStore.h"

namespace wren::test {
namespace appModelProbeTest {
namespace {

using namespace std::chrono_literals;
using Kind = LatencySignal::State::Kind;

// Covers how latency figures are ranked and how they are gathered. The ranking tests write fleet,
// figures and stale marks straight into the model and ask for a signal, the fastest or the
// fallback location. The probe tests let probeLatencies() fill the figures, through the rig's dial
// function while the tunnel is down and through the tunnel's probe reply while it is connected or
// reasserting. An account has to be set first, since a signed-out model probes nothing. All
// waiting is done on the rig's clock, so durations are compared exactly.
Account anAccount() { return Account{"1111222233334444", std::nullopt, 5, false, false}; }

// Online like the others but flagged as possibly out of reach, so the choice should pass it over
// while a steady server is left.
FleetServer mayFail(std::string id, std::optional<std::int64_t> est = {}) {
  auto s = ModelRig::server(std::move(id), "online", est);
  s.reach = "may_fail";
  return s;
}

// Records when the latency figures were published, and what they were then.
struct LatencyLog final : AppModelObserver {
  // Has to be set before the observer is added, since the callback uses it without a check.
  Clock* clock = nullptr;
  std::vector<Clock::MonoTime> at;
  // Called as the field is about to change, so each entry stands for one publication. The number
  // of entries tells whether results came singly or in one batch.
  void willChange(AppModel::Field f) override {
    if (f == AppModel::Field::latency) at.push_back(clock->monoNow());
  }
};

// Connects to `host` after the time the table names (one attempt each).
struct Dialer {
  Clock* clock = nullptr;
  // Connect time by host name. A host without an entry takes one second.
  std::map<std::string, Clock::Duration> after;
  int dials = 0;
  // A static coroutine that takes the duration by value: its frame keeps its own copy, so a test
  // may change the table while a dial sleeps without altering that dial.
  static boost::asio::awaitable<bool> dial(Clock& clock, Clock::Duration d) {
    co_await clock.sleep(d);
    co_return true;
  }
  // The returned function refers to this Dialer by pointer, so the Dialer must stay alive and in
  // place while probes can still dial.
  LatencyProbe::Dial seam() {
    return [this](const std::string& host, std::uint16_t) {
      // Counted when the attempt starts, so a dial that is later cut short counts too.
      ++dials;
      auto it = after.find(host);
      return dial(*clock, it == after.end() ? 1s : it->second);
    };
  }
};

TEST(AppModelProbe, TheSignalIsTheMeasurementElseTheEstimate) {
  ModelRig rig;
  auto model = rig.make();
  // "m" has an estimate of 90 as well as a measurement, to show that the measured 40 wins. "n" has
  // neither.
  model->setFleet({ModelRig::server("m", "online", 90), ModelRig::server("s"), ModelRig::server("e", "online", 120),
                   ModelRig::server("n")});
  // "gone" has a figure but no place in the fleet; its signal must still be found by id.
  model->setLatency({{"m", 40}, {"s", 70}, {"gone", 10}});
  model->setLatencyStale({"s"});
  struct Case {
    const char* id;
    LatencySignal::State state;
    std::optional<std::int64_t> live;
  };
  // The signal shows stale and estimated figures too, but liveLatency() gives a number only for a
  // fresh measurement: the stale 70 and the estimate of 120 both yield nothing.
  const Case cases[] = {
      {"m", LatencySignal::State::measured(40, false), 40},
      {"s", LatencySignal::State::measured(70, true), std::nullopt},
      {"e", LatencySignal::State::estimated(120), std::nullopt},
      {"n", LatencySignal::State::none(), std::nullopt},
      {"gone", LatencySignal::State::measured(10, false), 10},
      {"nowhere", LatencySignal::State::none(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(model->signal(c.id), c.state);
    EXPECT_EQ(model->liveLatency(c.id), c.live);
  }
}

TEST(AppModelProbe, FastestRanksFreshThenEstimateThenStaleAmongTheUsualSuspects) {
  struct Case {
    const char* name;
    AppModel::Fleet fleet;
    AppModel::LatencyMap latency;
    AppModel::IdSet stale;
    std::map<std::string, Clock::Duration> unreachableAgo;
    std::optional<std::string> fastest;
  };
  using S = ModelRig;
  // Candidates are first narrowed to online servers that are steady and were not lately
  // unreachable. If none passes, the choice falls back to the online ones left out. Kind of figure
  // counts before its size, so an estimate of 300 beats a stale 40. The 599 s and 601 s rows sit
  // on either side of a ten-minute window for unreachable servers.
  const Case cases[] = {
      {"empty fleet", {}, {}, {}, {}, std::nullopt},
      {"none online", {S::server("a", "maintenance"), S::server("b", "down")}, {}, {}, {}, std::nullopt},
      {"estimate beats a stale measurement", {S::server("a"), S::server("b", "online", 300)}, {{"a", 40}}, {"a"}, {}, "b"},
      {"equal times: the earlier one", {S::server("a"), S::server("b")}, {{"a", 50}, {"b", 50}}, {}, {}, "a"},
      {"offline never", {S::server("a", "maintenance"), S::server("b")}, {{"a", 5}, {"b", 500}}, {}, {}, "b"},
      {"may fail passed over", {mayFail("a"), S::server("b")}, {{"a", 5}, {"b", 500}}, {}, {}, "b"},
      {"unreachable lately passed over", {S::server("a"), S::server("b")}, {{"a", 5}, {"b", 500}}, {}, {{"a", 599s}}, "b"},
      {"unreachable long ago counts again", {S::server("a"), S::server("b")}, {{"a", 5}, {"b", 500}}, {}, {{"a", 601s}}, "a"},
      {"all unreachable: chosen among all", {S::server("a"), S::server("b")}, {{"a", 500}, {"b", 5}}, {},
       {{"a", 1s}, {"b", 1s}}, "b"},
      {"only may-fail: chosen among them", {mayFail("a"), mayFail("b")}, {{"a", 500}, {"b", 5}}, {}, {}, "b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    auto model = rig.make();
    model->setFleet(c.fleet);
    model->setLatency(c.latency);
    model->setLatencyStale(c.stale);
    for (const auto& [id, ago] : c.unreachableAgo) {
      // The model keeps the wall time of the failure, not its age, so the age is taken off the
      // present. The cast fits the monotonic clock's duration to the wall clock's.
      AppModelTestAccess::setUnreachable(*model, id, rig.clock.wallNow() - std::chrono::duration_cast<AppModel::WallTime::duration>(ago));
    }
    auto fastest = model->fastestServer();
    EXPECT_EQ(fastest ? std::optional<std::string>(fastest->id) : std::nullopt, c.fastest);
  }
}

TEST(AppModelProbe, FallbackPrefersARoadThatWorkedOnThisNetworkThenTheFastest) {
  struct Case {
    const char* name;
    AppModel::Fleet fleet;
    std::optional<std::string> selected;
    std::map<std::string, Clock::Duration> unreachableAgo;
    std::optional<std::string> remembered;  // a server with a cached plan and a working port here
    bool byRelay;
    std::optional<std::string> fallback;
  };
  using S = ModelRig;
  // A road that worked on this network outranks latency, but it does not override the other rules:
  // the selected server stays out, and a may-fail one with a remembered port still loses to a
  // steady one.
  const Case cases[] = {
      {"the fastest other one", {S::server("a"), S::server("b"), S::server("c")}, "a", {}, std::nullopt, false, "c"},
      {"a remembered port beats a lower latency", {S::server("a"), S::server("b"), S::server("c")}, "a", {}, "b", false,
       "b"},
      {"a remembered relay too", {S::server("a"), S::server("b"), S::server("c")}, "a", {}, "b", true, "b"},
      {"never the selected one", {S::server("a"), S::server("b")}, "b", {}, "b", false, "a"},
      {"unreachable lately: skipped", {S::server("a"), S::server("b"), S::server("c")}, "a", {{"c", 10s}}, std::nullopt,
       false, "b"},
      {"steady before may-fail", {S::server("a"), mayFail("m"), S::server("b")}, "a", {}, "m", false, "b"},
      {"only may-fail left", {S::server("a"), mayFail("m")}, "a", {}, std::nullopt, false, "m"},
      {"nothing left", {S::server("a"), S::server("b", "maintenance")}, "a", {}, std::nullopt, false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    auto model = rig.make();
    model->setFleet(c.fleet);
    model->setSelectedServerId(c.selected);
    // With "a" selected, "c" at 20 is the quickest steady choice, so "b" at 300 can win only
    // through a remembered road or because "c" is ruled out. "m" at 5 would win every row on speed
    // alone.
    model->setLatency({{"a", 10}, {"b", 300}, {"c", 20}, {"m", 5}});
    for (const auto& [id, ago] : c.unreachableAgo) {
      AppModelTestAccess::setUnreachable(*model, id, rig.clock.wallNow() - std::chrono::duration_cast<AppModel::WallTime::duration>(ago));
    }
    if (c.remembered) {
      TunnelPlan plan;
      plan.profile.server.id = *c.remembered;
      plan.profile.server.host = *c.remembered + ".example.test";
      // The plan has to be in the cache as well, since a remembered port or relay counts for a
      // server with a cached plan.
      SharedStore::cache(plan, *c.remembered, rig.keychain);
      // Both memories are filed under the network label and this key. Taking the key from the
      // cached plan and the label from the model makes the entry one the model can find.
      std::string key = plan.profile.server.memoryKey();
      if (c.byRelay) {
        RelayMemory::remember("relay.example.test:443", model->networkLabel(), key, rig.keychain, rig.clock.wallNow());
      } else {
        PortMemory::remember(8443, model->networkLabel(), key, rig.keychain, rig.clock.wallNow());
      }
    }
    // The remembered roads are read on the pool and published; the choice reads only what is published.
    rig.run(model->readRoadsThatWorked());
    auto fallback = model->fallbackServer();
    EXPECT_EQ(fallback ? std::optional<std::string>(fallback->id) : std::nullopt, c.fallback);
  }
}

TEST(AppModelProbe, APassOverTwentyLocationsLastsAsLongAsTheSlowestAndFillsInAsTheyFinish) {
  ModelRig rig;
  Dialer dialer{&rig.clock};
  AppModel::Fleet fleet;
  std::vector<std::int64_t> times;
  // Because 7 and 20 share no factor, (i * 7) % 20 takes each value from 0 to 19 once, which gives
  // twenty different times. For i = 1 it is 7, and 50 + 3150 / 19 = 215 ms in whole numbers.
  // Different times are what make the order of publication testable.
  for (int i = 0; i < 20; ++i) {
    std::string id = "s" + std::to_string(i);
    // 50 to 500 ms, in a shuffled order.
    std::int64_t ms = 50 + ((i * 7) % 20) * 450 / 19;
    fleet.push_back(ModelRig::server(id));
    dialer.after[id + ".example.test"] = std::chrono::milliseconds(ms);
    times.push_back(ms);
  }
  // Offline, so it must add no dials: twenty locations at three each make 60.
  fleet.push_back(ModelRig::server("off", "maintenance"));
  rig.latencyDial = dialer.seam();
  auto model = rig.make();
  model->setAccount(anAccount());
  model->setFleet(fleet);
  LatencyLog log;
  log.clock = &rig.clock;
  model->addObserver(&log);
  auto start = rig.clock.monoNow();
  rig.run(model->probeLatencies(true));
  model->removeObserver(&log);

  // The slowest location takes 500 ms per connect, so the whole pass lasts 1500 ms. One location
  // after another would take the sum of all times instead.
  auto slowest = *std::max_element(times.begin(), times.end());
  // Three timed connects one after another per location; the locations side by side.
  EXPECT_EQ(rig.clock.monoNow() - start, std::chrono::milliseconds(3 * slowest));
  EXPECT_EQ(dialer.dials, 60) << "the offline location is not probed";
  // One publication per location, not one per connect and not a single one at the end.
  ASSERT_EQ(log.at.size(), 20u);
  std::vector<std::int64_t> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t k = 0; k < sorted.size(); ++k) {
    // The quickest location, at 50 ms, is published after 150 ms and the slowest after 1500 ms,
    // whatever their order in the fleet.
    EXPECT_EQ(log.at[k] - start, std::chrono::milliseconds(3 * sorted[k])) << "result " << k << " published as it came";
  }
  // The stored figure is the time of one connect, not the sum of three: 50 for the quickest, not
  // 150.
  for (int i = 0; i < 20; ++i) EXPECT_EQ(model->latency().at("s" + std::to_string(i)), times[i]);
  EXPECT_FALSE(AppModelTestAccess::probeRunning(*model));
}

TEST(AppModelProbe, ASilentProviderGetsSevenPassesThreeSecondsApartThenRest) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(anAccount());
  model->setFleet({ModelRig::server("a"), ModelRig::server("b")});
  // With the tunnel up, the probes go through the provider instead of the dial function.
  rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
  // Lets the model's reaction to the new state finish before the reply function starts to count.
  rig.quiet();
  std::vector<Clock::MonoTime> asked;
  rig.tunnel.probeReply = [&](const std::vector<LatencySignal::Candidate>&) {
    asked.push_back(rig.clock.monoNow());
    // An empty reply means that the provider said nothing at all. An answer that holds no time is
    // a different case and ends the repeats.
    return FakeModelTunnel::ProbeReply{};
  };
  auto start = rig.clock.monoNow();
  rig.run(model->probeLatencies(true));
  ASSERT_EQ(asked.size(), 14u);
  // Each pass asks for two locations, so k / 2 in whole numbers is the number of the pass: asks 0
  // and 1 come at 0 s, 2 and 3 at 3 s, and 12 and 13 at 18 s.
  for (std::size_t k = 0; k < asked.size(); ++k) EXPECT_EQ(asked[k] - start, std::chrono::seconds(3 * (k / 2)));
  EXPECT_FALSE(AppModelTestAccess::probeRunning(*model));
  rig.quiet(std::chrono::minutes(5));
  EXPECT_EQ(asked.size(), 14u) << "no pass after the seventh";
}

TEST(AppModelProbe, AProviderAnswerWithoutTimeMarksStaleAndEndsThePasses) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(anAccount());
  model->setFleet({ModelRig::server("a"), ModelRig::server("b"), ModelRig::server("c")});
  model->setLatency({{"a", 40}});
  // Reasserting sends the probes through the provider just as connected does.
  rig.tunnel.setState(TunnelState::of(TunnelState::Kind::reasserting));
  rig.quiet();
  rig.tunnel.probeReply = [](const std::vector<LatencySignal::Candidate>& c) -> FakeModelTunnel::ProbeReply {
    // Each location is asked for on its own, and the host of its last candidate tells which one
    // this is. Only "c" gets a time.
    if (c.back().host == "c.example.test") return std::optional<std::int64_t>(77);
    return std::optional<std::int64_t>();
  };
  rig.run(model->probeLatencies(true));
  EXPECT_EQ(rig.tunnel.probes, 3) << "one pass: something answered";
  EXPECT_EQ(model->latency(), (AppModel::LatencyMap{{"a", 40}, {"c", 77}}));
  // "a" keeps its old 40 but is marked stale. "b" had no figure, so there is nothing to mark.
  EXPECT_EQ(model->latencyStale(), AppModel::IdSet{"a"});
}

TEST(AppModelProbe, TheTunnelPingKeepsTheFigureOfTheLiveLocation) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(anAccount());
  model->setFleet({ModelRig::server("a"), ModelRig::server("b")});
  rig.tunnel.setState(TunnelState::of(TunnelState::Kind::connected));
  rig.quiet();
  // Makes "a" the location the tunnel runs through, whose figure comes from the tunnel's own ping.
  AppModelTestAccess::setLiveRoad(*model, std::string("a"));
  model->setTunnelPingMs(33);
  model->setLatency({{"a", 33}});
  rig.tunnel.probeReply = [](const std::vector<LatencySignal::Candidate>&) -> FakeModelTunnel::ProbeReply {
    return std::optional<std::int64_t>(90);
  };
  rig.run(model->probeLatencies(true));
  // The provider said 90 for both, but for "a" the 33 of the tunnel ping stands. Only "b" takes
  // the new value.
  EXPECT_EQ(model->latency(), (AppModel::LatencyMap{{"a", 33}, {"b", 90}}));
}

TEST(AppModelProbe, UnforcedPassesWaitAMinuteForcedOnesReplaceTheRunningOne) {
  ModelRig rig;
  Dialer dialer{&rig.clock};
  dialer.after["a.example.test"] = 100ms;
  rig.latencyDial = dialer.seam();
  auto model = rig.make();
  // A signed-out call must not start the minute either, or the unforced pass below would be
  // refused.
  rig.run(model->probeLatencies(true));
  EXPECT_EQ(dialer.dials, 0) << "signed out: nothing";
  model->setAccount(anAccount());
  model->setFleet({ModelRig::server("a")});
  auto started = rig.clock.monoNow();
  rig.run(model->probeLatencies(false));
  EXPECT_EQ(dialer.dials, 3);
  // The pass itself used 3 x 100 = 300 ms, so the clock moves 29.7 s to stand exactly 30 s after
  // the start.
  rig.clock.advance(started + 30s - rig.clock.monoNow());
  rig.run(model->probeLatencies(false));
  EXPECT_EQ(dialer.dials, 3) << "within the minute";
  rig.clock.advance(started + 60s - rig.clock.monoNow());
  rig.run(model->probeLatencies(false));
  EXPECT_EQ(dialer.dials, 3) << "not above the minute yet";
  // The minute counts from the start of the last pass and has to be exceeded: 60 s is refused,
  // 60.001 s is let through.
  rig.clock.advance(1ms);
  rig.run(model->probeLatencies(false));
  EXPECT_EQ(dialer.dials, 6);

  // A forced pass cuts a running one short: the older one books nothing more.
  dialer.after["a.example.test"] = 2s;
  // Emptied so that what is found at the end can only come from the passes below.
  model->setLatency({});
  // Spawned instead of run, so the test can move the clock while the pass is under way.
  auto older = TaskHandle<void>::spawn(rig.io.get_executor(), model->probeLatencies(true));
  // One second into a two-second dial, the older pass is still in its first connect.
  rig.clock.advance(1s);
  rig.settle();
  // The sleeping dial keeps its 2 s. Only dials begun from here on take 200 ms.
  dialer.after["a.example.test"] = 200ms;
  LatencyLog log;
  log.clock = &rig.clock;
  model->addObserver(&log);
  rig.run(model->probeLatencies(true));
  rig.quiet();
  model->removeObserver(&log);
  // The older pass would have booked 2000. The single publication also rules out that it wrote
  // first and was overwritten.
  EXPECT_EQ(model->latency(), (AppModel::LatencyMap{{"a", 200}}));
  EXPECT_EQ(log.at.size(), 1u);
  EXPECT_TRUE(older.done()) << "the older pass's caller waited for the newer pass";
  EXPECT_FALSE(AppModelTestAccess::probeRunning(*model));
}

// A refresh's wait ends with the pass that replaced its own, not when its own pass was cut short: the
// button it disabled comes back only with the figures in.
TEST(AppModelProbe, AWaitOnAReplacedPassEndsWithThePassThatReplacedIt) {
  ModelRig rig;
  Dialer dialer{&rig.clock};
  dialer.after["a.example.test"] = 2s;
  rig.latencyDial = dialer.seam();
  auto model = rig.make();
  model->setAccount(anAccount());
  model->setFleet({ModelRig::server("a")});
  rig.quiet();
  auto first = TaskHandle<void>::spawn(rig.io.get_executor(), model->probeLatencies(true));
  rig.clock.advance(1s);
  rig.settle();
  // The replacing pass is started the way a sync starts one: nobody waits on it.
  dialer.after["a.example.test"] = 300ms;
  auto replacing = TaskHandle<void>::spawn(rig.io.get_executor(), model->probeLatencies(true));
  // Settles without moving the clock: the new pass has replaced the old one, but none of its own
  // connects has finished.
  rig.settle();
  EXPECT_FALSE(first.done()) << "the first caller's pass was replaced, not finished";
  EXPECT_TRUE(model->latency().empty());
  // Gives the new pass the 3 x 300 = 900 ms it needs. Both callers are released by its end.
  rig.quiet();
  EXPECT_TRUE(first.done());
  EXPECT_TRUE(replacing.done());
  EXPECT_EQ(model->latency(), (AppModel::LatencyMap{{"a", 300}}));
  EXPECT_FALSE(AppModelTestAccess::probeRunning(*model));
}

}  // namespace
}  // namespace appModelProbeTest
}  // namespace wren::test
