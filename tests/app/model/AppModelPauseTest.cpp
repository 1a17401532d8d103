// Pause, disconnect and toggle; selecting a location and the hold of a switch.

#include <gtest/gtest.h>

#include "ConnectRig.h"

namespace wren::test {
namespace appModelPauseTest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;

// Drives pause, toggle and select on a model over a scripted tunnel and a hand-moved clock, and
// judges them by two things: the connects and disconnects the tunnel recorded, and the state and
// texts the model shows. The state goes into the tunnel before the model is made, and the location
// is selected by its setter, which records the choice without connecting. After a call has run to
// its end, settle() lets queued work finish, while advance(), quiet() and runUntil() let time
// pass, so a timer's effect shows only after one of them. Plans aged one second are cached for the
// three locations used here.
struct Connected : ConnectRig {
  /// A model made while the tunnel is connected to "a" (no reaction to that state runs).
  std::shared_ptr<AppModel> ready() {
    tunnel.setState(TunnelState::of(K::connected));
    auto m = up();
    m->setSelectedServerId(std::string("a"));
    for (std::string id : {"a", "b", "c"}) cache(plan(id, "", 1s));
    tunnel.disconnectStops = true;
    return m;
  }
};

TEST(AppModelPause, APauseReconnectsWithinASecondOfItsEnd) {
  for (int minutes : {5, 1}) {
    Connected rig;
    auto model = rig.ready();
    EXPECT_TRUE(model->canPause());
    // Read before the pause starts, because the end is compared exactly: a pause of 5 minutes must
    // end at start plus 5 minutes, with no fake time lost on the way.
    auto start = rig.clock.wallNow();
    rig.run(model->pause(minutes));
    EXPECT_EQ(rig.tunnel.disconnects, 1);
    ASSERT_TRUE(model->pausedUntil().has_value());
    EXPECT_EQ(*model->pausedUntil(), start + std::chrono::minutes(minutes));
    ASSERT_TRUE(model->pausedText().has_value());
    EXPECT_EQ(model->pausedText()->rfind("Back on at ", 0), 0u);
    EXPECT_FALSE(model->canPause());
    EXPECT_FALSE(rig.defaults.getBool("user_turned_off").value_or(false)) << "a pause is not a user's off";
    // The 2 hours only bound the search, so that a pause that fails to end breaks the test instead
    // of looping on.
    ASSERT_TRUE(rig.runUntil([&] { return !rig.tunnel.connects.empty(); }, 2h));
    // Lateness is counted from the promised end. For a one-minute pause the connect must come
    // between 60 and 61 seconds after the start, and an early one would give a negative value.
    auto late = rig.clock.wallNow() - (start + std::chrono::minutes(minutes));
    EXPECT_GE(late, 0s);
    EXPECT_LE(late, 1s);
    EXPECT_FALSE(model->pausedUntil().has_value());
    EXPECT_EQ(rig.tunnel.connects[0].profile.server.id, "a");
  }
}

TEST(AppModelPause, NoPauseWithTheKillSwitchOrWhileConnecting) {
  {
    Connected rig;
    auto model = rig.ready();
    // Set while the tunnel is connected, so the kill switch is what makes pause() refuse. The
    // refusal has to come before the tunnel is touched, hence no disconnect.
    model->setKillSwitch(true);
    rig.run(model->pause(5));
    EXPECT_FALSE(model->pausedUntil().has_value());
    EXPECT_EQ(rig.tunnel.disconnects, 0);
  }
  {
    ConnectRig rig;
    rig.tunnel.setState(TunnelState::of(K::connecting));
    auto model = rig.up();
    rig.run(model->pause(5));
    EXPECT_FALSE(model->pausedUntil().has_value());
  }
}

TEST(AppModelPause, AZeroMinutePauseConnectsAtOnce) {
  Connected rig;
  auto model = rig.ready();
  rig.run(model->pause(0));
  // Gives queued work a chance to run before the connects are counted. Exactly one is expected, so
  // a zero pause must not connect a second time through its timer.
  rig.settle();
  EXPECT_EQ(rig.tunnel.connects.size(), 1u);
}

TEST(AppModelPause, AConnectOrADisconnectEndsThePause) {
  {
    Connected rig;
    auto model = rig.ready();
    rig.run(model->pause(5));
    rig.run(model->connect(std::nullopt));
    EXPECT_FALSE(model->pausedUntil().has_value());
    // Ten minutes go well past the old end at five, so a pause timer that outlived the connect
    // would show up as a second one.
    rig.quiet(10min);
    EXPECT_EQ(rig.tunnel.connects.size(), 1u) << "no second connect at the old end";
  }
  {
    Connected rig;
    auto model = rig.ready();
    rig.run(model->pause(5));
    rig.run(model->disconnect());
    EXPECT_FALSE(model->pausedUntil().has_value());
    // Unlike a pause, an explicit disconnect stores the user's "off", even when it comes during a
    // pause with the tunnel already down.
    EXPECT_TRUE(rig.defaults.getBool("user_turned_off").value_or(false));
    rig.quiet(10min);
    EXPECT_TRUE(rig.tunnel.connects.empty());
  }
  {
    Connected rig;
    auto model = rig.ready();
    rig.run(model->pause(5));
    rig.run(model->resume());
    rig.settle();
    EXPECT_EQ(rig.tunnel.connects.size(), 1u);
    EXPECT_FALSE(model->pausedUntil().has_value());
  }
}

TEST(AppModelPause, ToggleFollowsTheTunnel) {
  struct Case {
    K state;
    bool disconnects;
  };
  // Connecting and reasserting count as on, so a toggle in the middle of an attempt gives it up. A
  // failed tunnel counts as off and is dialled again.
  for (auto c : {Case{K::connected, true}, Case{K::connecting, true}, Case{K::reasserting, true},
                 Case{K::disconnected, false}, Case{K::failed, false}}) {
    ConnectRig rig;
    rig.tunnel.setState(TunnelState::of(c.state));
    auto model = rig.up();
    rig.cache(rig.plan("a", "", 1s));
    rig.run(model->toggle());
    EXPECT_EQ(rig.tunnel.disconnects, c.disconnects ? 1 : 0) << static_cast<int>(c.state);
    EXPECT_EQ(rig.tunnel.connects.size(), c.disconnects ? 0u : 1u) << static_cast<int>(c.state);
  }
}

TEST(AppModelPause, ShownStateTable) {
  struct Case {
    K tunnel;
    bool starting;
    bool held;
    K shown;
  };
  // The starting flag lifts only the two resting states, disconnected and failed, to connecting.
  // The hold covers reasserting and connecting with connected, but it must not hide a real
  // disconnect. With neither flag the tunnel's own state passes through.
  std::vector<Case> cases = {
      {K::disconnected, true, false, K::connecting}, {K::failed, true, false, K::connecting},
      {K::connected, true, false, K::connected},     {K::disconnecting, true, false, K::disconnecting},
      {K::reasserting, false, true, K::connected},   {K::connecting, false, true, K::connected},
      {K::disconnected, false, true, K::disconnected}, {K::reasserting, false, false, K::reasserting},
  };
  for (const auto& c : cases) {
    ConnectRig rig;
    rig.tunnel.setState(TunnelState::of(c.tunnel));
    auto model = rig.up();
    model->setStarting(c.starting);
    model->setSwitchHeld(c.held);
    // A hold goes together with the name of the target, the pair that select() leaves behind
    // during a switch.
    if (c.held) model->setSwitchingTo(std::string("Server b"));
    EXPECT_EQ(model->shownState().kind, c.shown) << static_cast<int>(c.tunnel) << c.starting << c.held;
  }
}

TEST(AppModelSwitch, ASwitchFromConnectedHoldsConnectedForAtMostFiveSeconds) {
  Connected rig;
  auto model = rig.ready();
  // Stopping at reasserting keeps the switch open. A tunnel that reports connected would end the
  // hold at once.
  rig.tunnel.statesOnConnect = {TunnelState::of(K::reasserting)};
  auto start = rig.clock.monoNow();
  rig.run(model->select("b"));
  rig.settle();
  EXPECT_EQ(model->switchingTo(), "Server b");
  EXPECT_EQ(model->switchingText(), "Switching to Server b");
  EXPECT_EQ(model->shownState().kind, K::connected);
  // The hold counts from the call of select(), so the time already used is taken off. Had 200 ms
  // gone by, the step would be 5000 - 200 - 1 = 4799 ms, which leaves the clock one millisecond
  // before the lapse.
  rig.clock.advance(5s - (rig.clock.monoNow() - start) - 1ms);
  rig.settle();
  EXPECT_EQ(model->shownState().kind, K::connected);
  rig.clock.advance(1ms);
  rig.settle();
  EXPECT_EQ(model->shownState().kind, K::reasserting) << "the hold lapsed";
  // The hold covers only the shown state. The switching text outlives it and goes when the tunnel
  // reports connected.
  EXPECT_EQ(model->switchingText(), "Switching to Server b");
  rig.tunnel.setState(TunnelState::of(K::connected));
  rig.settle();
  EXPECT_FALSE(model->switchingTo().has_value());
  EXPECT_FALSE(model->switchHeld());
}

TEST(AppModelSwitch, ASecondSelectionWhileReassertingKeepsTheFirstHold) {
  Connected rig;
  auto model = rig.ready();
  rig.tunnel.statesOnConnect = {TunnelState::of(K::reasserting)};
  rig.run(model->select("b"));
  rig.settle();
  rig.clock.advance(2s);
  rig.settle();
  // With no states scripted the second connect reports nothing, so the tunnel stays reasserting
  // and the first switch is still open.
  rig.tunnel.statesOnConnect = {};
  rig.run(model->select("c"));
  // The detail line follows the newest choice, while the held switch keeps the name it began with.
  EXPECT_EQ(model->connectDetail(), "Switching to Server c");
  EXPECT_EQ(model->switchingTo(), "Server b");
  EXPECT_EQ(model->shownState().kind, K::connected);
  // 2 s and 3 s make the five seconds of the first hold. Had the second selection restarted it, it
  // would last until 7 s and still be set here.
  rig.clock.advance(3s);
  rig.settle();
  EXPECT_FALSE(model->switchHeld()) << "the first hold lapses at its own end";
  ASSERT_EQ(rig.tunnel.connects.size(), 2u);
  EXPECT_EQ(rig.tunnel.connects[1].profile.server.id, "c");
}

TEST(AppModelSwitch, ASwitchThatConnectsAtOnceEndsTheHold) {
  Connected rig;
  auto model = rig.ready();
  rig.run(model->select("b"));
  // Checked without settling: the hold must already be gone when select() returns.
  EXPECT_FALSE(model->switchingTo().has_value());
  EXPECT_FALSE(model->switchHeld());
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  EXPECT_EQ(rig.tunnel.connects[0].profile.server.id, "b");
}

TEST(AppModelSwitch, SelectionGuards) {
  {
    ConnectRig rig;
    // make() leaves the model signed out, where up() signs it in. The choice is not kept as a
    // selection; a pending sign-in is left instead.
    auto model = rig.make();
    model->setFleet({ConnectRig::server("a")});
    rig.run(model->select("a"));
    EXPECT_EQ(model->pendingAction(), AppModel::PendingAction::signIn());
    EXPECT_FALSE(model->selectedServerId().has_value());
  }
  {
    ConnectRig rig;
    auto model = rig.up();
    // An id that is not in the fleet is ignored and does not become the selection.
    rig.run(model->select("zz"));
    EXPECT_FALSE(model->selectedServerId().has_value());
    auto down = ConnectRig::server("d", "offline");
    down.note = "Flooded";
    model->setFleet({ConnectRig::server("a"), down});
    rig.run(model->select("d"));
    // The notice carries the server's own note, and the refused location is neither selected nor
    // dialled.
    EXPECT_EQ(model->notice(), AppModel::Notice::locationDown("Lithuania", "Flooded"));
    EXPECT_FALSE(model->selectedServerId().has_value());
    EXPECT_TRUE(rig.tunnel.connects.empty());
  }
  {
    ConnectRig rig;
    auto model = rig.up();
    rig.cache(rig.plan("b", "", 1s));
    rig.run(model->select("b"));
    EXPECT_FALSE(model->connectDetail().has_value()) << "no switching line from a disconnected tunnel";
    EXPECT_FALSE(model->switchHeld());
    EXPECT_EQ(rig.tunnel.connects.size(), 1u);
  }
}

}  // namespace
}  // namespace appModelPauseTest
}  // namespace wren::test
