// Start-up, activation, the sync loop, the background refresh, the outcome the provider left, the
// hop report and the network path.

#include <gtest/gtest.h>

#include <algorithm>

#include "ModelRig.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/SharedStore.h"
#include "platform/net/NetworkPath.h"

namespace wren::test {
namespace appModelStartTest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;

// A call that was not made gives -1, which sorts before every real position, so a check for 0 or
// more is what proves that a call happened. For a repeated call it is the first one's place.
std::ptrdiff_t indexOf(const std::vector<std::string>& calls, const std::string& name) {
  auto it = std::find(calls.begin(), calls.end(), name);
  return it == calls.end() ? -1 : it - calls.begin();
}

net::NetworkPath pathOf(net::NetworkPath::InterfaceType type, bool withTunnel = false) {
  net::NetworkPath p;
  // The name stays eth0 for wifi as well, so a label such as "wifi" can only have come from the
  // type.
  p.interfaces.push_back({"eth0", 2, type});
  if (withTunnel) p.interfaces.push_back({"tun9", 9, net::NetworkPath::InterfaceType::other});
  return p;
}

TEST(AppModelStart, SignedOutLaunch) {
  ModelRig rig;
  auto model = rig.make();
  rig.run(model->start());
  rig.settle();
  const auto& calls = rig.api.calls;
  EXPECT_EQ(indexOf(calls, "cachedAccount"), 0);
  EXPECT_GE(indexOf(calls, "warmRoad"), 0) << "the road is warmed for the coming sign-in";
  EXPECT_LT(indexOf(calls, "tunnel.load"), indexOf(calls, "status"));
  EXPECT_GE(indexOf(calls, "locations"), 0);
  // The line above proved that locations sits at 0 or later, so a whoami that was not made, at -1,
  // would fail here.
  EXPECT_GT(indexOf(calls, "whoami"), indexOf(calls, "locations"));
  EXPECT_EQ(rig.api.count("registerDevice"), 0u);
}

TEST(AppModelStart, SignedInLaunchSkipsTheWarmUpAndWhoAmIWhileConnecting) {
  ModelRig rig;
  rig.api.cached = Account{"1", {}, 5, false, false};
  // Set before start(), which has to find the tunnel already on its way up for whoami to be left
  // out.
  rig.tunnel.setState(TunnelState::of(K::connecting));
  auto model = rig.make();
  // Starts as true, so that the false below is the work of the signed-in launch and not a default.
  model->setShowWelcome(true);
  rig.run(model->start());
  rig.settle();
  EXPECT_TRUE(model->isSignedIn());
  EXPECT_FALSE(model->showWelcome());
  EXPECT_EQ(rig.api.count("warmRoad"), 0u);
  EXPECT_EQ(rig.api.count("account"), 1u);
  EXPECT_EQ(rig.api.count("whoami"), 0u);
}

TEST(AppModelStart, ARemovedCutIsHandledOnceWithPlansDroppedAndAForcedSync) {
  ModelRig rig;
  TunnelPlan plan;
  plan.profile.server.id = "a";
  // save() writes the active plan, which configSaved() asks about, and cache() writes the copy
  // kept for server "a". The outcome has to drop both, so each has its own check below.
  SharedStore::save(plan, rig.keychain);
  SharedStore::cache(plan, "a", rig.keychain);
  SharedStore::Outcome cut;
  cut.kind = SharedStore::Outcome::Kind::cutRemoved;
  rig.tunnel.setPendingOutcome(cut);
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  rig.run(model->becameActive());
  rig.settle();
  EXPECT_EQ(rig.tunnel.consumed, 1);
  EXPECT_FALSE(rig.run(model->configSaved()));
  EXPECT_FALSE(SharedStore::cachedPlan("a", rig.keychain));
  EXPECT_EQ(model->methods(), rig.api.methodsValue) << "a forced sync ran: signed in, only it takes the methods";
  rig.run(model->becameActive());
  EXPECT_EQ(rig.tunnel.consumed, 1) << "not handled twice";
  // Ends the sync loop that the activation started, so that it is not left running at the end of
  // the test.
  model->becameInactive();
}

// The loop's period is 20 s. Syncs fall at 0 s, 20 s and 40 s, and the deactivation at 45 s brings
// one more, which makes the four counted at the end.
TEST(AppModelTimers, ActivationRunsOneLoopAndDeactivationStopsIt) {
  ModelRig rig;
  auto model = rig.make();
  rig.run(model->becameActive());
  rig.run(model->becameActive());
  EXPECT_EQ(rig.api.count("status"), 1u) << "the second activation's sync is within 2 s";
  rig.clock.advance(20s);
  rig.settle();
  EXPECT_EQ(rig.api.count("status"), 2u) << "one loop, not two";
  rig.clock.advance(20s);
  rig.settle();
  EXPECT_EQ(rig.api.count("status"), 3u);
  // The step has to be longer than the 2 s throttle: cancelled sooner after the sync at 40 s, the
  // loop's last sync would be skipped and the count would stay at 3.
  rig.clock.advance(5s);
  model->becameInactive();
  rig.settle();
  EXPECT_EQ(rig.api.count("status"), 4u) << "cancelled in its sleep, the loop still runs one sync";
  // An hour holds 180 periods of 20 s, so a loop that had survived would show in the count.
  rig.clock.advance(1h);
  rig.settle();
  EXPECT_EQ(rig.api.count("status"), 4u);
  EXPECT_FALSE(AppModelTestAccess::syncLoopRunning(*model));
  EXPECT_FALSE(AppModelTestAccess::backgroundScheduled(*model)) << "signed out: nothing in the background";
}

TEST(AppModelTimers, TheBackgroundRefreshRepeatsEveryTwelveHoursWhileSignedIn) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  model->becameInactive();
  model->becameInactive();
  EXPECT_TRUE(AppModelTestAccess::backgroundScheduled(*model));
  rig.clock.advance(12h);
  rig.settle();
  EXPECT_EQ(rig.api.count("account"), 1u);
  rig.clock.advance(12h);
  rig.settle();
  EXPECT_EQ(rig.api.count("account"), 2u) << "one activity, not two";
  model->setAccount(std::nullopt);
  rig.clock.advance(12h);
  rig.settle();
  // A sync fetches the status signed in and signed out alike, so a count still at 2, from the two
  // earlier refreshes, shows that this time no sync ran.
  EXPECT_EQ(rig.api.count("status"), 2u) << "signed out it only reports that it finished";
}

