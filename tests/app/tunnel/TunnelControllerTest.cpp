// The controller against a fake service in virtual time: the waits of connect and switch, the walk
// watch, stop handling and provider messages.
#include "app/tunnel/TunnelController.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <algorithm>
#include <chrono>
#include <functional>

#include "app/tunnel/SetupGate.h"
#include "app/tunnel/TunnelRules.h"
#include "core/probe/LatencySignal.h"
#include "core/split/SkipList.h"
#include "core/store/Keychain.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/VirtualClock.h"
#include "support/TempDir.h"
#include "app/tunnel/FakeVpnService.h"
#include "app/tunnel/PoolDrive.h"
#include "core/tunnel/PlanFixtures.h"

namespace wren {
namespace tunnelControllerTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Kind = TunnelState::Kind;
using Outcome = SharedStore::Outcome;

// The controller gets this as its provider identifier, and the same string is the error domain it
// accepts: VpnError(kId, 3, …) is judged by its code, while the domain "other" counts as foreign.
const std::string kId = "test.wren.local.tunnel";

// Stands in for the setup screen. `ready` decides whether connect may go on, and the two counters
// record how often the controller asked for a replacement and how often it showed the setup.
class TestGate final : public SetupGate {
 public:
  asio::awaitable<void> replaceIfDue() override {
    // An asio awaitable starts only when awaited, so this counts replacements that really ran; a
    // call whose result was dropped would not show.
    ++replaceAsked;
    co_return;
  }
  bool isReady() const override { return ready; }
  void present() override { ++presented; }
  bool ready = true;
  int replaceAsked = 0;
  int presented = 0;
};

// The file backend in the world's own temporary directory keeps each world's records apart, so an
// outcome stored by one row cannot be read by the next.
Keychain openKeychain(const std::filesystem::path& dir) {
  Keychain::Options o;
  o.service = "test.wren.tunnel";
  o.directory = dir;
  o.backend = Keychain::Backend::file;
  return Keychain::open(o);
}

VpnConfiguration savedConfiguration() {
  VpnConfiguration c;
  c.providerIdentifier = kId;
  // Differs from the plan's "Sim 2", so an assertion on the saved server name can tell a rewritten
  // configuration from the one staged here.
  c.serverAddress = "Old";
  c.enabled = true;
  return c;
}

Outcome outcome(Outcome::Kind kind, std::string message) {
  Outcome o;
  o.kind = kind;
  o.message = std::move(message);
  o.serverId = "srv";
  o.at = ReferenceDate{800000000};
  return o;
}

// One controller over a fake service, a file keychain and a blocking pool, in virtual time.
struct World {
  World() {
    // Records changes only: a notification that repeats the last state adds nothing. Because of
    // this, counting an entry in `states` counts how often the controller entered that state.
    controller.onChange([this] {
      if (states.empty() || !(states.back() == controller.state())) states.push_back(controller.state());
    });
  }
  // Runs the shutdown while every member is still alive. The change callback writes to `states`,
  // which is declared after the controller and so is destroyed before it; work still running at
  // that point would touch a dead vector.
  ~World() { drive.run(controller.shutdown()); }

  // The five minutes are virtual and must exceed the longest wait a test runs through here, the 90
  // s of an unanswered probe.
  void run(asio::awaitable<void> op) { drive.run(std::move(op), std::chrono::minutes(5)); }
  template <class T>
  T get(asio::awaitable<T> op) {
    return drive.run(std::move(op), std::chrono::minutes(5));
  }
  // Starts `op` without waiting for it; `ended` counts those that ended.
  void spawn(asio::awaitable<void> op) {
    // The coroutine does no work until the drive runs the io_context. The completion handler
    // ignores the exception, so an act that fails counts as ended just like one that returns.
    ++started;
    asio::co_spawn(io, std::move(op), [this](std::exception_ptr) { ++ended; });
  }
  Clock::Duration elapsedSince(Clock::MonoTime t) const { return clock.monoNow() - t; }

  // A saved configuration whose tunnel is connected, with the walk watch settled.
  void bringUp() {
    // Everything is staged before load, which reads the configuration and its status. Status 3
    // means connected, and the "0" to "walking" lets the watch end, so settling leaves a plain
    // connected state.
    service.configurations = {savedConfiguration()};
    service.replies["walking"] = "0";
    service.setStatus(3);
    run(controller.load());
    drive.settle();
    ASSERT_TRUE(controller.state().is(Kind::connected));
    // Dropping what the setup caused lets a test count from zero: a later count("start") of 1 or a
    // messages.front() belongs to the test's own act. The ASSERT above leaves only this function,
    // so a caller that must not go on has to check for the fatal failure itself.
    states.clear();
    service.calls.clear();
    service.messages.clear();
  }

