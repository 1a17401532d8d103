// The controller against a fake service in virtual time: the waits of connect and switch, the walk
// watch, stop handling and provider messages.
#include "app/tunnel/TunnelController.h"

#include <gtest/gtest.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>

#include "app/tunnel/SetupGate.h"
#include "app/tunnel/TunnelRules.h"
#include "core/split/SkipList.h"
#include "core/store/Keychain.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/VirtualClock.h"
#include "support/TempDir.h"
#include "app/tunnel/FakeVpnService.h"

namespace wren {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Kind = TunnelState::Kind;
using Outcome = SharedStore::Outcome;

const std::string kId = "test.wren.local.tunnel";

class TestGate final : public SetupGate {
 public:
  asio::awaitable<void> replaceIfDue() override {
    ++replaceAsked;
    co_return;
  }
  bool isReady() const override { return ready; }
  void present() override { ++presented; }
  bool ready = true;
  int replaceAsked = 0;
  int presented = 0;
};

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

class TunnelControllerTest : public ::testing::Test {
 protected:
  TunnelControllerTest() {
    controller.onChange([this] {
      if (states.empty() || !(states.back() == controller.state())) states.push_back(controller.state());
    });
  }
  ~TunnelControllerTest() override { clock.run(controller.shutdown()); }

  void run(asio::awaitable<void> op) { clock.run(std::move(op), std::chrono::minutes(5)); }
  template <class T>
  T get(asio::awaitable<T> op) {
    return clock.run(std::move(op), std::chrono::minutes(5));
  }
  Clock::Duration elapsedSince(Clock::MonoTime t) const { return clock.monoNow() - t; }

  // A saved configuration whose tunnel is connected, with the walk watch settled.
  void bringUp() {
    service.configurations = {savedConfiguration()};
    service.replies["walking"] = "0";
    service.setStatus(3);
    run(controller.load());
    clock.runUntilIdle();
    ASSERT_TRUE(controller.state().is(Kind::connected));
    states.clear();
    service.calls.clear();
    service.messages.clear();
  }

