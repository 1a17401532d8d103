// Devices (list, replace, remove another, sign out the others) and tracker blocking.

#include <gtest/gtest.h>

#include "ModelRig.h"
#include "core/tunnel/SharedStore.h"

namespace wren::test {
namespace appModelDevicesTest {
namespace {

using Notice = AppModel::Notice;
using K = TunnelState::Kind;

// Drives an AppModel against the rig's scripted service: each test sets what the service answers
// or refuses, runs a model action to its end, then compares the published state, the returned
// error text and the calls the service recorded. slotsAt builds the device list the service hands
// out, always with the one device 7 and a limit of 2, so the flag only moves the used count
// between 1 and 2. The tracker tests also look into the rig's keychain, where the active plan and
// the plans cached per server are kept.
DeviceSlots slotsAt(bool atLimit) {
  DeviceSlots s;
  s.limit = 2;
  s.used = atLimit ? 2 : 1;
  s.atLimit = atLimit;
  s.devices = {{7, "Pixel", "android", "2025-01-01", false}};
  return s;
}

TEST(AppModelDevices, LoadingTheListAndLosingTheSession) {
  ModelRig rig;
  rig.api.devicesValue = slotsAt(false);
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 2, false, false});
  rig.run(model->loadDevices());
  EXPECT_EQ(model->deviceSlots(), slotsAt(false));
  // The first load left a list in the model, so the next comparison shows that a failed request
  // keeps the old list instead of emptying it.
  rig.api.behaviour["devices"].error = ApiError::network("down");
  rig.run(model->loadDevices());
  EXPECT_EQ(model->deviceSlots(), slotsAt(false)) << "a network error changes nothing";
  EXPECT_TRUE(model->isSignedIn());
  // A 401 takes another path than the network error: it ends the session. No notice follows for
  // the code "unauthorized".
  rig.api.behaviour["devices"].error = ApiError(401, "unauthorized", "Please sign in.");
  rig.run(model->loadDevices());
  EXPECT_FALSE(model->isSignedIn());
  EXPECT_FALSE(model->notice());
}

struct ReplaceCase {
  const char* name;
  std::optional<ApiError> refusal;
  // Makes the list request that follows the replace fail as well, so the model cannot learn
  // whether it is still at the limit.
  bool listFails;
  bool atLimitAfter;
  bool deviceLimitFlow;
  // Empty means the action counts as done; otherwise it is the text handed back to the caller.
  std::optional<std::string> result;
  std::optional<Notice> notice;  // starting from the device-limit notice
};

// A refusal is weighed against the list fetched after it. With "gone" and 1 of 2 slots used, the
// limit flow has what it wanted, so the result is empty and the notice goes; the same refusal
// outside that flow returns "Already gone" and leaves the notice.
TEST(AppModelDevices, ReplaceAndRemove) {
  const std::vector<ReplaceCase> cases = {
      {"replaced", std::nullopt, false, false, true, std::nullopt, std::nullopt},
      {"the gate takes the refusal", ApiError(429, "rate_limited", "Slow down"), false, true, true, std::nullopt,
       Notice::error("Too many attempts", "Slow down")},
      {"refused while still at the limit", ApiError(409, "not_yours", "Not your device"), false, true, true,
       std::string("Not your device"), Notice::deviceLimit()},
      {"refused, but below the limit in the limit flow", ApiError(409, "gone", "Already gone"), false, false, true,
       std::nullopt, std::nullopt},
      {"removing another device that the service refuses fails with its message",
       ApiError(409, "gone", "Already gone"), false, false, false, std::string("Already gone"), Notice::deviceLimit()},
      {"refused and the list fails too", ApiError(409, "x", "First error"), true, false, true,
       std::string("First error"), Notice::deviceLimit()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    rig.api.devicesValue = slotsAt(c.atLimitAfter);
    rig.api.behaviour["replaceDevice"].error = c.refusal;
    if (c.listFails) rig.api.devicesAfterReplaceError = ApiError::network("down");
    auto model = rig.make();
    model->setAccount(Account{"1", {}, 2, false, false});
    // Starting from a standing notice lets an empty expectation prove that the model cleared it,
    // not merely that none was shown.
    model->setNotice(Notice::deviceLimit());
    auto result = rig.run(model->replaceDevice(DeviceSlot{7, "Pixel", "android", "", false}, c.deviceLimitFlow));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(model->notice(), c.notice);
    EXPECT_FALSE(model->busy());
    // Holds for refused rows too: the request goes out exactly once and is not repeated.
    EXPECT_EQ(rig.api.replaced, (std::vector<std::int64_t>{7}));
  }
}

TEST(AppModelDevices, SigningOutTheOthersReloadsTheList) {
  ModelRig rig;
  rig.api.devicesValue = slotsAt(false);
  auto model = rig.make();
  EXPECT_FALSE(rig.run(model->signOutOtherDevices()));
  // The list request comes from the model itself, after the service accepted the sign-out.
  EXPECT_EQ(rig.api.count("devices"), 1u);
  rig.api.behaviour["signOutOtherDevices"].error = ApiError(500, "boom", "It broke");
  EXPECT_EQ(rig.run(model->signOutOtherDevices()), "It broke");
  EXPECT_FALSE(model->busy());
}

TEST(AppModelTrackers, OnWhileDisconnectedDropsPlansAndMarksEveryServer) {
  ModelRig rig;
  TunnelPlan plan;
  plan.profile.server.id = "a";
  SharedStore::save(plan, rig.keychain);
  // The plan is stored twice, as the active one and in the cache for "a", because the switch has
  // to clear both places.
  SharedStore::cache(plan, "a", rig.keychain);
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 2, false, false});
  model->setFleet({ModelRig::server("a"), ModelRig::server("b")});
  rig.run(model->setDnsBlocking(true));
  EXPECT_TRUE(model->account()->dnsBlocking);
  EXPECT_FALSE(rig.keychain.data(Keychain::Key::account)) << "the returned account is not stored";
  EXPECT_FALSE(rig.run(model->configSaved()));
  EXPECT_FALSE(SharedStore::cachedPlan("a", rig.keychain));
  // "b" never had a cached plan and is marked all the same: the set follows the fleet, not the
  // cache.
  EXPECT_EQ(AppModelTestAccess::needsFreshPlan(*model), (AppModel::IdSet{"a", "b"}));
  EXPECT_FALSE(model->busy());
}

TEST(AppModelTrackers, AFailureShowsTheNoticeAndChangesNothing) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 2, false, false});
  rig.api.behaviour["setDnsBlocking"].error = ApiError::network("The service could not be reached.");
  rig.run(model->setDnsBlocking(true));
  EXPECT_EQ(model->notice(), Notice::error("Couldn’t change the setting", "The service could not be reached."));
  EXPECT_FALSE(model->account()->dnsBlocking);
  EXPECT_FALSE(model->busy());
}

}  // namespace
}  // namespace appModelDevicesTest
}  // namespace wren::test