  // The order of the members matters. Each is built from those above it, as the keychain is from
  // `dir`, and destruction runs backwards, so the controller goes before the service, keychain,
  // pool and io_context it works with.
  asio::io_context io;
  VirtualClock clock{io};
  BlockingPool pool{2};
  test::PoolDrive drive{io, clock, pool};
  test::TempDir dir;
  Keychain keychain = openKeychain(dir.path());
  test::FakeVpnService service{clock};
  TunnelFlag flag;
  TestGate gate;
  TunnelController controller{io.get_executor(), clock, pool, service, keychain, flag, gate, kId};
  TunnelController::Plan plan{R"({"server":"b","privateKey":"k"})", "Sim 2"};
  std::vector<TunnelState> states;
  int started = 0;
  int ended = 0;
};

// Inheriting the world lets tests use its members directly; gtest builds a new fixture for each
// test, so each ends with the shutdown in the destructor of World.
class TunnelControllerTest : public ::testing::Test, public World {};

TunnelState failed(std::string_view message, bool unreachable) { return TunnelState::failed(std::string(message), unreachable); }
const TunnelState kDisconnected = TunnelState::of(Kind::disconnected);
const TunnelState kConnecting = TunnelState::of(Kind::connecting);
const TunnelState kConnected = TunnelState::of(Kind::connected);
const TunnelState kReasserting = TunnelState::of(Kind::reasserting);

// An outcome JSON as the provider puts it in a last-disconnect error, `age` before now.
std::string outcomeJson(const World& w, std::string_view kind, Clock::Duration age) {
  // The age is taken from the world's virtual wall clock, so the result fits only that world. An
  // age of 5 s is read as fresh and one of 300 s as stale.
  const double at = ReferenceDate::from(w.clock.wallNow() - age).seconds;
  return R"({"kind":")" + std::string(kind) + R"(","message":"Plan spent","serverId":"s","at":)" +
         std::to_string(at) + "}";
}

// The controller's cases in virtual time. Each row starts a fresh controller, stages where the
// tunnel stands (`stage`), starts the act at time 0 without waiting for it, and then reads the state
// at each checkpoint of its timeline (a checkpoint may change the world after its check). At the end
// it counts the service's stops and starts and reads the pending and the stored outcome.
TEST(TunnelControllerCases, Table) {
  using W = World;
  using Kind_ = Outcome::Kind;
  // `at` counts from the start of the act, not from the step before. The state is checked first
  // and `then` runs after it, so a change made in `then` shows at the next checkpoint at the
  // earliest.
  struct Step {
    Clock::Duration at;
    TunnelState state;
    std::function<void(W&)> then = nullptr;
  };
  // The defaults describe a row in which nothing was stopped, started, stored or refused, so a row
  // spells out only what differs. They are still checked: leaving out `starts` claims that there
  // were none.
  struct Case {
    const char* name;
    std::function<void(W&)> stage;
    std::function<void(W&)> act;
    std::vector<Step> timeline;
    int stops = 0;
    int starts = 0;
    std::optional<Kind_> pending = std::nullopt;
    std::optional<Kind_> stored = std::nullopt;
    bool permission = false;
    std::function<void(W&)> check = nullptr;  ///< more to see at the end
  };
  auto up = [](W& w) { w.bringUp(); };
  // Spawned and not run, because a timeline has to look at the state while connect is still
  // waiting.
  auto connect = [](W& w) { w.spawn(w.controller.connect(w.plan, false, false, false)); };
  // A restart hands the provider the new plan; a switch in place sends it in the switch message.
  auto restartedWithPlan = [](W& w) {
    ASSERT_FALSE(w.service.starts.empty());
    EXPECT_EQ(w.service.starts.back().at("plan"), *w.plan.json);
  };
  auto switchedWithPlan = [](W& w) {
    // The front message is the switch itself because bringUp emptied the list; the polls of the
    // walk watch can only follow it.
    ASSERT_FALSE(w.service.messages.empty());
    EXPECT_EQ(w.service.messages.front(), "switch\n" + *w.plan.json);
  };
  // Reasserting from the first "1" to the end of the walk, never connected in between.
  auto walkedWithoutFlicker = [](W& w) {
    // `states` holds no repeats, so a short return to connected during the walk would put a second
    // reasserting entry in the list and fail this count.
    EXPECT_EQ(std::count(w.states.begin(), w.states.end(), kReasserting), 1);
    ASSERT_FALSE(w.states.empty());
    EXPECT_EQ(w.states.back(), kConnected);
  };
  auto cutMessage = [](W& w) {
    // The error's text is only the name of the kind, "cut_removed". The outcome shown to the user
    // must carry the rules' own message in its place.
    ASSERT_TRUE(w.controller.pendingOutcome());
    EXPECT_EQ(w.controller.pendingOutcome()->message, TunnelRules::cutMessage);
  };
  // The tunnel stops with `error` as its last-disconnect error.
  auto dropWith = [](std::function<VpnError(const W&)> error) {
    // The error is built from the world when the act runs, since a user-info outcome needs that
    // world's clock for its age. It is set before the status changes, because the stop is what
    // makes the controller fetch it.
    return [error](W& w) {
      w.service.lastError = error(w);
      w.service.setStatus(1);
    };
  };
  auto storedThenDrop = [](Kind_ kind) {
    // The record is saved before the drop and no last-disconnect error is set, so the stored
    // outcome alone decides the state after the stop.
    return [kind](W& w) {
      SharedStore::save(outcome(kind, "From provider"), w.keychain);
      w.service.setStatus(1);
    };
  };
  const std::string refusal(TunnelRules::permissionMessage);
  const std::vector<Case> cases = {
      // Switch in place.
      {"switch accepted: reasserting for the grace, then connected",
       [](W& w) {
         // The "ok" comes at once, so the hold starts at 0 ms. It still shows at 1.4 s and is over
         // by 1.6 s, although "walking" is answered "0" throughout.
         w.bringUp();
         w.service.replies["switch"] = "ok";
       },
       connect, {{0ms, kReasserting}, {1400ms, kReasserting}, {1600ms, kConnected}}, 0, 0, std::nullopt,
       std::nullopt, false, switchedWithPlan},
      {"switch accepted just inside the message deadline",
       [](W& w) {
         // The grace counts from the reply and not from the request: nothing shows at 3.5 s, the
         // hold is there at 4.1 s, and 1.6 s after the reply, at 5.6 s, it is over. The 4 s stay
         // below the message deadline, which the unanswered switch places between 4.9 s and 5.1 s.
         w.bringUp();
         w.service.replies["switch"] = "ok";
         w.service.replyDelay["switch"] = 4s;
       },
       connect, {{3500ms, kConnected}, {4100ms, kReasserting}, {5600ms, kConnected}}},
      {"switch refused: restart with the plan",
       [](W& w) {
         // A reply other than "ok" is a refusal. The running tunnel keeps its old plan, so the
         // controller stops it once and starts it once with the new one.
         w.bringUp();
         w.service.replies["switch"] = "busy";
       },
       connect, {{0ms, kConnecting}}, 1, 1, std::nullopt, std::nullopt, false, restartedWithPlan},
      {"switch never answered: stopped at the message deadline, a failure that stays",
       [](W& w) {
         // No reply ever comes. The stop at the deadline brings a status change of its own, and
         // the checkpoint at 20 s shows that this does not replace the failure with disconnected.
         w.bringUp();
         w.service.hanging.insert("switch");
       },
       connect,
       {{4900ms, kConnected}, {5100ms, failed(TunnelRules::switchUnanswered, false)},
        {20s, failed(TunnelRules::switchUnanswered, false)}},
       1, 0},
      // The user's turn-off while the connect waits: nothing starts afterwards.
      {"turned off while the old tunnel stops: nothing starts",
       [](W& w) {
         // Two stops are expected: one from the restart after "busy", one from the user's turn-off
         // at 100 ms. The last look at 10 s lies beyond the 3 s and 5 s that connect may wait for
         // a stopping tunnel, so a late start would be counted.
         w.bringUp();
         w.service.replies["switch"] = "busy";
         w.service.statusAfterStop = 5;  // disconnecting until the test says otherwise
       },
       connect,
       {{100ms, TunnelState::of(Kind::disconnecting), [](W& w) { w.controller.disconnect(); }},
        {1s, TunnelState::of(Kind::disconnecting), [](W& w) { w.service.setStatus(1); }},
        {10s, kDisconnected}},
       2, 0},
      {"turned off while the switch is unanswered: no failure, nothing starts",
       [](W& w) {
         // The turn-off at 1 s comes before the message deadline at about 5 s. That deadline still
         // passes before the check at 10 s and must neither report an unanswered switch nor add a
         // second stop.
         w.bringUp();
         w.service.hanging.insert("switch");
       },
       connect, {{1s, kConnected, [](W& w) { w.controller.disconnect(); }}, {10s, kDisconnected}}, 1, 0},
      {"turned off during the switch, then the provider says ok: no hold",
       [](W& w) {
         // The "ok" arrives at 2 s, one second after the turn-off. By then the connect has lost
         // its claim, so the row ends disconnected with the user's single stop.
         w.bringUp();
         w.service.replies["switch"] = "ok";
         w.service.replyDelay["switch"] = 2s;
       },
       connect, {{1s, kConnected, [](W& w) { w.controller.disconnect(); }}, {10s, kDisconnected}}, 1, 0},
      {"connect while reasserting: no switch, a restart",
       [](W& w) {
         w.bringUp();
         // Status 4 is the service's own reasserting. Settling lets the controller see it before
         // connect; the "ok" staged next would let a switch succeed, so the one stop and one start
         // prove that none was tried.
         w.service.setStatus(4);
         w.drive.settle();
         w.service.replies["switch"] = "ok";
       },
       connect, {{0ms, kConnecting}}, 1, 1},
      // The walk watch.
      {"walking answered \"1\" after 1.2 s: reasserting until it stops walking",
       [](W& w) {
         // Each poll takes 1.2 s and the answers are "1", "1", "0". Three replies make 3.6 s, and
         // the pauses between polls bring the end of the walk to between 4.1 s and 4.3 s. Before
         // the first reply the state is plain connected.
         w.service.statusAfterStart = 3;
         w.service.replyDelay["walking"] = 1200ms;
         w.service.walkingQueue = {"1", "1"};
         w.service.replies["walking"] = "0";
       },
       connect, {{1000ms, kConnected}, {1300ms, kReasserting}, {4100ms, kReasserting}, {4300ms, kConnected}}, 0, 1,
       std::nullopt, std::nullopt, false,
       [&](W& w) {
         walkedWithoutFlicker(w);
         EXPECT_EQ(w.service.count("message walking"), 3);
       }},
      {"walking never answered after a start: connected, and polled until it answers",
       [](W& w) {
         // A provider that stays silent must not hold back the connected state. Three or more
         // polls within 12 s show that each one gives up and is followed by another, which is how
         // the later "1" is noticed.
         w.service.statusAfterStart = 3;
         w.service.hanging.insert("walking");
       },
       connect,
       {{12s, kConnected,
         [](W& w) {
           EXPECT_GE(w.service.count("message walking"), 3);
           w.service.hanging.clear();
           w.service.replies["walking"] = "1";
         }},
        {16s, kReasserting}},
       0, 1},
      {"walking never answered after a switch: the hold lasts the grace, seen at the poll's deadline",
       [](W& w) {
         // Nothing is checked between 1.4 s and 5.1 s: the grace runs out early in that gap, but
         // the state is only looked at again once the silent poll has reached its deadline.
         w.bringUp();
         w.service.replies["switch"] = "ok";
         w.service.hanging.insert("walking");
       },
       connect, {{1400ms, kReasserting}, {5100ms, kConnected}}},
      // Failures of the configuration.
      {"refused first save stays failed when the service connection drops",
       [](W& w) { w.service.saveError = VpnError("wren.vpn-configuration", 5, "refused"); }, connect,
       {{1s, failed(refusal, false), [](W& w) { w.service.dropService(); }}, {2s, failed(refusal, false)}}, 0, 0,
       std::nullopt, std::nullopt, true},
      // Stops, judged by the last-disconnect error or the stored outcome.
      {"drop with code 3: failed, unreachable, and the outcome deleted", up,
       dropWith([](const W&) { return VpnError(kId, 3, "Server unreachable."); }),
       {{0ms, failed("Server unreachable.", true)}}},
      {"drop with code 2 naming the cut: disconnected, the cut pending and stored", up,
       dropWith([](const W&) { return VpnError(kId, 2, "cut_removed"); }), {{0ms, kDisconnected}}, 0, 0,
       Kind_::cutRemoved, Kind_::cutRemoved, false, cutMessage},
      {"drop with code 2 naming another cut: disconnected, stored, not pending", up,
       dropWith([](const W&) { return VpnError(kId, 2, "cut_plan"); }), {{0ms, kDisconnected}}, 0, 0, std::nullopt,
       Kind_::cutPlan},
      {"drop with a fresh user-info cut of another kind: disconnected, stored, not pending", up,
       dropWith([](const W& w) { return VpnError(kId, 3, "x", {{"wren_outcome", outcomeJson(w, "cut_spent", 5s)}}); }),
       {{0ms, kDisconnected}}, 0, 0, std::nullopt, Kind_::cutSpent},
      {"drop while connecting, foreign error domain: couldn't connect",
       [](W& w) {
         // Status 2 before load puts the controller in connecting. From there a stop without a
         // usable outcome is a failed attempt, while the same stop from connected would be plain
         // disconnected.
         w.service.configurations = {savedConfiguration()};
         w.service.setStatus(2);
         w.run(w.controller.load());
       },
       dropWith([](const W&) { return VpnError("other", 3, "x"); }), {{0ms, failed(TunnelRules::couldNotConnect, false)}}},
      {"drop while connecting, fresh user info: its message",
       [](W& w) {
         // Staged as connecting because a failed_other outcome shows its message only from there;
         // with a fresh age of 5 s its "Plan spent" is used and not the error's own "x".
         w.service.configurations = {savedConfiguration()};
         w.service.setStatus(2);
         w.run(w.controller.load());
       },
       dropWith([](const W& w) { return VpnError(kId, 3, "x", {{"wren_outcome", outcomeJson(w, "failed_other", 5s)}}); }),
       {{0ms, failed("Plan spent", false)}}},
      {"drop with stale user info: disconnected", up,
       dropWith([](const W& w) { return VpnError(kId, 3, "x", {{"wren_outcome", outcomeJson(w, "failed_other", 300s)}}); }),
       {{0ms, kDisconnected}}},
      {"stored cut_removed: disconnected and pending", up, storedThenDrop(Kind_::cutRemoved), {{0ms, kDisconnected}},
       0, 0, Kind_::cutRemoved, Kind_::cutRemoved},
      {"stored cut_plan: kept in the shared record, not pending", up, storedThenDrop(Kind_::cutPlan),
       {{0ms, kDisconnected}}, 0, 0, std::nullopt, Kind_::cutPlan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    W w;
    c.stage(w);
    // An ASSERT inside bringUp or a lambda returns from that function only. Without this check the
    // row would go on with a tunnel that never came up.
    if (::testing::Test::HasFatalFailure()) return;
    // Stages that call load themselves leave calls behind, and the counts below must cover the act
    // alone.
    w.service.calls.clear();
    const auto t0 = w.clock.monoNow();
    c.act(w);
    for (const auto& step : c.timeline) {
      // Advances by what is left until the checkpoint, so times do not add up: after 1400 ms the
      // step at 1600 ms moves the clock by 200 ms. A step at 0 ms moves no time but runs the work
      // that is ready.
      w.drive.advance(step.at - w.elapsedSince(t0));
      EXPECT_EQ(w.controller.state(), step.state) << "at " << std::chrono::duration<double>(step.at).count()
                                                   << " s: " << static_cast<int>(w.controller.state().kind) << " "
                                                   << w.controller.state().message;
      if (step.then) step.then(w);
    }
    // A connect may outlive the last checkpoint, and its stops and starts are counted below, so it
    // has to end first. Rows whose act is a drop spawn nothing and pass at once with 0 of 0.
    EXPECT_TRUE(w.drive.runUntil([&] { return w.ended == w.started; }, 10s)) << "the act never ended";
    EXPECT_EQ(w.service.count("stop"), c.stops);
    EXPECT_EQ(w.service.count("start"), c.starts);
    EXPECT_EQ(w.controller.pendingOutcome() ? std::optional<Kind_>(w.controller.pendingOutcome()->kind) : std::nullopt,
              c.pending);
    auto stored = SharedStore::loadOutcome(w.keychain);
    EXPECT_EQ(stored ? std::optional<Kind_>(stored->kind) : std::nullopt, c.stored);
    EXPECT_EQ(w.controller.permissionRefused(), c.permission);
    // The flag must follow the state in every row, and isOn is true for connected only: a tunnel
    // that is reasserting leaves the flag down.
    EXPECT_EQ(w.flag.isUp(), w.controller.state().isOn());
    if (w.controller.state().is(Kind::disconnected)) {  // every row that ends so ends with a stop
      EXPECT_FALSE(w.controller.connectedSince());
    }
    if (c.check) c.check(w);
  }
}

TEST_F(TunnelControllerTest, ConnectWritesTheConfigurationAndStartsWithTheSharedRecords) {
  // Connect has to pass this record on: it comes back under "account" in the start options, as the
  // same JSON text.
  keychain.set(std::optional<std::string>(R"({"account":"1234"})"), Keychain::Key::account);
  service.replies["walking"] = "0";
  run(controller.load());
  EXPECT_TRUE(controller.state().is(Kind::disconnected));

  run(controller.connect(plan, true, true, false));
  EXPECT_EQ(gate.replaceAsked, 1);
  ASSERT_EQ(service.saved.size(), 1u);
  const auto& c = service.saved[0];
  EXPECT_EQ(c.providerIdentifier, kId);
  EXPECT_EQ(c.serverAddress, "Sim 2");
  EXPECT_TRUE(c.includeAllNetworks && c.enforceRoutes && c.excludeLocalNetworks && c.enabled);
  EXPECT_TRUE(c.onDemandEnabled && c.onDemandConnectAnyInterface);
  EXPECT_EQ(c.localizedDescription, "Wren VPN");
  ASSERT_EQ(service.starts.size(), 1u);
  // Compares the whole set of options, so an additional key would fail as well as a missing one.
  EXPECT_EQ(service.starts[0], (VpnStartOptions{{"source", "app"}, {"plan", *plan.json}, {"account", R"({"account":"1234"})"}}));
  drive.settle();
  EXPECT_TRUE(controller.state().is(Kind::connecting));
  EXPECT_FALSE(flag.isUp());

  // The start alone leaves the controller connecting with the flag down. Only the service's status
  // 3 raises the flag, and the connected date is taken from the service.
  service.setStatus(3);
  drive.settle();
  EXPECT_TRUE(controller.state().is(Kind::connected));
  EXPECT_EQ(controller.connectedSince(), service.connectedDate);
  EXPECT_TRUE(flag.isUp());
}

TEST_F(TunnelControllerTest, StopAndSettleWaitsAreBounded) {
  // A tunnel that does not stop: 15 checks, 0.2 s apart, then the start anyway.
  bringUp();
  // With no status set for after a stop, the fake keeps reporting the tunnel as connected. The
  // refused switch forces the restart path, and its 15 checks of 0.2 s make exactly 3 s.
  service.statusAfterStop.reset();
  service.replies["switch"] = "no";
  auto t0 = clock.monoNow();
  run(controller.connect(plan, false, false, false));
  EXPECT_EQ(elapsedSince(t0), 3s);
  EXPECT_EQ(service.count("start"), 1);

  // Still disconnecting: 25 pauses of 0.2 s before the start.
  controller.disconnect();
  // Disconnect finishes its work in the background, so it has to settle before the status is
  // forced to 5. The wait that follows is 25 times 0.2 s, exactly 5 s, and the second start comes
  // although the tunnel never left disconnecting.
  drive.settle();
  service.setStatus(5);
  drive.settle();
  ASSERT_TRUE(controller.state().is(Kind::disconnecting));
  t0 = clock.monoNow();
  run(controller.connect(plan, false, false, false));
  EXPECT_EQ(elapsedSince(t0), 5s);
  EXPECT_EQ(service.count("start"), 2);
}

TEST_F(TunnelControllerTest, UnreadySetupShowsTheSetupAndLeavesTheRunningTunnelAsItIs) {
  bringUp();
  SharedStore::save(outcome(Outcome::Kind::failedOther, "kept"), keychain);
  // With the gate closed, connect shows the setup and returns before it saves, starts or drops the
  // stored outcome. The tunnel already running keeps its state and the flag.
  gate.ready = false;
  run(controller.connect(plan, false, false, false));
  EXPECT_EQ(gate.presented, 1);
  EXPECT_TRUE(controller.state().is(Kind::connected));  // not forced to "disconnected"
  EXPECT_TRUE(flag.isUp());
  EXPECT_TRUE(SharedStore::loadOutcome(keychain));
  EXPECT_EQ(service.count("start"), 0);
  EXPECT_EQ(service.count("save"), 0);
}

TEST_F(TunnelControllerTest, RefusedSaveOrStartFails) {
  // Code 5 means a refused permission, whether the save or the start reports it, and gives the
  // fixed permission text. Any other code, here 9, passes the error's own message on.
  struct Case {
    bool atSave;
    int code;
    std::string expected;
    bool permission;
  };
  const Case cases[] = {
      {true, 5, std::string(TunnelRules::permissionMessage), true},
      {false, 5, std::string(TunnelRules::permissionMessage), true},
      {false, 9, "The provider could not start.", false},
  };
  for (const auto& c : cases) {
    VpnError e("wren.vpn-configuration", c.code, "The provider could not start.");
    // All rows share one controller. The save comes before the start, so a save error left from
    // the first row would hide the start errors, and the last row also shows that
    // permissionRefused goes back to false.
    service.saveError.reset();
    service.startError.reset();
    (c.atSave ? service.saveError : service.startError) = e;
    run(controller.connect(plan, false, false, false));
    EXPECT_EQ(controller.state(), TunnelState::failed(c.expected, false)) << controller.state().message;
    EXPECT_EQ(controller.permissionRefused(), c.permission);
  }
}

TEST_F(TunnelControllerTest, DisconnectTurnsOnDemandOffAndStops) {
  controller.disconnect();  // nothing saved yet
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
  EXPECT_TRUE(service.calls.empty());

  bringUp();
  // The change is made in the service behind the controller's back, so load has to run again
  // before disconnect can find on demand switched on and save it as off.
  service.configurations[0].onDemandEnabled = true;
  run(controller.load());
  controller.disconnect();
  // Checked before the drive runs: disconnect sets the state itself, at once, while the save and
  // the stop follow when the work settles.
  EXPECT_TRUE(controller.state().is(Kind::disconnecting));
  drive.settle();
  ASSERT_FALSE(service.saved.empty());
  EXPECT_FALSE(service.saved.back().onDemandEnabled);
  EXPECT_EQ(service.count("stop"), 1);
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
  EXPECT_EQ(service.count("lastError"), 0);  // a stop the user asked for fetches no error
  EXPECT_FALSE(flag.isUp());
}

TEST_F(TunnelControllerTest, ConnectDuringTheErrorFetchKeepsItsStateAndTheOutcomeIsStored) {
  bringUp();
  service.lastError = VpnError(kId, 3, "Server unreachable.");
  // The fetch ends 2 s after the drop, and the connect begins within that time. The late result is
  // still stored as failedUnreachable, but it must not turn the new attempt's connecting into
  // failed; advancing by 3 s passes the end of the fetch.
  service.lastErrorDelay = 2s;
  service.setStatus(1);
  drive.settle();
  EXPECT_TRUE(controller.state().is(Kind::connected));  // while the error is fetched
  run(controller.connect(plan, false, false, false));
  drive.advance(3s);
  EXPECT_TRUE(controller.state().is(Kind::connecting));
  auto stored = SharedStore::loadOutcome(keychain);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->kind, Outcome::Kind::failedUnreachable);
}

TEST_F(TunnelControllerTest, StatusAboveTheKnownValuesAndNoConfigurationAreDisconnected) {
  run(controller.load());
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
  EXPECT_FALSE(flag.isUp());
  bringUp();
  // A number beyond the known statuses must bring the flag down too, so that an unknown status is
  // never taken for a running tunnel.
  service.setStatus(7);
  drive.settle();
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
  EXPECT_FALSE(flag.isUp());
}

TEST_F(TunnelControllerTest, LoadPublishesAStoredCutOnlyAndKeepsItWhenTheServiceFails) {
  // Load does not pass the service's error on, and the stored outcome is read even so: a cut must
  // reach the user when the service cannot be asked.
  service.loadError = VpnError(VpnError::clientDomain, 101, "no service");
  SharedStore::save(outcome(Outcome::Kind::cutRemoved, "off"), keychain);
  run(controller.load());
  ASSERT_TRUE(controller.pendingOutcome());
  EXPECT_EQ(controller.pendingOutcome()->kind, Outcome::Kind::cutRemoved);
  // The pending outcome is gone at once, but the stored one is deleted later on the pool. Reading
  // the keychain before settling could still find it.
  controller.consumeOutcome();
  EXPECT_FALSE(controller.pendingOutcome());
  drive.settle();  // the stored one is deleted on the pool
  EXPECT_FALSE(SharedStore::loadOutcome(keychain));

  // A stored failure is neither published by load nor deleted, so it stays available in the shared
  // record.
  SharedStore::save(outcome(Outcome::Kind::failedOther, "x"), keychain);
  run(controller.load());
  EXPECT_FALSE(controller.pendingOutcome());
  EXPECT_TRUE(SharedStore::loadOutcome(keychain));
}

TEST_F(TunnelControllerTest, ConfigurationInstallUpdateAndRemoval) {
  // There is no plan at this point, so the configuration carries the product's name as its server,
  // and on demand stays off until a connect.
  run(controller.installConfiguration(true, true));
  ASSERT_EQ(service.saved.size(), 1u);
  EXPECT_EQ(service.saved[0].serverAddress, "Wren VPN");
  EXPECT_FALSE(service.saved[0].onDemandEnabled);
  EXPECT_FALSE(service.saved[0].excludeLocalNetworks);

  service.saveError = VpnError("wren.vpn-configuration", 5, "permission");
  // The same save error ends differently in the two calls: installing throws it to the caller,
  // while updating the rules drops it. The update repeated after the reset shows that a dropped
  // one can simply be asked for again.
  EXPECT_THROW(run(controller.installConfiguration(false, false)), VpnError);
  run(controller.updateRules(true, false, false, "Sim 9"));  // dropped
  service.saveError.reset();
  run(controller.updateRules(true, false, false, "Sim 9"));
  EXPECT_EQ(service.saved.back().serverAddress, "Sim 9");
  EXPECT_TRUE(service.saved.back().enabled);

  run(controller.removeConfiguration());
  EXPECT_EQ(service.count("remove"), 1);
  EXPECT_TRUE(service.configurations.empty());
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
}

TEST_F(TunnelControllerTest, ProviderMessagesAndTheirReadings) {
  // Without a configuration nothing is sent.
  EXPECT_EQ(get(controller.fetchPhase()), std::nullopt);
  EXPECT_EQ(get(controller.fetchCounters()), std::nullopt);
  EXPECT_EQ(get(controller.probeOutside(std::string("probe\n{}"))), std::nullopt);
  // The result is an optional in an optional. Outer empty means that no reading was made; outer
  // set and inner empty means a finished probe without a latency. Without a request the answer is
  // the second kind, even with no configuration.
  EXPECT_EQ(get(controller.probeOutside(std::nullopt)), std::optional<std::optional<std::int64_t>>(std::in_place));
  EXPECT_TRUE(service.messages.empty());

  bringUp();
  service.replies["phase"] = "";
  EXPECT_EQ(get(controller.fetchPhase()), std::nullopt);
  service.replies["phase"] = "Trying relay";
  EXPECT_EQ(get(controller.fetchPhase()), "Trying relay");
  // The counters are built as received, then sent. The unreadable "x" is replaced by the later 12,
  // the blank line is skipped, and a reply naming neither counter gives zeros, not an empty
  // result.
  service.replies["runtime"] = "tx_bytes=7\nrx_bytes=x\n\nrx_bytes=12";
  EXPECT_EQ(get(controller.fetchCounters()), (TunnelController::Counters{12, 7}));
  service.replies["runtime"] = "uptime=3";
  EXPECT_EQ(get(controller.fetchCounters()), (TunnelController::Counters{0, 0}));

  service.replies["probe"] = R"({"ms":42})";
  EXPECT_EQ(get(controller.probeOutside(std::string("probe\n[]"))), std::optional<std::int64_t>(42));
  service.replies["probe"] = "{}";
  EXPECT_EQ(get(controller.probeOutside(std::string("probe\n[]"))), std::optional<std::optional<std::int64_t>>(std::in_place));
  service.replies["probe"] = "not json";
  EXPECT_EQ(get(controller.probeOutside(std::string("probe\n[]"))), std::nullopt);
  service.hanging.insert("probe");
  // A probe has its own deadline of exactly 90 s, far above that of a switch, and running into it
  // counts as no reading.
  auto t0 = clock.monoNow();
  EXPECT_EQ(get(controller.probeOutside(std::string("probe\n[]"))), std::nullopt);
  EXPECT_EQ(elapsedSince(t0), 90s);

  service.replies["lasthop"] = R"({"hop":{"host":"10.0.0.1","port":443,"isRelay":true},"network":"wifi","at":1.5})";
  run(controller.pullLastHop());
  auto hop = SharedStore::loadLastHop(keychain);
  ASSERT_TRUE(hop);
  EXPECT_EQ(hop->hop.host, "10.0.0.1");
  // A reply that cannot be decoded must leave the hop stored before unchanged.
  service.replies["lasthop"] = R"({"hop":{}})";
  run(controller.pullLastHop());
  EXPECT_EQ(SharedStore::loadLastHop(keychain), hop);

  // The reply is the end of the pause in seconds since the Unix epoch, while the message carries
  // the requested length, 30. For "paused", an end that lies behind the clock means that there is
  // no pause.
  service.replies["pause"] = "1900000000";
  auto until = get(controller.pause(30));
  EXPECT_EQ(service.messages.back(), "pause\n30");
  ASSERT_TRUE(until);
  EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(until->time_since_epoch()).count(), 1900000000);
  service.replies["paused"] = "1000";  // in the past
  EXPECT_EQ(get(controller.pausedUntil()), std::nullopt);
}