  asio::io_context io;
  VirtualClock clock{io};
  test::TempDir dir;
  Keychain keychain = openKeychain(dir.path());
  test::FakeVpnService service{clock};
  TunnelFlag flag;
  TestGate gate;
  TunnelController controller{io.get_executor(), clock, service, keychain, flag, gate, kId};
  TunnelController::Plan plan{R"({"server":"b","privateKey":"k"})", "Sim 2"};
  std::vector<TunnelState> states;
};

TEST_F(TunnelControllerTest, ConnectWritesTheConfigurationAndStartsWithTheSharedRecords) {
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
  EXPECT_EQ(service.starts[0], (VpnStartOptions{{"source", "app"}, {"plan", *plan.json}, {"account", R"({"account":"1234"})"}}));
  clock.runUntilIdle();
  EXPECT_TRUE(controller.state().is(Kind::connecting));
  EXPECT_FALSE(flag.isUp());

  service.setStatus(3);
  clock.runUntilIdle();
  EXPECT_TRUE(controller.state().is(Kind::connected));
  EXPECT_EQ(controller.connectedSince(), service.connectedDate);
  EXPECT_TRUE(flag.isUp());
}

TEST_F(TunnelControllerTest, AcceptedSwitchHoldsReassertingForTheGraceThenShowsConnected) {
  bringUp();
  service.replies["switch"] = "ok";
  auto t0 = clock.monoNow();
  run(controller.connect(plan, false, false, false));
  EXPECT_TRUE(controller.state().is(Kind::reasserting));
  EXPECT_FALSE(flag.isUp());
  EXPECT_EQ(service.messages.front(), "switch\n" + *plan.json);
  EXPECT_EQ(service.count("stop"), 0);
  EXPECT_EQ(service.count("start"), 0);

  ASSERT_TRUE(clock.runUntil([&] { return controller.state().is(Kind::connected); }, 10s));
  EXPECT_GE(elapsedSince(t0), 1500ms);
  EXPECT_LT(elapsedSince(t0), 1800ms);  // the first poll past the grace
  EXPECT_TRUE(flag.isUp());
}

TEST_F(TunnelControllerTest, SwitchNotAcceptedRestartsWithTheNewPlan) {
  struct Case {
    const char* name;
    std::optional<std::string> reply;  // nothing: the provider never answers
    Clock::Duration wait;
  };
  const Case cases[] = {{"refused", "busy", 0s}, {"silent", std::nullopt, 5s}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.calls.clear();
    service.replies.erase("switch");
    service.hanging.clear();
    bringUp();
    if (c.reply) {
      service.replies["switch"] = *c.reply;
    } else {
      service.hanging.insert("switch");
    }
    auto t0 = clock.monoNow();
    run(controller.connect(plan, false, false, false));
    EXPECT_EQ(elapsedSince(t0), c.wait);  // the stop settles at once: no pause
    EXPECT_EQ(service.count("stop"), 1);
    EXPECT_EQ(service.count("start"), 1);
    EXPECT_EQ(service.starts.back().at("plan"), *plan.json);
    clock.runUntilIdle();
    EXPECT_TRUE(controller.state().is(Kind::connecting));
  }
}

TEST_F(TunnelControllerTest, ConnectWhileReassertingRestartsWithoutAskingToSwitch) {
  bringUp();
  service.setStatus(4);
  clock.runUntilIdle();
  ASSERT_TRUE(controller.state().is(Kind::reasserting));
  service.replies["switch"] = "ok";
  run(controller.connect(plan, false, false, false));
  EXPECT_EQ(service.count("message switch"), 0);
  EXPECT_EQ(service.count("stop"), 1);
  EXPECT_EQ(service.count("start"), 1);
}

TEST_F(TunnelControllerTest, StopAndSettleWaitsAreBounded) {
  // A tunnel that does not stop: 15 checks, 0.2 s apart, then the start anyway.
  bringUp();
  service.statusAfterStop.reset();
  service.replies["switch"] = "no";
  auto t0 = clock.monoNow();
  run(controller.connect(plan, false, false, false));
  EXPECT_EQ(elapsedSince(t0), 3s);
  EXPECT_EQ(service.count("start"), 1);

  // Still disconnecting: 25 pauses of 0.2 s before the start.
  controller.disconnect();
  clock.runUntilIdle();
  service.setStatus(5);
  clock.runUntilIdle();
  ASSERT_TRUE(controller.state().is(Kind::disconnecting));
  t0 = clock.monoNow();
  run(controller.connect(plan, false, false, false));
  EXPECT_EQ(elapsedSince(t0), 5s);
  EXPECT_EQ(service.count("start"), 2);
}

TEST_F(TunnelControllerTest, UnreadySetupShowsTheSetupAndLeavesTheRunningTunnelAsItIs) {
  bringUp();
  SharedStore::save(outcome(Outcome::Kind::failedOther, "kept"), keychain);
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
  service.configurations[0].onDemandEnabled = true;
  run(controller.load());
  controller.disconnect();
  EXPECT_TRUE(controller.state().is(Kind::disconnecting));
  clock.runUntilIdle();
  ASSERT_FALSE(service.saved.empty());
  EXPECT_FALSE(service.saved.back().onDemandEnabled);
  EXPECT_EQ(service.count("stop"), 1);
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
  EXPECT_EQ(service.count("lastError"), 0);  // a stop the user asked for fetches no error
  EXPECT_FALSE(flag.isUp());
}

TEST_F(TunnelControllerTest, TunnelThatStopsIsJudgedByItsLastError) {
  const std::string fresh = R"({"kind":"failed_other","message":"Plan spent","serverId":"s","at":)" +
                            std::to_string(ReferenceDate::from(clock.wallNow()).seconds - 5) + "}";
  const std::string stale = R"({"kind":"failed_other","message":"Plan spent","serverId":"s","at":)" +
                            std::to_string(ReferenceDate::from(clock.wallNow()).seconds - 300) + "}";
  struct Case {
    const char* name;
    Kind before;
    VpnError error;
    TunnelState expected;
    std::optional<Outcome::Kind> pending;
    bool storedAfter;
  };
  const Case cases[] = {
      {"unreachable", Kind::connected, VpnError(kId, 3, "Server unreachable."),
       TunnelState::failed("Server unreachable.", true), std::nullopt, false},
      {"cut", Kind::connected, VpnError(kId, 2, "cut_removed"), TunnelState::of(Kind::disconnected),
       Outcome::Kind::cutRemoved, true},
      {"foreign domain while connecting", Kind::connecting, VpnError("other", 3, "x"),
       TunnelState::failed(std::string(TunnelRules::couldNotConnect), false), std::nullopt, false},
      {"fresh user info while connecting", Kind::connecting,
       VpnError(kId, 3, "ignored", {{"wren_outcome", fresh}}), TunnelState::failed("Plan spent", false),
       std::nullopt, false},
      {"stale user info while connected", Kind::connected, VpnError(kId, 3, "ignored", {{"wren_outcome", stale}}),
       TunnelState::of(Kind::disconnected), std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    controller.consumeOutcome();
    service.configurations = {savedConfiguration()};
    service.replies["walking"] = "0";
    service.setStatus(c.before == Kind::connected ? 3 : 2);
    run(controller.load());
    clock.runUntilIdle();
    ASSERT_TRUE(controller.state().is(c.before));
    service.lastError = c.error;
    service.setStatus(1);
    clock.runUntilIdle();
    EXPECT_EQ(controller.state(), c.expected) << controller.state().message;
    EXPECT_EQ(controller.pendingOutcome().has_value(), c.pending.has_value());
    if (c.pending) {
      EXPECT_EQ(controller.pendingOutcome()->kind, *c.pending);
      EXPECT_EQ(controller.pendingOutcome()->message, TunnelRules::cutMessage);
    }
    EXPECT_EQ(SharedStore::loadOutcome(keychain).has_value(), c.storedAfter);
    EXPECT_FALSE(controller.connectedSince());
    EXPECT_FALSE(flag.isUp());
  }
}

TEST_F(TunnelControllerTest, ConnectDuringTheErrorFetchKeepsItsStateAndTheOutcomeIsStored) {
  bringUp();
  service.lastError = VpnError(kId, 3, "Server unreachable.");
  service.lastErrorDelay = 2s;
  service.setStatus(1);
  clock.runUntilIdle();
  EXPECT_TRUE(controller.state().is(Kind::connected));  // while the error is fetched
  run(controller.connect(plan, false, false, false));
  clock.advance(3s);
  EXPECT_TRUE(controller.state().is(Kind::connecting));
  auto stored = SharedStore::loadOutcome(keychain);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->kind, Outcome::Kind::failedUnreachable);
}

TEST_F(TunnelControllerTest, StartThatWalksShowsReassertingWhileTheProviderWalks) {
  bringUp();
  service.setStatus(1);
  clock.runUntilIdle();
  service.walkingQueue = {"1", "1"};
  run(controller.connect(plan, false, false, false));
  auto t0 = clock.monoNow();
  service.setStatus(3);
  clock.runUntilIdle();
  EXPECT_TRUE(controller.state().is(Kind::reasserting));
  ASSERT_TRUE(clock.runUntil([&] { return controller.state().is(Kind::connected); }, 10s));
  EXPECT_EQ(elapsedSince(t0), 600ms);
  EXPECT_EQ(service.count("message walking"), 3);
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[states.size() - 2], TunnelState::of(Kind::reasserting));  // never "connected" in between
  EXPECT_EQ(states.back(), TunnelState::of(Kind::connected));
}