TEST(AppModelTimers, ADestroyedModelEndsItsTasksAndDoesNothingMore) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  rig.run(model->becameActive());
  model->becameInactive();  // schedules the background refresh
  // Active again, so that the loop is waiting too when the model goes, not just the refresh.
  rig.run(model->becameActive());
  std::weak_ptr<AppModel> weak = model;
  auto calls = rig.api.calls.size();
  model.reset();
  // The rig holds a reference of its own, so the model is destroyed only once both are reset.
  rig.model.reset();
  EXPECT_TRUE(weak.expired()) << "no task holds the model while it waits";
  rig.clock.advance(24h);
  rig.settle();
  EXPECT_EQ(rig.api.calls.size(), calls);
  EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

TEST(AppModelTimers, ADestroyedModelStopsTheNetworkChangeReprobe) {
  ModelRig rig;
  auto model = rig.make();
  model->networkPathChanged(pathOf(net::NetworkPath::InterfaceType::wifi));
  rig.settle();
  model->setLatency({{"a", 20}});
  model->networkPathChanged(pathOf(net::NetworkPath::InterfaceType::wiredEthernet));
  rig.settle();
  EXPECT_EQ(rig.clock.pendingTimers(), 1u);
  model.reset();
  rig.model.reset();
  // The clock is not advanced here, so the timer can only have gone by being cancelled, not by
  // falling due.
  rig.settle();
  EXPECT_EQ(rig.clock.pendingTimers(), 0u);
}

