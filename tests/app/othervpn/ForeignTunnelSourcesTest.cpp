// The watch's real sources: our own tunnel's address comes from the active plan in the keychain (so
// the watch can leave our own link out), and "busy" from the tunnel controller's state.
#include "app/othervpn/ForeignTunnelWatch.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <optional>
#include <string>

#include "app/tunnel/FakeVpnService.h"
#include "app/tunnel/PoolDrive.h"
#include "app/tunnel/SetupGate.h"
#include "app/tunnel/TunnelController.h"
#include "core/store/Keychain.h"
#include "core/tunnel/PlanFixtures.h"
#include "core/tunnel/SharedStore.h"
#include "core/tunnel/TunnelFlag.h"
#include "platform/async/BlockingPool.h"
#include "platform/async/VirtualClock.h"
#include "support/TempDir.h"

namespace wren {
namespace foreignTunnelSourcesTest {
namespace {

namespace asio = boost::asio;

const std::string kId = "test.wren.local.tunnel";

class ReadyGate final : public SetupGate {
 public:
  asio::awaitable<void> replaceIfDue() override { co_return; }
  bool isReady() const override { return true; }
  void present() override {}
};

Keychain openKeychain(const std::filesystem::path& dir) {
  Keychain::Options o;
  o.service = "test.wren.othervpn";
  o.directory = dir;
  o.backend = Keychain::Backend::file;
  return Keychain::open(o);
}

struct World {
  World() {
    VpnConfiguration c;
    c.providerIdentifier = kId;
    c.serverAddress = "Sim";
    c.enabled = true;
    service.configurations = {c};
    service.replies["walking"] = "0";
  }
  ~World() { drive.run(controller.shutdown()); }

  asio::io_context io;
  VirtualClock clock{io};
  BlockingPool pool{2};
  test::PoolDrive drive{io, clock, pool};
  test::TempDir dir;
  Keychain keychain = openKeychain(dir.path());
  test::FakeVpnService service{clock};
  TunnelFlag flag;
  ReadyGate gate;
  TunnelController controller{io.get_executor(), clock, pool, service, keychain, flag, gate, kId};
};

TEST(ForeignTunnelSources, OwnAddressFollowsTheActivePlan) {
  World w;
  auto sources = ForeignTunnelWatch::sourcesFor(w.keychain, w.controller, nullptr);
  EXPECT_EQ(sources.ownAddress(), std::nullopt);

  SharedStore::save(TunnelPlan(test::profileFor("198.51.100.4", {443}), "k", "wifi", ReferenceDate{1}), w.keychain);
  EXPECT_EQ(sources.ownAddress(), std::optional<std::string>("10.66.0.2/32"));

  // Read afresh on every pass: a new plan's address, then none once the plan is gone.
  auto profile = test::profileFor("198.51.100.5", {443});
  profile.address = "10.66.0.9/32";
  SharedStore::save(TunnelPlan(profile, "k", "wifi", ReferenceDate{2}), w.keychain);
  EXPECT_EQ(sources.ownAddress(), std::optional<std::string>("10.66.0.9/32"));
  SharedStore::clearPlan(w.keychain);
  EXPECT_EQ(sources.ownAddress(), std::nullopt);
}

// Our tunnel's device name comes from the VPN service's status readings and stays known once said.
TEST(ForeignTunnelSources, OwnInterfaceIsTheDeviceTheServiceNamed) {
  World w;
  auto sources = ForeignTunnelWatch::sourcesFor(w.keychain, w.controller, nullptr);
  w.drive.run(w.controller.load());
  w.drive.settle();
  EXPECT_EQ(sources.ownInterface(), std::nullopt);
  w.service.setStatus(3);
  w.drive.settle();
  EXPECT_EQ(sources.ownInterface(), std::nullopt) << "a service that does not name it";
  w.service.device = "wren0";
  w.service.setStatus(2);
  w.drive.settle();
  EXPECT_EQ(sources.ownInterface(), std::optional<std::string>("wren0"));
  w.service.setStatus(1);
  w.drive.settle();
  EXPECT_EQ(sources.ownInterface(), std::optional<std::string>("wren0"));
}

// Busy is every state but the resting ones: connected, connecting, reasserting and disconnecting
// count; disconnected does not.
TEST(ForeignTunnelSources, BusyWhileOurTunnelIsOnOrMoving) {
  const struct {
    int status;
    bool busy;
  } cases[] = {{1, false}, {2, true}, {3, true}, {4, true}, {5, true}, {1, false}};
  World w;
  auto sources = ForeignTunnelWatch::sourcesFor(w.keychain, w.controller, nullptr);
  w.drive.run(w.controller.load());
  w.drive.settle();
  for (const auto& c : cases) {
    w.service.setStatus(c.status);
    w.drive.settle();
    EXPECT_EQ(sources.busy(), c.busy) << "status " << c.status;
  }
}

}  // namespace
}  // namespace foreignTunnelSourcesTest
}  // namespace wren