TEST_F(TunnelControllerTest, WalkWatchWhoseProviderNeverAnswersStillEnds) {
  bringUp();
  service.replies["switch"] = "ok";
  service.hanging.insert("walking");
  auto t0 = clock.monoNow();
  run(controller.connect(plan, false, false, false));
  EXPECT_TRUE(controller.state().is(Kind::reasserting));
  ASSERT_TRUE(clock.runUntil([&] { return controller.state().is(Kind::connected); }, 30s));
  // Each unanswered "walking" ends at its 1 s deadline; the watch ends at the first past the grace.
  EXPECT_LE(elapsedSince(t0), 3s);
}

TEST_F(TunnelControllerTest, StatusAboveTheKnownValuesAndNoConfigurationAreDisconnected) {
  run(controller.load());
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
  EXPECT_FALSE(flag.isUp());
  bringUp();
  service.setStatus(7);
  clock.runUntilIdle();
  EXPECT_TRUE(controller.state().is(Kind::disconnected));
  EXPECT_FALSE(flag.isUp());
}

TEST_F(TunnelControllerTest, LoadPublishesAStoredCutOnlyAndKeepsItWhenTheServiceFails) {
  service.loadError = VpnError(VpnError::clientDomain, 101, "no service");
  SharedStore::save(outcome(Outcome::Kind::cutRemoved, "off"), keychain);
  run(controller.load());
  ASSERT_TRUE(controller.pendingOutcome());
  EXPECT_EQ(controller.pendingOutcome()->kind, Outcome::Kind::cutRemoved);
  controller.consumeOutcome();
  EXPECT_FALSE(controller.pendingOutcome());
  EXPECT_FALSE(SharedStore::loadOutcome(keychain));

  SharedStore::save(outcome(Outcome::Kind::failedOther, "x"), keychain);
  run(controller.load());
  EXPECT_FALSE(controller.pendingOutcome());
  EXPECT_TRUE(SharedStore::loadOutcome(keychain));
}

