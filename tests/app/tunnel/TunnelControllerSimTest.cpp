// The controller over the real socket against the VPN-service simulator, in real time with short
// waits.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>

#include "app/tunnel/ReadySetupGate.h"
#include "app/tunnel/TunnelController.h"
#include "app/tunnel/TunnelRules.h"
#include "core/store/Keychain.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/SystemClock.h"
#include "platform/vpn/VpnServiceClient.h"
#include "support/IoRun.h"
#include "support/VpnSimPeer.h"

namespace wren {
namespace tunnelControllerSimTest {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using Kind = TunnelState::Kind;

// The controller and the simulator's "die" commands must name the same provider, so both take it
// from here.
const std::string kId = "test.wren.local.tunnel";

// These tests wait in real time, so the pauses are cut to milliseconds.
TunnelController::Timing shortTiming() {
  TunnelController::Timing t;
  t.stopPause = 20ms;
  t.settlePause = 20ms;
  t.walkPoll = 30ms;
  // Has to outlast the check for the reasserting state made right after connect() returns.
  t.switchGrace = 150ms;
  // Must stay above the 1500 ms bound in the killed-provider test, or a request that merely timed
  // out would pass there.
  t.messageDeadline = 2s;
  // Also above the 400 ms bound in the killed-service test, for the same reason.
  t.pollDeadline = 500ms;
  return t;
}

// Opens the simulator's own service name and directory, so records written on that side are the
// ones the controller reads. The file backend keeps the test off the user's real keychain.
Keychain sharedKeychain(const test::VpnSimPeer& sim) {
  Keychain::Options o;
  o.service = test::VpnSimPeer::keychainService();
  o.directory = sim.keychainDir();
  o.backend = Keychain::Backend::file;
  return Keychain::open(o);
}

class TunnelControllerSimTest : public ::testing::Test {
 protected:
  explicit TunnelControllerSimTest(std::vector<std::string> commands = {"connect-after 0.03", "stop-delay 0.03"})
      : sim(test::VpnSimPeer::Options{.commands = std::move(commands)}) {}
  // Shutdown runs in the destructor's body, while the context and all that the controller refers
  // to still exist; the members are destroyed only afterwards.
  ~TunnelControllerSimTest() override { test::runFor(io, controller.shutdown()); }

  static VpnServiceClient::Options clientOptions(const test::VpnSimPeer& sim) {
    VpnServiceClient::Options o;
    o.socketPath = sim.socketPath();
    o.requestTimeout = 2s;
    return o;
  }
  // State changes arrive through the context, so they are seen only while it runs. Gives false if
  // the state has not come within the bound.
  bool waitFor(Kind kind, std::chrono::milliseconds bound = 3000ms) {
    return test::runUntil(io, [&] { return controller.state().is(kind); }, bound);
  }
  // Asks the simulator rather than the controller, which is what tells a switch in place from a
  // restart.
  int starts() { return std::stoi(sim.command("starts")); }

