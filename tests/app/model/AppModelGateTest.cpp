// The service gate and the end of a session, as tables.

#include <gtest/gtest.h>

#include "ModelRig.h"

namespace wren::test {
namespace appModelGateTest {
namespace {

using Notice = AppModel::Notice;
using K = TunnelState::Kind;

// Checks how the model turns service errors into notices, tunnel disconnects and the end of a
// session. The first table feeds errors to gate, which answers at once whether it took the error;
// one it does not take must leave the earlier notice and the tunnel alone. The second table runs
// sessionEnded, which clears the account and the fleet and stops the tunnel whatever the code, and
// adds a notice for two codes only. Each row gets its own rig, so disconnect and request counts
// start afresh.
struct GateCase {
  const char* name;
  ApiError error;
  K tunnel;
  std::optional<Notice> notice;  // after the gate, starting from an error notice "before"
  int disconnects;
  bool taken;
};

// The status 426 decides before the code does: the first row carries the code "maintenance" and
// still ends as retired. Retired and maintenance stop a tunnel that is connected, connecting or
// reasserting, giving a count of 1, and leave a disconnected one at 0. A blocked region shows its
// notice but does not touch even a connected tunnel.
TEST(AppModelGate, Table) {
  auto before = Notice::error("before", "before");
  const std::vector<GateCase> cases = {
      {"426 retired, url from the error", ApiError(426, "maintenance", "Update", {{"update_url", "https://example.test/e"}}),
       K::connected, Notice::retired("Update", std::string("https://example.test/e")), 1, true},
      {"426 retired, url from the status", ApiError(426, "upgrade_required", "Update"), K::disconnected,
       Notice::retired("Update", std::string("https://example.test/s")), 0, true},
      {"maintenance while connecting", ApiError(503, "maintenance", "Down for a bit"), K::connecting,
       Notice::maintenance("Wren is under maintenance", "Down for a bit", std::nullopt), 1, true},
      {"maintenance while reasserting", ApiError(503, "maintenance", "m"), K::reasserting,
       Notice::maintenance("Wren is under maintenance", "m", std::nullopt), 1, true},
      {"region blocked leaves the tunnel", ApiError(403, "region_blocked", "Not here"), K::connected,
       Notice::error("Not available here", "Not here"), 0, true},
      {"account disabled", ApiError(403, "account_disabled", "Disabled"), K::disconnected,
       Notice::error("Account disabled", "Disabled"), 0, true},
      {"rate limited", ApiError(429, "rate_limited", "Slow down"), K::disconnected,
       Notice::error("Too many attempts", "Slow down"), 0, true},
      {"signup limit", ApiError(429, "signup_limit", "Later"), K::disconnected, Notice::error("Too many attempts", "Later"),
       0, true},
      {"another error is not the gate's", ApiError(500, "boom", "Boom"), K::connected, before, 0, false},
      {"network is not the gate's", ApiError::network("No road"), K::disconnected, before, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    // The state is set before the model is made, and the expected disconnect count of a row
    // depends on it.
    rig.tunnel.setState(TunnelState::of(c.tunnel));
    auto model = rig.make();
    // The address here is only the fallback. The first row's error brings its own, ending in /e,
    // and that wins; the second brings none and gets the one ending in /s.
    model->setStatus(PlatformStatus{"live", {}, {}, {}, "https://example.test/s"});
    model->setNotice(before);
    EXPECT_EQ(model->gate(c.error), c.taken);
    EXPECT_EQ(model->notice(), c.notice);
    EXPECT_EQ(rig.tunnel.disconnects, c.disconnects);
  }
}

// Neither the error nor a status gives an address here, so the notice must carry an empty
// optional. The code "x" shows again that 426 alone is enough.
TEST(AppModelGate, RetiredWithoutAnyAddressCarriesNone) {
  ModelRig rig;
  auto model = rig.make();
  EXPECT_TRUE(model->gate(ApiError(426, "x", "Old")));
  EXPECT_EQ(model->notice(), Notice::retired("Old", std::nullopt));
}

struct EndCase {
  const char* code;
  // Empty for codes that end the session without an explanation.
  std::optional<Notice> notice;
};

TEST(AppModelGate, SessionEndSignsOutAndExplainsTwoCodes) {
  const std::vector<EndCase> cases = {
      {"device_removed",
       Notice::error("This computer was removed",
                     "It was removed from your account on another device. Sign in again to use Wren here.")},
      {"signed_out_everywhere",
       Notice::error("Signed out",
                     "You signed out of your other devices from another device. Sign in again to use Wren here.")},
      {"unauthorized", std::nullopt},
      {"proof_required", std::nullopt},
      {"invalid_proof", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    ModelRig rig;
    auto model = rig.make();
    model->setAccount(Account{"1", {}, 5, false, false});
    model->setFleet({ModelRig::server("a")});
    // Both halves of the key pair are stored, so the check after the session end can tell a kept
    // key from one that was never there.
    rig.keychain.set(std::optional<std::string>("k"), Keychain::Key::tunnelPrivateKey);
    rig.keychain.set(std::optional<std::string>("p"), Keychain::Key::tunnelPublicKey);
    rig.run(model->sessionEnded(ApiError(401, c.code, "gone")));
    EXPECT_FALSE(model->isSignedIn());
    EXPECT_TRUE(model->fleet().empty());
    EXPECT_EQ(model->notice(), c.notice);
    // One disconnect is expected for each code, including those that show no notice.
    EXPECT_EQ(rig.tunnel.disconnects, 1);
    EXPECT_TRUE(rig.keychain.data(Keychain::Key::tunnelPublicKey)) << "the device key is kept";
    EXPECT_EQ(rig.api.count("locations"), 1u) << "the forced sync runs signed out";
  }
}

}  // namespace
}  // namespace appModelGateTest
}  // namespace wren::test