TEST_F(TunnelControllerTest, SplitTunnelListGoesOnlyToARunningTunnel) {
  SkipUpdate update;
  service.configurations = {savedConfiguration()};
  // Status 2 is connecting, with a configuration present: still too early for the list, so nothing
  // is sent. After bringUp the same update goes out exactly once.
  service.setStatus(2);
  run(controller.load());
  run(controller.applySkip(update));
  EXPECT_EQ(service.count("message skip"), 0);
  bringUp();
  run(controller.applySkip(update));
  ASSERT_EQ(service.count("message skip"), 1);
  // rfind with position 0 can match only at the start, so this tests the prefix: the command, a
  // line break and the opening of a JSON object.
  EXPECT_EQ(service.messages.back().rfind("skip\n{", 0), 0u);
}

TEST_F(TunnelControllerTest, ATunnelPlanIsHandedOverAsItsJsonAndSwitchedWithIt) {
  auto profile = test::profileFor("203.0.113.5", {443}, {});
  profile.server.name = "Sim 5";
  TunnelPlan tunnelPlan(profile, test::freshTunnelKey(), "wifi", ReferenceDate{800000000});
  auto handed = TunnelController::planFor(tunnelPlan);
  EXPECT_EQ(handed.serverName, "Sim 5");
  ASSERT_TRUE(handed.json);
  // Decoding the handed JSON has to give back an equal plan, so nothing the provider needs is lost
  // on the way.
  EXPECT_EQ(json::decode<TunnelPlan>(*handed.json), tunnelPlan);

  service.replies["walking"] = "0";
  run(controller.connect(tunnelPlan, false, false, false));
  EXPECT_EQ(service.saved.back().serverAddress, "Sim 5");
  EXPECT_EQ(service.starts.back().at("plan"), *handed.json);
  service.setStatus(3);
  drive.settle();
  service.replies["switch"] = "ok";
  run(controller.connect(tunnelPlan, false, false, false));
  // Searches the whole list because nothing was cleared here: the "walking" polls from the first
  // connection may stand before the switch.
  EXPECT_NE(std::find(service.messages.begin(), service.messages.end(), "switch\n" + *handed.json),
            service.messages.end());
}

TEST_F(TunnelControllerTest, ProbeOfCandidatesThroughTheProvider) {
  bringUp();
  // An empty list counts as a finished probe without a latency, not as a failed one.
  EXPECT_EQ(get(controller.probeOutside(std::vector<LatencySignal::Candidate>{})),
            std::optional<std::optional<std::int64_t>>(std::in_place));
  EXPECT_TRUE(service.messages.empty());  // nothing to probe: nothing sent
  service.replies["probe"] = R"({"ms":31})";
  LatencySignal::Candidate c;
  c.host = "203.0.113.9";
  c.port = 443;
  EXPECT_EQ(get(controller.probeOutside(std::vector<LatencySignal::Candidate>{c})),
            std::optional<std::int64_t>(31));
  ASSERT_EQ(service.messages.size(), 1u);
  // The provider must receive the exact text that LatencySignal encodes, and only once.
  EXPECT_EQ(service.messages[0], LatencySignal::encodeRequest({c}));
}

}  // namespace
}  // namespace tunnelControllerTest
}  // namespace wren