  // Members are built in this order and destroyed in reverse. The simulator comes first because
  // the keychain and client need its paths, and the controller last because it is given references
  // to the others.
  test::VpnSimPeer sim;
  asio::io_context io;
  SystemClock clock;
  Keychain keychain = sharedKeychain(sim);
  VpnServiceClient service{io.get_executor(), clock, clientOptions(sim)};
  TunnelFlag flag;
  ReadySetupGate gate;
  BlockingPool pool{1};
  TunnelController controller{io.get_executor(), clock, pool, service, keychain, flag, gate, kId, shortTiming()};
  // The outcomes scripted in the last test name the same server, "sim-1".
  TunnelController::Plan plan{R"({"server":"sim-1","privateKey":"not for logs"})", "Sim 1"};
};

TEST_F(TunnelControllerSimTest, ConnectSwitchInPlaceRestartAndDisconnect) {
  test::runFor(io, controller.load());
  EXPECT_TRUE(controller.state().is(Kind::disconnected));

  auto before = std::chrono::system_clock::now() - 1s;
  test::runFor(io, controller.connect(plan, false, true, false));
  ASSERT_TRUE(waitFor(Kind::connected));
  ASSERT_TRUE(controller.connectedSince());
  EXPECT_GE(*controller.connectedSince(), before);
  EXPECT_TRUE(flag.isUp());
  EXPECT_EQ(sim.command("options"), "keys plan,source");

  // Answered "ok": held in place, shown as reasserting for the grace, no restart.
  test::runFor(io, controller.connect(plan, false, true, false));
  EXPECT_TRUE(controller.state().is(Kind::reasserting));
  // The flag is down during the switch even though the tunnel was never stopped; the start count
  // of 1 below shows that.
  EXPECT_FALSE(flag.isUp());
  ASSERT_TRUE(waitFor(Kind::connected));
  EXPECT_EQ(starts(), 1);

  // Not answered: at the message deadline the silent provider is stopped and the switch fails,
  // and stays failed; a connect from there starts the tunnel anew.
  sim.command("ignore switch");
  // Given a longer bound because connect() returns only after the 2 s message deadline and the
  // stop that follows it.
  test::runFor(io, controller.connect(plan, false, true, false), 10000ms);
  EXPECT_EQ(controller.state(), TunnelState::failed(std::string(TunnelRules::switchUnanswered), false));
  EXPECT_FALSE(flag.isUp());
  // The condition never holds, so this simply runs the context for 300 ms, twice the switch grace.
  // A late status from the stopped provider would have time to overwrite the failure.
  test::runUntil(io, [] { return false; }, 300ms);
  EXPECT_EQ(controller.state(), TunnelState::failed(std::string(TunnelRules::switchUnanswered), false));
  EXPECT_EQ(starts(), 1);
  sim.command("default switch");
  test::runFor(io, controller.connect(plan, false, true, false));
  EXPECT_EQ(starts(), 2);
  ASSERT_TRUE(waitFor(Kind::connected));

  controller.disconnect();
  // Checked before the context runs again, so disconnect() itself must set this state and not wait
  // for the service to report it.
  EXPECT_TRUE(controller.state().is(Kind::disconnecting));
  ASSERT_TRUE(waitFor(Kind::disconnected));
  EXPECT_FALSE(flag.isUp());
  EXPECT_FALSE(controller.connectedSince());
}

TEST_F(TunnelControllerSimTest, ProviderKilledDuringARequestEndsItAndTheStateFollows) {
  test::runFor(io, controller.connect(plan, false, false, false));
  ASSERT_TRUE(waitFor(Kind::connected));
  sim.command("ignore phase");
  // The outer optional tells whether the call has ended, the inner one whether it brought a reply.
  // An ended call without an answer is therefore a set outer value holding nullopt.
  std::optional<std::optional<std::string>> phase;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { phase = co_await controller.fetchPhase(); }, asio::detached);
  // The request must still be out at this point, or the kill below would not interrupt anything.
  ASSERT_FALSE(test::runUntil(io, [&] { return phase.has_value(); }, 100ms));

