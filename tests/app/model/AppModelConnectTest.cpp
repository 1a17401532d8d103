// The connect road: the plan it picks (cached, raced, woken, waited for, registered), its queue and
// its cancellation, its failures, and the dialling of a plan for the current network.

#include <gtest/gtest.h>

#include "ConnectRig.h"
#include "core/tunnel/PortMemory.h"

namespace wren::test {
namespace appModelConnectTest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;
using Net = net::NetworkPath::InterfaceType;

// The shortest road: a plan 60 s old is dialled as it is. It also pins what a connect leaves
// behind: the active plan in the keychain, the selection and the saved flags.
TEST(AppModelConnect, AFreshCachedPlanConnectsWithoutAnyRequest) {
  ConnectRig rig;
  auto model = rig.up();
  // The arguments are the server, the network the plan was made on (empty when not known) and the
  // plan's age.
  auto cached = rig.plan("b", "", 60s);
  rig.cache(cached);
  auto start = rig.clock.monoNow();
  rig.run(model->connect(std::string("b")));
  // gtest evaluates the message only when the check fails, and then the list has a first element.
  EXPECT_TRUE(rig.requests().empty()) << rig.requests().front();
  EXPECT_LT(rig.seconds(start), 0.01);
  // ASSERT ends the test on a mismatch, which the index into `connects` below relies on.
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  const auto& dialled = rig.tunnel.connects[0];
  EXPECT_EQ(dialled.profile.server.id, "b");
  // If dialling renewed this time, a plan in regular use would never reach the 12-hour limit
  // tested below.
  EXPECT_EQ(dialled.fetchedAt, cached.fetchedAt) << "a dialled plan keeps the age of its registration";
  EXPECT_EQ(dialled.mtu, 1380);
  EXPECT_EQ(SharedStore::loadPlan(rig.keychain), dialled) << "the dialled plan is the active one";
  EXPECT_TRUE(SharedStore::loadSkip(rig.keychain).has_value());
  EXPECT_EQ(model->selectedServerId(), "b");
  EXPECT_FALSE(model->busy());
  EXPECT_FALSE(model->starting());
  // The fallback is the wrong answer on purpose, so a flag that was never written fails the check.
  // The next line does the same with false.
  EXPECT_FALSE(rig.defaults.getBool("user_turned_off").value_or(true));
  EXPECT_TRUE(rig.defaults.getBool("asked_notifications").value_or(false));
}

TEST(AppModelConnect, PlanAgeDecidesBetweenCacheAndRegistration) {
  struct Case {
    Clock::Duration age;
    bool registers;
  };
  // The limit is inclusive: at exactly 12 hours the cached plan is still dialled, and one second
  // more makes the connect register.
  for (auto c : {Case{12h, false}, Case{12h + 1s, true}, Case{1h, false}}) {
    ConnectRig rig;
    auto model = rig.up();
    rig.cache(rig.plan("a", "", c.age));
    rig.run(model->connect(std::string("a")));
    EXPECT_EQ(rig.api.count("registerDevice"), c.registers ? 1u : 0u) << c.age.count();
    ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  }
}

TEST(AppModelConnect, AServerMarkedForAFreshPlanRegistersEvenWithAFreshCache) {
  ConnectRig rig;
  auto model = rig.up();
  rig.cache(rig.plan("a", "", 10s));
  // The mark overrides the cache: at 10 s old the plan would otherwise be dialled without a
  // request.
  AppModelTestAccess::setNeedsFreshPlan(*model, {"a"});
  rig.run(model->connect(std::string("a")));
  EXPECT_EQ(rig.api.registered, std::vector<std::string>{"a"});
  // A successful registration takes the mark away; if it stayed, later connects to this server
  // would keep registering.
  EXPECT_FALSE(AppModelTestAccess::needsFreshPlan(*model).count("a"));
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
}

// A cached plan from another network is usable but may fit badly, so a new registration gets 2.5 s
// to finish first. After that the cached plan is dialled, and the registration goes on in the
// background.
TEST(AppModelConnect, APlanOfAnotherNetworkRacesAFreshRegistration) {
  struct Case {
    Clock::Duration registration;
    bool fresh;
    double atMost;
  };
  // Answers after 1 s and 2.4 s are inside the 2.5 s and win, with 0.02 s of slack on the time.
  // One after 10 s loses, and the connect must not wait for it.
  for (auto c : {Case{1s, true, 1.02}, Case{2400ms, true, 2.42}, Case{10s, false, 2.5}}) {
    ConnectRig rig;
    auto model = rig.up();
    rig.onNetwork(Net::wifi);
    rig.cache(rig.plan("a", "cell", 30min));
    rig.api.behaviour["registerDevice"].delay = c.registration;
    auto start = rig.clock.monoNow();
    rig.run(model->connect(std::string("a")));
    double took = rig.seconds(start);
    EXPECT_LE(took, c.atMost + 1e-9) << c.registration.count();
    ASSERT_EQ(rig.tunnel.connects.size(), 1u);
    const auto& dialled = rig.tunnel.connects[0];
    if (c.fresh) {
      EXPECT_EQ(dialled.network, "wifi");
      EXPECT_TRUE(dialled.profile.server.doorHint == std::nullopt) << "a fresh profile brings its own hints";
    } else {
      // The lower bound shows that the cached plan was held back for the whole race and not
      // dialled at the start.
      EXPECT_GE(took, 2.5 - 0.021);
      // The rig's cached plans carry a door hint, as the next test sees. Its absence here means
      // that hints from the other network were removed before dialling.
      EXPECT_FALSE(dialled.profile.server.doorHint.has_value());
      EXPECT_FALSE(dialled.profile.server.portFirst.has_value());
      // The late registration still lands in the cache for the next connect.
      rig.quiet();
      EXPECT_EQ(rig.cached("a")->network, "wifi");
    }
  }
}

TEST(AppModelConnect, NoRaceWithoutANetworkOnEitherSide) {
  // A race needs two known networks that differ. One round has a plan from "cell" and a model that
  // knows no network yet, the other a model on wifi and a plan without a network.
  for (bool modelKnows : {false, true}) {
    ConnectRig rig;
    auto model = rig.up();
    if (modelKnows) rig.onNetwork(Net::wifi);
    rig.cache(rig.plan("a", modelKnows ? "" : "cell", 30min));
    rig.run(model->connect(std::string("a")));
    EXPECT_EQ(rig.api.count("registerDevice"), 0u);
    ASSERT_EQ(rig.tunnel.connects.size(), 1u);
    // Nothing shows that the hints belong to another network, so they are dialled as cached.
    EXPECT_TRUE(rig.tunnel.connects[0].profile.server.doorHint.has_value());
  }
}

TEST(AppModelConnect, AStaleLeaseWithAWakeAnswerDialsTheCachedPlanAtOnce) {
  ConnectRig rig;
  auto model = rig.up();
  rig.onNetwork(Net::wifi);
  // The argument is the lease's age, and 1700 s counts as stale.
  rig.lease(1700s);
  // The plan is from "cell" while the model is on wifi, which alone would start a race; the
  // answered wake has to prevent that as well.
  auto p = rig.plan("a", "cell", 10min);
  // The ticket goes onto the plan before it is cached, so that the cached plan is the one that can
  // be woken.
  rig.wakeTicket(p);
  rig.cache(p);
  rig.cache(rig.plan("b", "", 10min));
  rig.wakeAnswer = true;
  auto start = rig.clock.monoNow();
  rig.run(model->connect(std::string("a")));
  EXPECT_EQ(rig.wakes, 1);
  EXPECT_TRUE(rig.requests().empty()) << "no race, no lease wait, no registration";
  EXPECT_LT(rig.seconds(start), 0.35);
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  // An answered wake shows that the lease still holds, so the plans of other locations stay. The
  // next test has them dropped.
  EXPECT_TRUE(rig.cached("b").has_value());
}

// The slow road in full: the wake gets no answer, the renewal already running is waited for up to
// its limit, and then the connect registers and gives up the plans tied to the old lease.
TEST(AppModelConnect, AStaleLeaseWaitsAtMostSixSecondsThenRegistersAnew) {
  ConnectRig rig;
  auto model = rig.up();
  // A warm-up renews the lease while it is half used; the renewal hangs.
  rig.lease(1550s);
  // The delay of 200 s outlasts the 80 s advance and the connect after it, so the renewal gives no
  // answer while the connect waits.
  rig.api.behaviour["renewLease"].delay = 200s;
  rig.run(model->warmLeaseIfDue());
  rig.settle();  // the warm-up reads the key pair on the blocking pool
  EXPECT_EQ(rig.api.count("renewLease"), 1u);
  // The lease goes stale while the renewal runs.
  rig.clock.advance(80s);
  // The lease is now 1550 + 80 = 1630 s old, which is past the stale limit.
  rig.settle();
  // The plan has no network, so no race mixes into the time measured below.
  auto p = rig.plan("a", "", 10min);
  rig.wakeTicket(p);
  rig.cache(p);
  rig.cache(rig.plan("b", "", 10min));
  auto start = rig.clock.monoNow();
  rig.run(model->connect(std::string("a")));
  double took = rig.seconds(start);
  EXPECT_EQ(rig.wakes, 1) << "the wake was tried and nobody answered";
  // The total is about 0.3 s for the unanswered wake plus the 6 s wait for the renewal.
  EXPECT_GE(took, 6.3 - 1e-9);
  EXPECT_LE(took, 6.3 + 0.01);
  EXPECT_EQ(rig.api.registered, std::vector<std::string>{"a"});
  EXPECT_FALSE(rig.cached("b").has_value()) << "the other plans hang on the same lease";
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
}

// There is one place in the queue and the latest request takes it: c replaces b while a is still
// being prepared. Queueing does not cancel a, so a is dialled first and c after it.
TEST(AppModelConnect, ConnectsWhileOnePreparesGiveExactlyOneMoreWithTheLatestLocation) {
  ConnectRig rig;
  auto model = rig.up();
  rig.api.behaviour["registerDevice"].delay = 2s;
  // begin() starts the call without waiting for its end and returns a flag that turns true once it
  // has finished.
  auto first = rig.begin(model->connect(std::string("a")));
  EXPECT_TRUE(AppModelTestAccess::connecting(*model));
  auto second = rig.begin(model->connect(std::string("b")));
  auto third = rig.begin(model->connect(std::string("c")));
  EXPECT_TRUE(*second && *third) << "a queued connect returns at once";
  ASSERT_TRUE(AppModelTestAccess::queued(*model).has_value());
  EXPECT_EQ(AppModelTestAccess::queued(*model)->serverId, "c");
  rig.quiet();
  EXPECT_TRUE(*first);
  ASSERT_EQ(rig.tunnel.connects.size(), 2u);
  EXPECT_EQ(rig.tunnel.connects[0].profile.server.id, "a");
  EXPECT_EQ(rig.tunnel.connects[1].profile.server.id, "c");
  // The replaced location b is not even registered.
  EXPECT_EQ(rig.api.registered, (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(AppModelTestAccess::connecting(*model));
  EXPECT_EQ(model->selectedServerId(), "c");
}

TEST(AppModelConnect, ACancelDuringPreparationCallsNoController) {
  ConnectRig rig;
  auto model = rig.up();
  rig.api.behaviour["registerDevice"].delay = 2s;
  auto first = rig.begin(model->connect(std::string("a")));
  // The preparation already shows as connecting, although the tunnel has not been given anything
  // yet.
  EXPECT_EQ(model->shownState().kind, K::connecting);
  rig.run(model->disconnect());
  EXPECT_FALSE(model->starting());
  rig.quiet();
  // The cancelled call still runs to its end; the registration answer that arrives after the
  // cancel is not dialled.
  EXPECT_TRUE(*first);
  EXPECT_TRUE(rig.tunnel.connects.empty());
  EXPECT_EQ(rig.tunnel.disconnects, 0) << "an idle tunnel is not asked to stop";
  EXPECT_FALSE(AppModelTestAccess::connecting(*model));
  EXPECT_FALSE(model->starting());
  EXPECT_FALSE(model->busy());
  EXPECT_TRUE(rig.defaults.getBool("user_turned_off").value_or(false));
}

// The location decides what a connect after a cancel does. Without one it takes up the preparation
// still running; with another one it waits in the queue until the cancelled preparation has ended.
TEST(AppModelConnect, ACancelThenAPlainConnectGoesOnThenAnotherLocationWaits) {
  {
    ConnectRig rig;
    auto model = rig.up();
    rig.api.behaviour["registerDevice"].delay = 2s;
    rig.begin(model->connect(std::string("a")));
    rig.run(model->disconnect());
    // The registration for a is still under way, so this lifts the cancel and leads to a single
    // dial, not a second one.
    rig.run(model->connect(std::nullopt));
    EXPECT_TRUE(model->starting());
    rig.quiet();
    ASSERT_EQ(rig.tunnel.connects.size(), 1u);
    EXPECT_TRUE(rig.defaults.getBool("user_turned_off").value_or(false)) << "set by the cancel, as it stands";
  }
  {
    ConnectRig rig;
    auto model = rig.up();
    rig.api.behaviour["registerDevice"].delay = 2s;
    rig.begin(model->connect(std::string("a")));
    rig.run(model->disconnect());
    rig.begin(model->connect(std::string("b")));
    rig.quiet();
    // One dial, to b: the cancel still holds for a, whose registration finishes first.
    ASSERT_EQ(rig.tunnel.connects.size(), 1u);
    EXPECT_EQ(rig.tunnel.connects[0].profile.server.id, "b");
  }
}

// Unlike a cancel during preparation, the controller already holds the plan here. Its state still
// reads disconnected, so that state alone must not decide whether it is told to stop.
TEST(AppModelConnect, AnOffDuringTheHandOverStopsTheTunnel) {
  ConnectRig rig;
  auto model = rig.up();
  rig.cache(rig.plan("a", "", 1s));
  // The controller keeps reporting "disconnected" for 5 s after it took the plan, then connects.
  rig.tunnel.connectDelay = 5s;
  rig.tunnel.statesOnConnect = {TunnelState::of(K::connected)};
  rig.tunnel.disconnectStops = true;
  auto connecting = rig.begin(model->connect(std::string("a")));
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  // Two seconds in is inside the 5 s window, after the hand-over and before the controller reports
  // a connection.
  rig.clock.advance(2s);
  rig.settle();
  rig.run(model->disconnect());
  EXPECT_EQ(rig.tunnel.disconnects, 1) << "the controller holding the plan is told at once";
  rig.quiet();
  EXPECT_TRUE(*connecting);
  EXPECT_EQ(rig.tunnel.disconnects, 1) << "the off wins over the hand-over";
  EXPECT_EQ(rig.tunnel.state().kind, K::disconnected);
  EXPECT_TRUE(rig.defaults.getBool("user_turned_off").value_or(false));
  EXPECT_FALSE(model->busy());
}

TEST(AppModelConnect, GuardsStopBeforeAnythingStarts) {
  {
    ConnectRig rig;
    // This model comes from make() and not up(), so the connect is kept as a pending action and
    // selects no server.
    auto model = rig.make();
    rig.run(model->connect(std::string("b")));
    ASSERT_TRUE(model->pendingAction().has_value());
    EXPECT_EQ(*model->pendingAction(), AppModel::PendingAction::connect(std::string("b")));
    EXPECT_FALSE(model->selectedServerId().has_value());
    EXPECT_FALSE(model->starting());
  }
  {
    ConnectRig rig;
    rig.defaults.set("disclosure_accepted", false);
    auto model = rig.up();
    rig.run(model->connect(std::string("b")));
    EXPECT_TRUE(model->showDisclosure());
    EXPECT_FALSE(model->selectedServerId().has_value());
    // With a plan in the cache, the connect resumed by the acceptance needs no registration.
    rig.cache(rig.plan("b", "", 1s));
    // No second connect call follows: accepting takes up the request for b that the disclosure
    // held back.
    model->acceptDisclosure();
    rig.quiet();
    ASSERT_EQ(rig.tunnel.connects.size(), 1u);
    EXPECT_EQ(rig.tunnel.connects[0].profile.server.id, "b");
  }
  {
    ConnectRig rig;
    auto model = rig.up();
    model->setFleet({ConnectRig::server("a", "maintenance")});
    rig.run(model->connect(std::string("a")));
    ASSERT_TRUE(model->notice().has_value());
    EXPECT_EQ(*model->notice(), AppModel::Notice::locationDown("Lithuania", "Under maintenance"));
    EXPECT_EQ(model->selectedServerId(), "a") << "an offline server is still selected";
    // An empty fleet leaves no server to take, which has a notice of its own, separate from a
    // location that is down.
    model->setFleet({});
    rig.run(model->connect(std::nullopt));
    EXPECT_EQ(*model->notice(), AppModel::Notice::error("No location yet", "Pick a location to connect."));
    EXPECT_TRUE(rig.tunnel.connects.empty());
  }
}

// How a refused registration ends: dialled plan (none: the notice), by status and set-aside plan.
TEST(AppModelConnect, RegistrationFailuresTable) {
  struct Case {
    const char* name;
    std::vector<std::optional<ApiError>> errors;
    bool oldPlan;  // a plan older than 12 hours sits in the cache
    std::size_t registrations;
    bool dials;
    std::optional<std::string> notice;
  };
  const ApiError offline = ApiError::network("The service could not be reached.");
  const ApiError busy(503, "overloaded", "Try again later.");
  const ApiError bad(400, "bad_request", "Bad request.");
  // A network error is tried once more only when an old plan exists, which gives 2 registrations
  // against 1. A 503 is not retried but may fall back to the old plan. A 400 is a refusal of the
  // request itself, so it ends in the notice even with an old plan at hand.
  std::vector<Case> cases = {
      {"network twice, old plan: the old plan", {offline, offline}, true, 2, true, std::nullopt},
      {"network once, old plan: the retry", {offline}, true, 2, true, std::nullopt},
      {"network, no plan: notice", {offline}, false, 1, false, "The service could not be reached."},
      {"503 with old plan: the old plan", {busy}, true, 1, true, std::nullopt},
      {"503 without plan: notice", {busy}, false, 1, false, "Try again later."},
      {"400 with old plan: notice", {bad}, true, 1, false, "Bad request."},
  };
  for (const auto& c : cases) {
    ConnectRig rig;
    auto model = rig.up();
    // At 13 hours the plan is past the 12-hour limit, so registration comes first and the plan
    // serves only as the fallback.
    if (c.oldPlan) rig.cache(rig.plan("a", "", 13h));
    // Each registration uses up one error and succeeds once none is left, which is how the second
    // row gets its working retry.
    rig.api.registerErrors.assign(c.errors.begin(), c.errors.end());
    rig.run(model->connect(std::string("a")));
    EXPECT_EQ(rig.api.registered.size(), c.registrations) << c.name;
    EXPECT_EQ(rig.tunnel.connects.size(), c.dials ? 1u : 0u) << c.name;
    if (c.notice) {
      ASSERT_TRUE(model->notice().has_value()) << c.name;
      EXPECT_EQ(*model->notice(), AppModel::Notice::error("Couldn’t connect", *c.notice)) << c.name;
    } else {
      EXPECT_FALSE(model->notice().has_value()) << c.name;
    }
    EXPECT_FALSE(model->busy()) << c.name;
    EXPECT_FALSE(AppModelTestAccess::connecting(*model)) << c.name;
  }
}

TEST(AppModelConnect, AFailedConnectStillRunsTheQueuedOne) {
  ConnectRig rig;
  auto model = rig.up();
  // The single error meets the registration for a; the one for b then succeeds.
  rig.api.registerErrors = {ApiError(400, "bad_request", "Bad request.")};
  // The delay keeps a in preparation long enough for b to be queued behind it.
  rig.api.behaviour["registerDevice"].delay = 1s;
  rig.begin(model->connect(std::string("a")));
  rig.begin(model->connect(std::string("b")));
  rig.quiet();
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  EXPECT_EQ(rig.tunnel.connects[0].profile.server.id, "b");
}

// A cached plan that does not connect soon may be out of date, so a registration starts while the
// tunnel is still trying. A tunnel that connected in time needs none.
TEST(AppModelConnect, AnOlderPlanFetchesAFresherOneWhileStillConnecting) {
  for (bool stillConnecting : {true, false}) {
    ConnectRig rig;
    auto model = rig.up();
    rig.cache(rig.plan("a", "", 10s));
    rig.tunnel.statesOnConnect = {TunnelState::of(stillConnecting ? K::connecting : K::connected)};
    // Once connected the other locations are renewed in one batch, which answers for all.
    for (std::string id : {"a", "b", "c"}) rig.api.batchValue[id] = FakeModelApi::profileFor(id);
    rig.run(model->connect(std::string("a")));
    // At the dial itself there is no registration yet; it comes only after the 4 s below have
    // passed.
    EXPECT_EQ(rig.api.count("registerDevice"), 0u);
    rig.clock.advance(4s);
    rig.settle();
    EXPECT_EQ(rig.api.count("registerDevice"), stillConnecting ? 1u : 0u);
  }
  ConnectRig rig;
  auto model = rig.up();
  rig.cache(rig.plan("a", "", 4s));
  rig.tunnel.statesOnConnect = {TunnelState::of(K::connecting)};
  rig.run(model->connect(std::string("a")));
  // This is longer than the 4 s that were enough above, so a count of zero means no watch and not
  // a late one.
  rig.clock.advance(5s);
  rig.settle();
  EXPECT_EQ(rig.api.count("registerDevice"), 0u) << "a plan exactly 4 s old starts no watch";
}

// dialPlan adapts a plan at the moment of dialling: the current network picks which remembered
// port goes first, and the model supplies the packet size. The plan's age is left alone.
TEST(AppModelConnect, DiallingUsesThisNetworksMemoriesAndTheCurrentPacketSize) {
  ConnectRig rig;
  auto model = rig.up();
  auto p = rig.plan("a", "cell", 1h);
  // The port is remembered for this host on wifi only, so it must come first on wifi and on no
  // other network tried here.
  PortMemory::remember(8443, "wifi", "a.example.test", rig.keychain, rig.clock.wallNow());
  // Before the first path update the plan's own network is used.
  auto before = AppModelTestAccess::dialPlan(*model, p);
  EXPECT_EQ(before.network, "cell");
  EXPECT_NE(before.hops.front().port, 8443);
  rig.onNetwork(Net::wifi);
  // This differs from the 1380 seen in the first test, so the check below shows that the model's
  // present value is used.
  model->setPacketSize(1300);
  auto after = AppModelTestAccess::dialPlan(*model, p);
  EXPECT_EQ(after.network, "wifi");
  ASSERT_FALSE(after.hops.empty());
  EXPECT_EQ(after.hops.front().port, 8443);
  EXPECT_EQ(after.mtu, 1300);
  EXPECT_EQ(after.fetchedAt, p.fetchedAt);
  rig.onNetwork(Net::cellular);
  EXPECT_NE(AppModelTestAccess::dialPlan(*model, p).hops.front().port, 8443) << "a wifi port is not used on cell";
}

}  // namespace
}  // namespace appModelConnectTest
}  // namespace wren::test