TEST(AppModelPath, TheFirstUpdateOnlyStoresAndAChangeMarksMeasuredServersStale) {
  ModelRig rig;
  auto model = rig.make();
  model->setLatency({{"a", 20}, {"b", 30}, {"c", 40}});
  // Latencies are already there, yet the first path marks none of them stale: with no earlier
  // label there is no change to react to.
  model->networkPathChanged(pathOf(net::NetworkPath::InterfaceType::wifi, true));
  rig.settle();
  EXPECT_EQ(model->networkLabel(), "wifi");
  EXPECT_TRUE(AppModelTestAccess::otherVpnOn(*model));
  EXPECT_TRUE(model->latencyStale().empty());
  EXPECT_EQ(rig.clock.pendingTimers(), 0u);
  model->networkPathChanged(pathOf(net::NetworkPath::InterfaceType::wifi));
  rig.settle();
  EXPECT_FALSE(AppModelTestAccess::otherVpnOn(*model)) << "the same label changes only the flag";
  EXPECT_TRUE(model->latencyStale().empty());
  // From "wifi" to "net" the label itself changes, and that is what marks the servers and starts
  // the one timer.
  model->networkPathChanged(pathOf(net::NetworkPath::InterfaceType::wiredEthernet));
  rig.settle();
  EXPECT_EQ(model->networkLabel(), "net");
  EXPECT_EQ(model->latencyStale(), (AppModel::IdSet{"a", "b", "c"}));
  EXPECT_EQ(model->latency().size(), 3u) << "the times stay";
  ASSERT_TRUE(rig.clock.nextDeadline());
  EXPECT_EQ(*rig.clock.nextDeadline() - rig.clock.monoNow(), 3s) << "the re-probe comes 3 s later";
}

TEST(AppModelHop, EachHopRecordIsReportedOnceAndADirectOneIsRemembered) {
  ModelRig rig;
  auto model = rig.make();
  SharedStore::LastHop direct{TunnelPlan::Hop{"198.51.100.4", 51820, false}, "wifi", ReferenceDate{800000000.0},
                              std::string("lt1")};
  SharedStore::save(direct, rig.keychain);
  rig.run(model->becameActive());
  ASSERT_EQ(rig.api.hints.size(), 1u);
  EXPECT_EQ(rig.api.hints[0].port, 51820);
  EXPECT_EQ(rig.api.hints[0].node, "lt1");
  EXPECT_FALSE(rig.api.hints[0].relay);
  EXPECT_EQ(PortMemory::port("wifi", "198.51.100.4", rig.keychain, rig.clock.wallNow()), 51820);
  // Past the 2 s throttle, so that an activation coming too soon cannot be the reason why nothing
  // is sent.
  rig.clock.advance(3s);
  rig.run(model->becameActive());
  EXPECT_EQ(rig.api.hints.size(), 1u) << "the same record is not sent again";
  SharedStore::LastHop relay{TunnelPlan::Hop{"2001:db8::1", 2095, true}, "net", ReferenceDate{800000100.0},
                             std::nullopt};
  SharedStore::save(relay, rig.keychain);
  rig.clock.advance(3s);
  rig.run(model->becameActive());
  ASSERT_EQ(rig.api.hints.size(), 2u);
  // A relay hop is reported as one text in place of a port, with the IPv6 host in brackets so that
  // its colons stay apart from the port's.
  EXPECT_EQ(rig.api.hints[1].relay, "[2001:db8::1]:2095");
  EXPECT_FALSE(rig.api.hints[1].port);
  // Only a direct hop teaches the port memory, which is kept by network label and host; a relay's
  // port is left out.
  EXPECT_FALSE(PortMemory::port("net", "2001:db8::1", rig.keychain, rig.clock.wallNow()));
  model->becameInactive();
}

}  // namespace
}  // namespace appModelStartTest
}  // namespace wren::test
