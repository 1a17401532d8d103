// The set-up against the VPN-service simulator, in real time with short waits: the service is not
// installed, the user authorises the install, the service turns on, the configuration is saved, and
// the set-up is ready.
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <chrono>

#include "app/setup/DirectSetup.h"
#include "app/tunnel/ReadySetupGate.h"
#include "app/tunnel/TunnelController.h"
#include "platform/async/BlockingPool.h"
#include "core/store/Keychain.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/SystemClock.h"
#include "platform/service/LocalServiceInstaller.h"
#include "platform/settings/SettingsStore.h"
#include "platform/vpn/VpnServiceClient.h"
#include "support/IoRun.h"
#include "support/TempDir.h"
#include "support/VpnSimPeer.h"

namespace wren {
namespace directSetupSimTest {
namespace {

using namespace std::chrono_literals;
using Ext = DirectSetup::Extension;
using Conf = DirectSetup::Configuration;

// Goes to both the set-up and the controller, so the configuration the controller saves is one the
// set-up counts as its own.
const std::string kId = "test.wren.local.tunnel";

class DirectSetupSimTest : public ::testing::Test {
 protected:
  // The simulator starts without a service and with manual approval, so an install stays pending
  // until a test sends service-approve.
  DirectSetupSimTest()
      : sim(test::VpnSimPeer::Options{.commands = {"service-state none", "service-approval manual"}}) {}
  // The set-up goes first because it refers to the members below. The controller's shutdown is
  // then run to its end on io while the service client, pool and keychain it uses still exist.
  ~DirectSetupSimTest() override {
    setup.reset();
    test::runFor(io, controller.shutdown());
  }

  static VpnServiceClient::Options clientOptions(const test::VpnSimPeer& sim) {
    VpnServiceClient::Options o;
    o.socketPath = sim.socketPath();
    o.requestTimeout = 2s;
    return o;
  }
  // The file backend keeps the keys inside the test's temporary directory, which is why the
  // directory is passed in.
  static Keychain keychainIn(const std::filesystem::path& dir) {
    Keychain::Options o;
    o.service = "test.wren.setup.sim";
    o.directory = dir;
    o.backend = Keychain::Backend::file;
    return Keychain::open(o);
  }
  // Real time passes here, so the waits are cut down: 20 ms before the activation and 50 ms
  // between watch questions, against the 900 ms and 2 s that DirectSetupTest sees with default
  // timing. Version "42" is the build that the simulated service is compared with.
  std::unique_ptr<DirectSetup> makeSetup() {
    DirectSetup::Hooks hooks;
    hooks.place = [] { return DirectSetup::Place{.isInApplications = true}; };
    hooks.appActive = [] { return true; };
    DirectSetup::Timing t;
    t.activationDelay = 20ms;
    t.watchPeriod = 50ms;
    t.replacementLimit = 2s;
    return std::make_unique<DirectSetup>(DirectSetup::Deps{.main = io.get_executor(),
                                                           .clock = clock,
                                                           .installer = installer,
                                                           .service = service,
                                                           .defaults = defaults,
                                                           .tunnelId = kId,
                                                           .ourVersion = "42",
                                                           .hooks = hooks,
                                                           .timing = t});
  }

  // The order of these members matters. The client and the installer read the simulator's socket
  // path while being built, and makeSetup at the end uses io, clock, defaults, service and
  // installer, so the set-up must stay last.
  test::VpnSimPeer sim;
  test::TempDir dir;
  boost::asio::io_context io;
  SystemClock clock;
  SettingsStore defaults{dir.path() / "settings.json"};
  Keychain keychain = keychainIn(dir.path() / "keys");
  VpnServiceClient service{io.get_executor(), clock, clientOptions(sim)};
  LocalServiceInstaller installer{io.get_executor(), clock,
                                  LocalServiceInstaller::Options{.socketPath = sim.socketPath(), .version = "42",
                                                                 .shortVersion = "1.0", .requestTimeout = 2s}};
  TunnelFlag flag;
  ReadySetupGate gate;
  BlockingPool pool{1};
  TunnelController controller{io.get_executor(), clock, pool, service, keychain, flag, gate, kId};
  std::unique_ptr<DirectSetup> setup = makeSetup();
};

TEST_F(DirectSetupSimTest, NotInstalledThenAuthorisedThenReady) {
  setup->refresh();
  // refresh only starts the questions; runUntil turns the loop until both answers are in, for at
  // most 3 s.
  ASSERT_TRUE(test::runUntil(io, [&] { return setup->ext() == Ext::off && setup->configuration() == Conf::missing; }, 3000ms));
  EXPECT_EQ(setup->step(true), DirectSetup::Step::allow);
  EXPECT_TRUE(setup->showsPage(true));

  // Starts the 20 ms delay, after which the install request goes out and stops at the manual
  // approval.
  setup->pageAppeared(true);
  ASSERT_TRUE(test::runUntil(io, [&] { return setup->ext() == Ext::waiting; }, 3000ms))
      << "the install waits on the user's authorisation";
  EXPECT_EQ(sim.command("service-approve"), "ok");
  ASSERT_TRUE(test::runUntil(io, [&] { return setup->ext() == Ext::on; }, 3000ms));
  // The installed build is 42, the same as ourVersion, so a connect has nothing to replace.
  EXPECT_FALSE(setup->machine().replacementDue());
  setup->pageDisappeared();
  EXPECT_EQ(setup->step(true), DirectSetup::Step::configuration);

  test::runFor(io, setup->installConfiguration(controller, true, false));
  EXPECT_EQ(setup->configuration(), Conf::installed);
  EXPECT_EQ(setup->step(true), DirectSetup::Step::ready);

  // A second model (the next launch) finds everything in place.
  setup = makeSetup();
  // The new model knows nothing until it asks. Ready needs both the service on and the
  // configuration found, so this one wait covers both measurements.
  setup->refresh();
  ASSERT_TRUE(test::runUntil(io, [&] { return setup->step(true) == DirectSetup::Step::ready; }, 3000ms));
}

// Puts build 41 in place before the first question. The service then counts as on, yet a
// replacement is due because 41 differs from our 42. Automatic approval lets the install finish
// without a further command.
TEST_F(DirectSetupSimTest, AnOlderServiceIsReplacedAtConnect) {
  ASSERT_EQ(sim.command("service-state enabled"), "ok");
  ASSERT_EQ(sim.command("service-version 41 1.0"), "ok");
  ASSERT_EQ(sim.command("service-approval auto"), "ok");
  setup->refresh();
  ASSERT_TRUE(test::runUntil(io, [&] { return setup->ext() == Ext::on; }, 3000ms));
  ASSERT_TRUE(setup->machine().replacementDue());
  // The replacement limit is also 2 s. Returning sooner shows that the completed install released
  // the connect, not the limit running out.
  auto start = std::chrono::steady_clock::now();
  test::runFor(io, setup->replaceIfDue());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s) << "the connect goes on once the install completed";
  setup->refresh();
  ASSERT_TRUE(test::runUntil(io, [&] { return !setup->machine().replacementDue(); }, 3000ms));
  EXPECT_EQ(setup->ext(), Ext::on);
}

}  // namespace
}  // namespace directSetupSimTest
}  // namespace wren
