// The reactions to the tunnel's state, the tunnel ping and the knock while connecting.

#include <gtest/gtest.h>

#include "ConnectRig.h"
#include "core/geo/CountryName.h"

namespace wren::test {
namespace appModelTunnelStateTest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;

// A connect rig whose model is ready for tunnel events: location "a" is selected, its plan is in
// the shared store, and a batch registration has a profile for each of the three locations. The
// tests drive it through the fake tunnel's states and read the outcome from the model, the API's
// call list and the recorded round trips.
struct Reacting : ConnectRig {
  // The plan is one minute old and carries an empty network label. The model is built here, before
  // the test sets a state through to(), so that state reaches it as a change and not as the one it
  // started with.
  std::shared_ptr<AppModel> ready() {
    auto m = up();
    m->setSelectedServerId(std::string("a"));
    SharedStore::save(plan("a", "", 1min), keychain);
    for (std::string id : {"a", "b", "c"}) api.batchValue[id] = FakeModelApi::profileFor(id);
    return m;
  }
  // setState calls the model's listener before it returns; settle then runs the work that the
  // listener started, up to its next wait on the clock.
  void to(K kind) {
    tunnel.setState(TunnelState::of(kind));
    settle();
  }
};

TEST(AppModelTunnelState, TheConnectedReaction) {
  Reacting rig;
  auto model = rig.ready();
  // The mark and the sign-in text are seeded so that the checks below can see the connected
  // reaction clear both.
  AppModelTestAccess::setNeedsFreshPlan(*model, {"a"});
  model->setSignInStep(std::string("Preparing…"));
  rig.to(K::connected);
  EXPECT_FALSE(model->signInStep().has_value());
  EXPECT_FALSE(AppModelTestAccess::needsFreshPlan(*model).count("a"));
  EXPECT_EQ(rig.api.funnels, std::vector<std::string>{"first_connect"});
  EXPECT_EQ(rig.api.count("whoami(fresh)"), 1u);
  EXPECT_EQ(rig.tunnel.lastHopPulls, 1);
  EXPECT_EQ(rig.api.count("registerBatch"), 1u) << "the other locations are renewed";
  EXPECT_TRUE(AppModelTestAccess::pingRunning(*model));
  rig.clock.advance(100ms);
  rig.settle();
  EXPECT_EQ(model->tunnelPingMs(), 42);
  EXPECT_EQ(model->latency().at("a"), 42);
  EXPECT_EQ(AppModelTestAccess::liveRoadId(*model), "a");
  // The ping goes to the resolver of the saved plan, which FakeModelApi::profileFor sets to
  // 10.64.0.1.
  EXPECT_EQ(rig.roundTrips, std::vector<std::string>{"10.64.0.1"});
  rig.clock.advance(15s);
  rig.settle();
  EXPECT_EQ(rig.roundTrips.size(), 2u) << "every 15 s";
  rig.to(K::disconnected);
  EXPECT_FALSE(model->tunnelPingMs().has_value());
  EXPECT_FALSE(AppModelTestAccess::pingRunning(*model));
  // The clock has not moved since the disconnect, so only the first attempt of this second refresh
  // is counted; a retry would still be waiting.
  EXPECT_EQ(rig.api.count("whoami(fresh)"), 2u);
  rig.to(K::connected);
  EXPECT_EQ(rig.api.funnels.size(), 1u) << "the first connection is counted once";
}

// The two runs differ only at 19 s: one stays connected and reaches 20 s, the other drops one
// second short. The stored key must then exist in the first run and be absent in the second.
TEST(AppModelTunnelState, AConnectionUpFor20SecondsCountsAsGood) {
  for (bool stays : {true, false}) {
    Reacting rig;
    auto model = rig.ready();
    rig.to(K::connected);
    rig.clock.advance(19s);
    rig.settle();
    if (!stays) rig.to(K::disconnected);
    rig.clock.advance(1s);
    rig.settle();
    EXPECT_EQ(rig.defaults.get("review_good_connections").has_value(), stays);
  }
}

TEST(AppModelTunnelState, AStaleConnectingReactionDoesNotUndoConnected) {
  Reacting rig;
  auto model = rig.ready();
  rig.tunnel.phase = "handshake";
  // Set before the state changes, because fetchPhase reads the delay as soon as the connecting
  // reaction asks for the phase.
  rig.tunnel.phaseDelay = 1s;
  rig.to(K::connecting);
  // "connected" arrives while the phase request is out.
  rig.to(K::connected);
  // The phase answer is due after 1 s, so at 1.5 s it has come back to a model that is already
  // connected. It must neither fill the connect detail nor stop the ping.
  rig.clock.advance(1500ms);
  rig.settle();
  EXPECT_FALSE(model->connectDetail().has_value());
  EXPECT_TRUE(AppModelTestAccess::pingRunning(*model)) << "the ping of the connected tunnel keeps running";
  EXPECT_EQ(model->tunnelPingMs(), 42);
  EXPECT_FALSE(AppModelTestAccess::knockRunning(*model));
}

TEST(AppModelTunnelState, ConnectingShowsThePhaseAndKnocks) {
  Reacting rig;
  auto model = rig.ready();
  rig.tunnel.phase = "handshake";
  rig.to(K::connecting);
  EXPECT_EQ(model->connectDetail(), "handshake");
  EXPECT_TRUE(AppModelTestAccess::knockRunning(*model));
  EXPECT_FALSE(AppModelTestAccess::pingRunning(*model));
  // Passes at 0, 150, 300 and so on up to 900 ms make seven, or 21 round trips. The bounds of 18
  // and 24 leave room for one pass fewer or more.
  rig.clock.advance(1s);
  rig.settle();
  // A pass at once, then one every 150 ms, three round trips each.
  EXPECT_GE(rig.roundTrips.size(), 3u * 6);
  EXPECT_LE(rig.roundTrips.size(), 3u * 8);
  rig.to(K::reasserting);
  EXPECT_FALSE(model->connectDetail().has_value());
  rig.to(K::disconnecting);
  // Longer than the 150 ms between passes, so the knock loop wakes at least once and sees that the
  // state has changed.
  rig.clock.advance(200ms);
  rig.settle();
  EXPECT_FALSE(AppModelTestAccess::knockRunning(*model)) << "the knock ends at the first pass in another state";
  auto knocks = rig.roundTrips.size();
  rig.clock.advance(1s);
  rig.settle();
  EXPECT_EQ(rig.roundTrips.size(), knocks);
}

TEST(AppModelTunnelState, AHostNameResolverSendsNothing) {
  Reacting rig;
  auto model = rig.ready();
  auto p = rig.plan("a", "", 1min);
  // The first entry is a name and not an address. Nothing may be sent even though a numeric
  // address follows it, neither by the knock while connecting nor by the ping once connected.
  p.profile.dns = "dns.example.test, 10.0.0.1";
  SharedStore::save(p, rig.keychain);
  rig.to(K::connecting);
  rig.to(K::connected);
  // Longer than the 15 s between pings, so a repeated ping would show up as well as a first one.
  rig.clock.advance(20s);
  rig.settle();
  EXPECT_TRUE(rig.roundTrips.empty());
  EXPECT_FALSE(model->tunnelPingMs().has_value());
}

TEST(AppModelTunnelState, AStoppedPingDropsItsLateAnswer) {
  Reacting rig;
  auto model = rig.ready();
  // With one second per round trip, the ping for "a" is due back near 1.0 s and the one for "b",
  // begun at 0.5 s, near 1.5 s. The checks at 1.1 s and 1.6 s fall just after each, which tells a
  // dropped answer from one that is merely late.
  rig.roundTripDelay = 1s;
  rig.to(K::connected);
  rig.clock.advance(500ms);
  rig.settle();
  // A location change: stop, then start again at once.
  model->setSelectedServerId(std::string("b"));
  // Checked before the executor runs again, so the change of location itself has to restart the
  // loop and clear the old value.
  EXPECT_TRUE(AppModelTestAccess::pingRunning(*model));
  EXPECT_FALSE(model->tunnelPingMs().has_value());
  rig.settle();
  rig.clock.advance(600ms);
  rig.settle();
  EXPECT_FALSE(model->latency().count("a")) << "the stopped loop's answer is not written";
  rig.clock.advance(500ms);
  rig.settle();
  EXPECT_EQ(model->latency().count("b"), 1u);
  EXPECT_EQ(model->tunnelPingMs(), 42);
}

TEST(AppModelTunnelState, TheFailureReaction) {
  // The first three flags set up the failure; moves is the expected outcome, which needs both an
  // unreachable failure and another location online.
  struct Case {
    const char* name;
    bool unreachable;
    bool refused;
    bool othersOnline;
    bool moves;
  };
  const Case cases[] = {
      {"unreachable, nowhere to go", true, false, false, false},
      {"unreachable, another location online", true, false, true, true},
      {"not unreachable", false, false, true, false},
      {"permission refused", false, true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reacting rig;
    auto model = rig.ready();
    if (!c.othersOnline) {
      // Only "a" stays online, so there is no fallback to choose.
      model->setFleet({ModelRig::server("a"), ModelRig::server("b", "maintenance"), ModelRig::server("c", "maintenance")});
    }
    // Puts the model in the middle of an automatic run that has already moved once, so that both
    // going on with the run and ending it can be seen.
    AppModelTestAccess::setAutoStarted(*model, true);
    model->setAutoMoved(AppModel::AutoMoved{"Lithuania", "Latvia"});
    // Set before the state, since setState calls the listener at once and the reaction may ask for
    // the refusal.
    rig.tunnel.refused = c.refused;
    rig.tunnel.setState(TunnelState::failed(c.refused ? "Permission denied" : "No answer", c.unreachable));
    rig.settle();
    EXPECT_TRUE(AppModelTestAccess::needsFreshPlan(*model).count("a"));
    EXPECT_EQ(AppModelTestAccess::unreachable(*model).count("a"), c.unreachable ? 1u : 0u);
    // A refused permission is stored as if the user had turned the tunnel off; the other failures
    // leave that setting alone.
    EXPECT_EQ(rig.defaults.getBool("user_turned_off").value_or(false), c.refused);
    if (c.moves) {
      // The run goes on at the fallback location; the text still names the first that failed.
      EXPECT_TRUE(AppModelTestAccess::autoStarted(*model));
      // The seeded move does not count as a hop, so this is the first.
      EXPECT_EQ(AppModelTestAccess::autoHops(*model), 1);
      EXPECT_EQ(model->selectedServerId(), "b");
      ASSERT_TRUE(model->autoMoved().has_value());
      EXPECT_EQ(model->autoMoved()->from, "Lithuania");
    } else {
      // Without a move the automatic run ends.
      EXPECT_FALSE(AppModelTestAccess::autoStarted(*model));
      EXPECT_FALSE(model->autoMoved().has_value());
      EXPECT_EQ(model->selectedServerId(), "a");
    }
    EXPECT_EQ(rig.api.count("whoami(fresh)"), 1u);
  }
}

TEST(AppModelTunnelState, AnAutoConnectThatCannotReachMovesTwiceThenStops) {
  Reacting rig;
  rig.defaults.set("auto_connect", true);
  auto model = rig.ready();
  // Gives each location its own country, so that the names in autoMoved tell the moves apart.
  auto in = [](std::string id, std::string country) {
    auto s = ModelRig::server(std::move(id));
    s.country = std::move(country);
    return s;
  };
  model->setFleet({in("a", "DE"), in("b", "FR"), in("c", "NL")});
  // The rising latencies fix the order in which locations are picked: "a", then "b", then "c".
  model->setLatency({{"a", 10}, {"b", 20}, {"c", 30}});
  rig.run(model->autoConnectIfWanted());
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  EXPECT_TRUE(AppModelTestAccess::autoStarted(*model));
  auto connected = [&] {
    std::vector<std::string> ids;
    for (const auto& p : rig.tunnel.connects) ids.push_back(p.profile.server.id);
    return ids;
  };
  // The fake's connect changes no state here because statesOnConnect is empty, so the test plays
  // each failed attempt itself: connecting, then an unreachable failure.
  auto unreachable = [&] {
    rig.tunnel.setState(TunnelState::of(K::connecting));
    rig.settle();
    rig.tunnel.setState(TunnelState::failed("No answer", true));
    rig.settle();
  };

  const std::string from = countryName("DE");
  struct Step {
    std::vector<std::string> connects;
    std::string selected;
    std::optional<std::string> to;  // null: the run has stopped
  };
  // The failure of "a" moves to "b" and that of "b" moves to "c". The third failure adds no
  // connect, keeps "c" selected and ends the run.
  const Step steps[] = {
      {{"a", "b"}, "b", countryName("FR")},
      {{"a", "b", "c"}, "c", countryName("NL")},
      {{"a", "b", "c"}, "c", std::nullopt},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.selected + (step.to ? " after a move" : " at the stop"));
    unreachable();
    EXPECT_EQ(connected(), step.connects);
    EXPECT_EQ(model->selectedServerId(), step.selected);
    EXPECT_FALSE(AppModelTestAccess::autoConnecting(*model)) << "lowered once the move's connect returned";
    if (step.to) {
      EXPECT_TRUE(AppModelTestAccess::autoStarted(*model));
      ASSERT_TRUE(model->autoMoved().has_value());
      EXPECT_EQ(model->autoMoved()->from, from) << "the first location that failed";
      EXPECT_EQ(model->autoMoved()->to, *step.to);
    } else {
      EXPECT_FALSE(AppModelTestAccess::autoStarted(*model));
      EXPECT_FALSE(model->autoMoved().has_value());
    }
  }
  EXPECT_EQ(AppModelTestAccess::unreachable(*model).size(), 3u);
  // Nothing more is tried later on.
  rig.quiet(2min);
  EXPECT_EQ(rig.tunnel.connects.size(), 3u);
}

TEST(AppModelTunnelState, TheStateCurrentAtConstructionCausesNoReaction) {
  Reacting rig;
  // Set before ready() builds the model, so no listener is there to hear the change.
  rig.tunnel.setState(TunnelState::of(K::connected));
  auto model = rig.ready();
  rig.settle();
  EXPECT_TRUE(rig.api.funnels.empty());
  EXPECT_EQ(rig.api.count("whoami(fresh)"), 0u);
  EXPECT_FALSE(AppModelTestAccess::pingRunning(*model));
  // The second call must find the loop running and leave it; two loops would make two round trips
  // within the 100 ms.
  model->startTunnelPing();
  model->startTunnelPing();
  rig.clock.advance(100ms);
  rig.settle();
  EXPECT_EQ(rig.roundTrips.size(), 1u) << "one loop only";
}

}  // namespace
}  // namespace appModelTunnelStateTest
}  // namespace wren::test
