// One user's story against the service simulator, each request over a real pinned URL session: a
// device-code sign-in approved by a second signed-in device, registrations with and without a
// post-quantum answer, the device list, a replacement, the sign-out of the other devices and the
// sign-out; after each step the stored items are as they should be.

#include "platform/deploy/Deployment.h"

#include "support/core/ApiStory.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiScriptedRunTest {
namespace {

using test::ApiStory;
using test::ServiceSimulator;
using Stored = ApiStory::Stored;

TEST(ApiScriptedRun, SignInRegisterManageDevicesAndSignOut) {
  ServiceSimulator::Options o;
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  ServiceSimulator sim(o);
  const ApiStory s = ApiStory::run(sim);
  const Stored signedIn{true, true, s.account}, signedOut{false, false, std::nullopt};

  // 1. Device-code sign-in: pending until the phone approves, then redeemed into a stored session.
  EXPECT_EQ(s.pollBeforeApproval, "authorization_pending");
  EXPECT_EQ(s.pending.label, "Work laptop");
  EXPECT_EQ(s.pending.platform, "linux");
  EXPECT_EQ(s.pollAfterApproval, "approved");
  EXPECT_EQ(s.redeemedAccount, s.account);
  EXPECT_EQ(s.laptopSignedIn, signedIn);

  // 2. The post-quantum answer opens to the service's own preshared key; the lease is kept.
  EXPECT_FALSE(s.withPq.pqPsk);
  ASSERT_TRUE(s.servicePsk);
  EXPECT_EQ(s.withPq.presharedKey, s.servicePsk);
  ASSERT_TRUE(s.withPq.connectKeys);
  EXPECT_TRUE(s.withPq.connectKeys->ticket);
  ASSERT_TRUE(s.leaseAfterPq);
  EXPECT_EQ(s.leaseAfterPq->renew, 1800);
  EXPECT_EQ(s.leaseAfterPq->lease, 3600);
  // 3. An answer without one keeps its plain key, and without terms leaves the lease record.
  EXPECT_EQ(s.withoutPq.presharedKey, std::string(ApiStory::plainPsk));
  EXPECT_EQ(s.leaseAfterPlain, s.leaseAfterPq);

  // 4. The list at the limit marks this device; identifiers stay exact beyond 2^53.
  EXPECT_EQ(s.atLimit.limit, 2);
  EXPECT_EQ(s.atLimit.used, 2);
  EXPECT_TRUE(s.atLimit.atLimit);
  EXPECT_TRUE(s.atLimit.currentRegistered);
  for (const auto& d : s.atLimit.devices) EXPECT_EQ(d.current, d.label == "Work laptop") << d.label;
  EXPECT_GT(s.phoneSlot, std::int64_t{1} << 53);
  // 5. The replaced phone is gone from the list and signed out, here as on the service.
  EXPECT_EQ(s.afterReplace.used, 1);
  ASSERT_EQ(s.afterReplace.devices.size(), 1u);
  EXPECT_EQ(s.afterReplace.devices.front().label, "Work laptop");
  EXPECT_EQ(s.phoneErrorAfterReplace, "device_removed");
  EXPECT_EQ(s.phoneAfterReplace, signedOut);

  // 6. The other devices signed out: the television's session ends, the laptop's stays.
  EXPECT_EQ(s.tvErrorAfterOthersOut, "signed_out_everywhere");
  EXPECT_EQ(s.tvAfterOthersOut, signedOut);
  EXPECT_EQ(s.laptopAfterOthersOut, signedIn);
  ASSERT_EQ(s.accountAfterOthersOut.at("devices").size(), 1u);
  EXPECT_EQ(s.accountAfterOthersOut.at("devices")[0].at("publicKey"), std::string(ApiStory::laptopKey));
  EXPECT_EQ(s.accountAfterOthersOut.at("sessions"), 1);

  // 7. Signed out: nothing stored here, the device forgotten and no session left there.
  EXPECT_TRUE(s.signedOut);
  EXPECT_EQ(s.laptopAfterSignOut, signedOut);
  EXPECT_EQ(s.accountAfterSignOut.at("devices").size(), 0u);
  EXPECT_EQ(s.accountAfterSignOut.at("sessions"), 0);
}

}  // namespace
}  // namespace apiScriptedRunTest
}  // namespace wren