  auto killed = std::chrono::steady_clock::now();
  // The text after the number becomes the message of the failed state.
  sim.command("die " + kId + " 3 The server could not be reached.");
  ASSERT_TRUE(test::runUntil(io, [&] { return phase.has_value(); }, 1500ms));  // deadline: 2 s
  EXPECT_EQ(*phase, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 1500ms);
  ASSERT_TRUE(waitFor(Kind::failed));
  EXPECT_EQ(controller.state(), TunnelState::failed("The server could not be reached.", true));
  EXPECT_FALSE(flag.isUp());
}

TEST_F(TunnelControllerSimTest, ServiceKilledDuringARequestEndsItAndTheStateFollows) {
  test::runFor(io, controller.connect(plan, false, false, false));
  ASSERT_TRUE(waitFor(Kind::connected));
  sim.command("ignore runtime");
  std::optional<std::optional<TunnelController::Counters>> counters;
  asio::co_spawn(io, [&]() -> asio::awaitable<void> { counters = co_await controller.fetchCounters(); },
                 asio::detached);
  // Shows that the ignored request is still waiting when the service goes away.
  ASSERT_FALSE(test::runUntil(io, [&] { return counters.has_value(); }, 100ms));
  auto killed = std::chrono::steady_clock::now();
  sim.kill();
  ASSERT_TRUE(test::runUntil(io, [&] { return counters.has_value(); }, 1000ms));
  EXPECT_EQ(*counters, std::nullopt);
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 400ms);  // at once, not at its deadline
  // Losing the whole service ends in disconnected, unlike the provider's death with an error
  // above, which ends in failed.
  ASSERT_TRUE(waitFor(Kind::disconnected));
  EXPECT_FALSE(flag.isUp());
}

TEST_F(TunnelControllerSimTest, RefusedSaveGivesThePermissionMessage) {
  sim.command("refuse-save on");
  test::runFor(io, controller.connect(plan, false, false, false));
  EXPECT_EQ(controller.state(), TunnelState::failed(std::string(TunnelRules::permissionMessage), false));
  EXPECT_TRUE(controller.permissionRefused());
  // Saving comes before starting, so a refused save must leave the provider untouched.
  EXPECT_EQ(starts(), 0);
}

TEST_F(TunnelControllerSimTest, OutcomesTheProviderLeaves) {
  // A start that fails with a fresh outcome in its error's user info.
  auto at = ReferenceDate::from(std::chrono::system_clock::now()).seconds;
  // The outcome is JSON held as a string inside the info's own JSON, hence the escaped quotes
  // within the raw literal.
  sim.command(R"(fail-info {"wren_outcome":"{\"kind\":\"failed_other\",\"message\":\"Plan refused\",\"serverId\":\"sim-1\",\"at\":)" +
              std::to_string(at) + R"(}"})");
  // The error's own text is "ignored" so that the check below can show the outcome's message
  // taking its place.
  sim.command("fail-after 0.02 3 ignored");
  test::runFor(io, controller.connect(plan, false, false, false));
  ASSERT_TRUE(waitFor(Kind::failed));
  EXPECT_EQ(controller.state(), TunnelState::failed("Plan refused", false));
  // It became the failed state, and is deleted on the pool right after.
  EXPECT_TRUE(test::runUntil(io, [&] { return !SharedStore::loadOutcome(keychain); }, 3000ms));

  // A cut the provider writes to the shared keychain before it stops.
  test::runFor(io, controller.connect(plan, false, false, false));
  ASSERT_TRUE(waitFor(Kind::connected));
  // Written straight into the keychain record, so this JSON is not nested in a string and needs no
  // escaping.
  sim.command(R"(record last_outcome_json {"kind":"cut_removed","message":"Device removed","serverId":"sim-1","at":)" +
              std::to_string(at) + "}");
  // No error is given this time, so the state becomes disconnected and the cut is kept as a
  // pending outcome instead of turning into a failure.
  sim.command("die " + kId);
  ASSERT_TRUE(waitFor(Kind::disconnected));
  ASSERT_TRUE(controller.pendingOutcome());
  EXPECT_EQ(controller.pendingOutcome()->message, "Device removed");
  // The pending outcome is gone as soon as this returns, while the stored record is deleted a
  // little later; that is why the last check runs the context until it disappears.
  controller.consumeOutcome();
  EXPECT_FALSE(controller.pendingOutcome());
  EXPECT_TRUE(test::runUntil(io, [&] { return !SharedStore::loadOutcome(keychain); }, 3000ms));
}

}  // namespace
}  // namespace tunnelControllerSimTest
}  // namespace wren