TEST_F(TunnelControllerTest, ConfigurationInstallUpdateAndRemoval) {
  run(controller.installConfiguration(true, true));
  ASSERT_EQ(service.saved.size(), 1u);
  EXPECT_EQ(service.saved[0].serverAddress, "Wren VPN");
  EXPECT_FALSE(service.saved[0].onDemandEnabled);
  EXPECT_FALSE(service.saved[0].excludeLocalNetworks);

  service.saveError = VpnError("wren.vpn-configuration", 5, "permission");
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
  EXPECT_EQ(get(controller.probeOutside(std::nullopt)), std::optional<std::optional<std::int64_t>>(std::in_place));
  EXPECT_TRUE(service.messages.empty());

  bringUp();
  service.replies["phase"] = "";
  EXPECT_EQ(get(controller.fetchPhase()), std::nullopt);
  service.replies["phase"] = "Trying relay";
  EXPECT_EQ(get(controller.fetchPhase()), "Trying relay");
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
  auto t0 = clock.monoNow();
  EXPECT_EQ(get(controller.probeOutside(std::string("probe\n[]"))), std::nullopt);
  EXPECT_EQ(elapsedSince(t0), 90s);

  service.replies["lasthop"] = R"({"hop":{"host":"10.0.0.1","port":443,"isRelay":true},"network":"wifi","at":1.5})";
  run(controller.pullLastHop());
  auto hop = SharedStore::loadLastHop(keychain);
  ASSERT_TRUE(hop);
  EXPECT_EQ(hop->hop.host, "10.0.0.1");
  service.replies["lasthop"] = R"({"hop":{}})";
  run(controller.pullLastHop());
  EXPECT_EQ(SharedStore::loadLastHop(keychain), hop);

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
  service.setStatus(2);
  run(controller.load());
  run(controller.applySkip(update));
  EXPECT_EQ(service.count("message skip"), 0);
  bringUp();
  run(controller.applySkip(update));
  ASSERT_EQ(service.count("message skip"), 1);
  EXPECT_EQ(service.messages.back().rfind("skip\n{", 0), 0u);
}

}  // namespace
}  // namespace wren
