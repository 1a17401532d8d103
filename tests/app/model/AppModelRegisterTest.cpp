// Registration and its plans, the table of registration refusals, and the leases and other
// locations' plans.

#include <gtest/gtest.h>

#include "ConnectRig.h"
#include "core/keys/KeyRotation.h"
#include "core/tunnel/PortMemory.h"

namespace wren::test {
namespace appModelRegisterTest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;

// Follows a plan from registration to the keychain and through the repairs when the service
// refuses. The fake service records its calls and can be told to delay or fail; the keychain holds
// the active plan, the cached plan of each location, the device's key pair and any pending
// rotation, which the steps share. Many tests hand a refusal straight to the error handler, so the
// registrations they count are retries alone. Work the model starts without waiting for it shows
// only after quiet().
TEST(AppModelRegister, EnsureProvisionedMakesTheFirstPlanActive) {
  ConnectRig rig;
  auto model = rig.up();
  // Location "a" is marked entry-only in its profile, which is what exitHidden() reports once that
  // plan is active.
  rig.api.profile = [](const std::string& id) {
    auto p = FakeModelApi::profileFor(id);
    p.server.entryOnly = id == "a";
    return p;
  };
  // Files port 8443 for "b" under the empty network label and its host, for the second run to
  // find.
  PortMemory::remember(8443, "", "b.example.test", rig.keychain, rig.clock.wallNow());
  // Set before the registration, because the plan takes its mtu from this setting when it is made.
  model->setPacketSize(1300);
  rig.run(model->ensureProvisioned());
  auto active = SharedStore::loadPlan(rig.keychain);
  ASSERT_TRUE(active.has_value());
  EXPECT_EQ(active->profile.server.id, "a");
  EXPECT_EQ(active->mtu, 1300);
  EXPECT_TRUE(model->exitHidden());
  EXPECT_FALSE(model->busy());
  EXPECT_FALSE(model->setupFailed());
  // A second run only fills the cache.
  model->setSelectedServerId(std::string("b"));
  rig.run(model->ensureProvisioned());
  // An active plan already exists, so the plan for the newly selected "b" goes to the cache and
  // "a" stays active.
  EXPECT_EQ(SharedStore::loadPlan(rig.keychain)->profile.server.id, "a");
  ASSERT_TRUE(rig.cached("b").has_value());
  // front() on an empty list would be undefined, so the test stops here if the plan has no hops.
  ASSERT_FALSE(rig.cached("b")->hops.empty());
  EXPECT_EQ(rig.cached("b")->hops.front().port, 8443) << "the remembered port comes first";
  EXPECT_EQ(rig.cached("b")->hops.at(1).port, 443) << "then the chosen port";
}

TEST(AppModelRegister, EnsureProvisionedDoesNothingSignedOutOrWithoutAServer) {
  ConnectRig rig;
  auto model = rig.make();
  // Signed out the first time. The second run has an account but an empty fleet, so there is still
  // nothing to register with.
  rig.run(model->ensureProvisioned());
  model->setAccount(Account{"1", {}, 5, false, false});
  rig.run(model->ensureProvisioned());
  EXPECT_TRUE(rig.api.registered.empty());
  EXPECT_FALSE(model->busy());
}

TEST(AppModelRegister, ConcurrentCallersShareOneRegistration) {
  for (bool fails : {false, true}) {
    ConnectRig rig;
    auto model = rig.up();
    // The delay keeps the first registration in flight while the second caller arrives; otherwise
    // there would be nothing to share.
    rig.api.behaviour["registerDevice"].delay = 1s;
    if (fails) rig.api.behaviour["registerDevice"].error = ApiError(400, "bad", "No.");
    AppModelTestAccess::setNeedsFreshPlan(*model, {"a"});
    auto server = ConnectRig::server("a");
    int plans = 0, errors = 0;
    // The coroutine reaches its captures through this lambda object each time it resumes, so the
    // object is named and outlives the runs. A temporary would be gone at the first wait.
    auto call = [&]() -> boost::asio::awaitable<void> {
      try {
        co_await model->provision(server);
        ++plans;
      } catch (const ApiError&) {
        ++errors;
      }
    };
    rig.begin(call());
    rig.begin(call());
    rig.quiet();
    EXPECT_EQ(rig.api.registered.size(), 1u);
    // Both callers get the shared outcome, whether it is the plan or the error.
    EXPECT_EQ(fails ? errors : plans, 2);
    // The entry for the running registration must go on failure too, or later callers would wait
    // on one that has ended.
    EXPECT_EQ(AppModelTestAccess::provisioning(*model), 0u);
    // Only a successful registration clears the mark. After a failure the location still needs a
    // fresh plan.
    EXPECT_EQ(AppModelTestAccess::needsFreshPlan(*model).count("a"), fails ? 1u : 0u);
    rig.begin(call());
    rig.quiet();
    EXPECT_EQ(rig.api.registered.size(), 2u) << "a call after the shared one ended starts anew";
  }
}

// Each refusal code: what the model repairs, whether it retries, and the notice it leaves.
TEST(AppModelRegister, RegistrationErrorTable) {
  struct Case {
    std::string code;
    bool result;
    std::size_t retries;
    std::optional<AppModel::Notice> notice;
    bool keysDropped;
    bool allMarkedFresh;
  };
  const std::string text = "The service says no.";
  // The result tells whether the handler dealt with the code. Unknown codes return false and leave
  // no notice, and codes are matched exactly, so "Key_In_Use" is unknown. Codes with one retry
  // leave no notice because the retry succeeds here. "rotation_pending" retries with the same key
  // pair, while "key_in_use" and "key_retired" drop the pair first.
  std::vector<Case> cases = {
      {"node_unavailable", true, 0, AppModel::Notice::locationDown("Lithuania", text), false, false},
      {"location_full", true, 0, AppModel::Notice::locationDown("Lithuania", text), false, false},
      {"device_limit_reached", true, 0, AppModel::Notice::deviceLimit(), false, false},
      {"key_in_use", true, 1, std::nullopt, true, true},
      {"rotation_pending", true, 1, std::nullopt, false, false},
      {"key_retired", true, 1, std::nullopt, true, true},
      {"key_rotation_required", true, 0, std::nullopt, false, false},
      {"current_device", true, 0, AppModel::Notice::error("Please try again", text), false, false},
      {"no_server", true, 0, AppModel::Notice::error("No location yet", text), false, false},
      {"Key_In_Use", false, 0, std::nullopt, false, false},
      {"", false, 0, std::nullopt, false, false},
      {"something_else", false, 0, std::nullopt, false, false},
  };
  for (const auto& c : cases) {
    ConnectRig rig;
    auto model = rig.up();
    bool result = rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, c.code, text),
                                                                      ConnectRig::server("a")));
    EXPECT_EQ(result, c.result) << c.code;
    EXPECT_EQ(rig.api.registered.size(), c.retries) << c.code;
    EXPECT_EQ(model->notice(), c.notice) << c.code;
    auto key = rig.keychain.string(Keychain::Key::tunnelPrivateKey);
    if (c.keysDropped) {
      // The retry made a new pair.
      EXPECT_NE(key, std::optional<std::string>(ConnectRig::devicePrivate)) << c.code;
    } else {
      EXPECT_EQ(key, std::optional<std::string>(ConnectRig::devicePrivate)) << c.code;
    }
    if (c.allMarkedFresh) {
      // Every location is marked when the key goes. The retry then registers "a" and clears its
      // mark, which leaves "b" and "c".
      EXPECT_EQ(AppModelTestAccess::needsFreshPlan(*model), (AppModel::IdSet{"b", "c"})) << c.code;
    }
    // The flag guards against a second retry and must be reset afterwards, or the next key error
    // would not be repaired.
    EXPECT_FALSE(AppModelTestAccess::retryingKey(*model)) << c.code;
    EXPECT_EQ(rig.api.count("prepareKeyRotationIfDue"), c.code == "key_rotation_required" ? 1u : 0u) << c.code;
    EXPECT_EQ(rig.api.count("devices"), c.code == "device_limit_reached" ? 1u : 0u) << c.code;
  }
}

TEST(AppModelRegister, AGateErrorAndAFailedDeviceListAndAFailedRetry) {
  {
    ConnectRig rig;
    auto model = rig.up();
    EXPECT_TRUE(rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(403, "region_blocked", "No."),
                                                                    ConnectRig::server("a"))));
    // A refusal by region counts as handled and gets a title of its own, with the service's text
    // below it.
    EXPECT_EQ(*model->notice(), AppModel::Notice::error("Not available here", "No."));
  }
  {
    ConnectRig rig;
    auto model = rig.up();
    // An older device list is put in place so that the failed fetch is seen to clear it. The
    // notice must appear all the same.
    model->setDeviceSlots(DeviceSlots{});
    rig.api.behaviour["devices"].error = ApiError::network("Offline.");
    rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "device_limit_reached", "Full."),
                                                        ConnectRig::server("a")));
    EXPECT_FALSE(model->deviceSlots().has_value());
    EXPECT_EQ(*model->notice(), AppModel::Notice::deviceLimit());
  }
  {
    ConnectRig rig;
    auto model = rig.up();
    // Makes the retry fail with another text. The user must see "First.", the error that set off
    // the repair.
    rig.api.registerErrors = {ApiError(500, "later", "Second.")};
    rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "key_in_use", "First."),
                                                        ConnectRig::server("a")));
    EXPECT_EQ(*model->notice(), AppModel::Notice::error("Couldn’t connect", "First.")) << "the first error's text";
  }
  {
    ConnectRig rig;
    auto model = rig.up();
    // Stands for a retry already under way. The same error then ends in a notice instead of
    // another registration, which keeps the repair from looping.
    AppModelTestAccess::setRetryingKey(*model, true);
    rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "key_in_use", "Again."),
                                                        ConnectRig::server("a")));
    EXPECT_TRUE(rig.api.registered.empty()) << "never a second retry";
    EXPECT_EQ(*model->notice(), AppModel::Notice::error("Couldn’t connect", "Again."));
  }
}

TEST(AppModelRegister, AKeyErrorWithoutAPendingKeyDropsThePlansMadeWithTheDeletedKey) {
  for (std::string code : {"key_in_use", "key_retired"}) {
    ConnectRig rig;
    auto model = rig.up();
    rig.cache(rig.plan("b", "", 1h));
    rig.cache(rig.plan("gone", "", 1h));  // a server that left the fleet
    // The last argument gives this plan a different private key from the device's, which is what
    // must save it from the drop.
    rig.cache(rig.plan("c", "", 1h, "b3RoZXIga2V5IG9mIGFub3RoZXIgaW5zdGFsbGF0aW9uPQ=="));
    // The retry is made to fail, so what is left in the cache is the result of the drop alone.
    rig.api.behaviour["registerDevice"].error = ApiError(500, "later", "Later.");
    rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, code, "Key."), ConnectRig::server("a")));
    EXPECT_FALSE(rig.cached("b").has_value()) << code;
    // "gone" is not in the fleet, so a drop that went through the fleet's ids would miss it. What
    // decides is the key the plan was made with.
    EXPECT_FALSE(rig.cached("gone").has_value()) << code;
    EXPECT_TRUE(rig.cached("c").has_value()) << code << ": a plan of another key is not ours to drop";
  }
}

TEST(AppModelRegister, AKeyRetiredWithAPendingKeyAdoptsIt) {
  ConnectRig rig;
  auto model = rig.up();
  KeyRotation state;
  KeyRotation::Pending pending;
  auto pair = KeyRotation::newKeypair();
  pending.privateKey = pair.privateKey;
  pending.publicKey = pair.publicKey;
  pending.madeAt = ReferenceDate::from(rig.clock.wallNow() - 1h);
  // The pending key already has a profile for each location in the fleet, so adopting it can write
  // their plans without asking the service.
  for (std::string id : {"a", "b", "c"}) pending.profiles[id] = FakeModelApi::profileFor(id);
  state.pending = pending;
  // The model finds the pending key through the keychain, so the state has to be saved before the
  // error is handled.
  state.save(rig.keychain);
  rig.cache(rig.plan("old", "", 1h));
  rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "key_retired", "Retired."),
                                                      ConnectRig::server("a")));
  // Both halves of the pair are replaced by the pending ones; a private key beside the old public
  // one would not match.
  EXPECT_EQ(rig.keychain.string(Keychain::Key::tunnelPrivateKey), pair.privateKey);
  EXPECT_EQ(rig.keychain.string(Keychain::Key::tunnelPublicKey), pair.publicKey);
  EXPECT_FALSE(rig.cached("old").has_value());
  // These two come from the profiles stored with the pending key. "a" is left out because the
  // retry registers it, and it is the only registration made.
  for (std::string id : {"b", "c"}) {
    ASSERT_TRUE(rig.cached(id).has_value()) << id;
    EXPECT_EQ(rig.cached(id)->privateKey, pair.privateKey);
  }
  EXPECT_EQ(rig.api.registered, std::vector<std::string>{"a"});
  // The pending entry is used up by the adoption, so a second attempt finds none and returns
  // false.
  EXPECT_FALSE(KeyRotation::load(rig.keychain).pending.has_value());
  EXPECT_FALSE(rig.run(AppModelTestAccess::adoptPendingKey(*model))) << "nothing left to adopt";
}

TEST(AppModelRegister, ARotationPendingDropsThePendingKeyAndTellsTheService) {
  ConnectRig rig;
  auto model = rig.up();
  KeyRotation state;
  KeyRotation::Pending pending;
  pending.privateKey = "cHJpdg==";
  pending.publicKey = "pending-public";
  pending.madeAt = ReferenceDate::from(rig.clock.wallNow());
  state.pending = pending;
  state.save(rig.keychain);
  rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "rotation_pending", "Pending."),
                                                      ConnectRig::server("a")));
  // The pending pair is given up before the one retry.
  EXPECT_FALSE(KeyRotation::load(rig.keychain).pending.has_value());
  EXPECT_EQ(rig.api.registered.size(), 1u);
  // The service is told in the background, after the handler has returned, so the call is looked
  // for only once the rig is quiet.
  rig.quiet();
  ASSERT_EQ(rig.api.rotationAborts.size(), 1u);
  // The current public key comes first, then the one given up.
  EXPECT_EQ(rig.api.rotationAborts[0], std::make_pair(std::string(ConnectRig::devicePublic), std::string("pending-public")));
}

TEST(AppModelRegister, AKeyInUseDuringAConnectDialsTheRetriedPlan) {
  ConnectRig rig;
  auto model = rig.up();
  // One queued error: the connect's first registration fails and the retry goes through, which
  // makes two in all.
  rig.api.registerErrors = {ApiError(409, "key_in_use", "In use.")};
  rig.run(model->connect(std::string("a")));
  EXPECT_EQ(rig.api.registered.size(), 2u);
  ASSERT_EQ(rig.tunnel.connects.size(), 1u);
  // The tunnel must be dialled with the plan of the retry. The key of the first attempt has been
  // dropped, so a plan with it would no longer fit the device.
  EXPECT_NE(rig.tunnel.connects[0].privateKey, ConnectRig::devicePrivate);
  EXPECT_FALSE(model->notice().has_value());
}

// ---- leases and other locations ------------------------------------------------------------------

TEST(AppModelLeases, OtherLocationsAreRenewedInOneBatchAndAtMostEvery1800s) {
  ConnectRig rig;
  auto model = rig.up();
  model->setFleet({ConnectRig::server("a"), ConnectRig::server("b"), ConnectRig::server("c"),
                   ConnectRig::server("d"), ConnectRig::server("e")});
  // The batch answers for "b" and "d" only. The locations it leaves out must not be lost, so they
  // are registered singly.
  rig.api.batchValue = {{"b", FakeModelApi::profileFor("b")}, {"d", FakeModelApi::profileFor("d")}};
  rig.run(model->renewOtherLocations());
  EXPECT_EQ(rig.api.count("registerBatch"), 1u);
  EXPECT_EQ(rig.api.registered, (std::vector<std::string>{"a", "c", "e"})) << "the rest one by one, in fleet order";
  rig.run(model->renewOtherLocations());
  EXPECT_EQ(rig.api.count("registerBatch"), 1u) << "all cached, renewed lately";
  // A missing plan overrides the 1800 s wait, since that location would have nothing cached to
  // connect with.
  SharedStore::forgetCachedPlan("e", rig.keychain);
  rig.run(model->renewOtherLocations());
  EXPECT_EQ(rig.api.count("registerBatch"), 2u) << "one location lacks a plan";
  // One second past the limit, so the batch is due again although every location has a plan.
  rig.clock.advance(1801s);
  rig.run(model->renewOtherLocations());
  EXPECT_EQ(rig.api.count("registerBatch"), 3u);
}

TEST(AppModelLeases, AFailedBatchRegistersEveryOnlineServer) {
  ConnectRig rig;
  auto model = rig.up();
  // With the whole batch lost, each location is registered singly, the first one included.
  rig.api.behaviour["registerBatch"].error = ApiError::network("Offline.");
  rig.run(model->renewOtherLocations());
  EXPECT_EQ(rig.api.registered, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(AppModelLeases, WarmUpRules) {
  {
    // A stale lease drops the other plans and registers without renewing.
    ConnectRig rig;
    auto model = rig.up();
    rig.lease(1700s);
    rig.cache(rig.plan("b", "", 1h));
    rig.run(model->warmLeaseIfDue());
    // Checked before quiet(): the other plans are dropped within the call itself, while the
    // registration follows in the background.
    EXPECT_FALSE(rig.cached("b").has_value());
    rig.quiet();
    EXPECT_EQ(rig.api.count("renewLease"), 0u);
    EXPECT_EQ(rig.api.registered, std::vector<std::string>{"a"});
  }
  {
    // Half used: a renewal; two calls within 60 s start one.
    ConnectRig rig;
    auto model = rig.up();
    rig.lease(1000s);
    rig.run(model->warmLeaseIfDue());
    // Comes before the renewal has been given time to finish, and must not start another.
    rig.run(model->warmLeaseIfDue());
    rig.quiet();
    EXPECT_EQ(rig.api.count("renewLease"), 1u);
    EXPECT_TRUE(rig.api.registered.empty());
  }
  {
    // "lease_gone": the other plans go, then a registration.
    ConnectRig rig;
    auto model = rig.up();
    rig.lease(1000s);
    rig.cache(rig.plan("b", "", 1h));
    // A lease the service no longer knows cannot be renewed, so this answer is treated like a
    // stale lease: other plans out, then a new registration.
    rig.api.behaviour["renewLease"].error = ApiError(410, "lease_gone", "Gone.");
    rig.run(model->warmLeaseIfDue());
    rig.quiet();
    EXPECT_FALSE(rig.cached("b").has_value());
    EXPECT_EQ(rig.api.registered, std::vector<std::string>{"a"});
  }
  for (std::string activeServer : {"a", "b"}) {
    // A failed renewal registers; the new plan becomes active only over the same server's plan.
    ConnectRig rig;
    auto model = rig.up();
    rig.lease(1000s);
    auto old = rig.plan(activeServer, "", 1h);
    // Makes the old plan the active one. Its server decides whether the new plan for "a" may take
    // its place.
    SharedStore::save(old, rig.keychain);
    rig.api.behaviour["renewLease"].error = ApiError(500, "later", "Later.");
    rig.run(model->warmLeaseIfDue());
    rig.quiet();
    EXPECT_EQ(rig.api.registered, std::vector<std::string>{"a"});
    // With "a" active the plan is replaced. With "b" active it stays, because swapping in a plan
    // for "a" would change the location behind the user's back.
    EXPECT_EQ(SharedStore::loadPlan(rig.keychain) != old, activeServer == "a") << activeServer;
  }
  {
    // Nothing while the tunnel is busy, or when keys were never offered.
    ConnectRig rig;
    auto model = rig.up();
    rig.lease(1000s);
    // First refusal: the tunnel is reasserting. For the second, further down, the tunnel is at
    // rest again and only the missing key offer stands in the way.
    rig.tunnel.setState(TunnelState::of(K::reasserting));
    rig.run(model->warmLeaseIfDue());
    rig.tunnel.setState(TunnelState::of(K::disconnected));
    ConnectKeys::rememberOffer(false, rig.keychain);
    rig.run(model->warmLeaseIfDue());
    rig.quiet();
    EXPECT_EQ(rig.api.count("renewLease"), 0u);
    // A refused call leaves the time of the last warm-up untouched, so it does not use up the 60 s
    // in which another would be held back.
    EXPECT_EQ(AppModelTestAccess::lastLeaseWarm(*model), AppModel::WallTime{});
  }
}

TEST(AppModelLeases, AwaitingAWarmUpIsBounded) {
  ConnectRig rig;
  auto model = rig.up();
  auto start = rig.clock.monoNow();
  // With no warm-up to wait for, the call returns at once instead of sitting out its 6 s.
  rig.run(AppModelTestAccess::awaitLeaseWarm(*model, 6s));
  EXPECT_EQ(rig.seconds(start), 0.0) << "no warm-up ever started";
  rig.lease(1000s);
  // The renewal takes 20 s against a wait of 6 s, so the limit is what ends the wait.
  rig.api.behaviour["renewLease"].delay = 20s;
  rig.run(model->warmLeaseIfDue());
  start = rig.clock.monoNow();
  rig.run(AppModelTestAccess::awaitLeaseWarm(*model, 6s));
  // The elapsed time is a floating-point number of seconds, hence the small tolerance.
  EXPECT_NEAR(rig.seconds(start), 6.0, 1e-6);
  // Giving up the wait must not cancel the renewal, which a later connect can still profit from.
  EXPECT_EQ(rig.api.running, 1) << "the warm-up goes on";
}

TEST(AppModelLeases, AnOldActivePlanIsRenewedButNotSwappedUnderARunningTunnel) {
  for (bool connected : {false, true}) {
    ConnectRig rig;
    // Connected before the model is made: no reaction to it runs.
    if (connected) rig.tunnel.setState(TunnelState::of(K::connected));
    auto model = rig.up();
    // One second over the 12 hours, the smallest step in whole seconds that makes the plan old.
    auto old = rig.plan("a", "", 12h + 1s);
    SharedStore::save(old, rig.keychain);
    rig.run(model->renewLeaseIfStale());
    EXPECT_EQ(rig.api.registered, std::vector<std::string>{"a"});
    // Registration happens in both runs. The old plan is still the active one only when the tunnel
    // is connected, so that a running tunnel keeps the plan it was started with.
    EXPECT_EQ(SharedStore::loadPlan(rig.keychain) == old, connected);
  }
  ConnectRig rig;
  auto model = rig.up();
  SharedStore::save(rig.plan("a", "", 12h), rig.keychain);
  rig.run(model->renewLeaseIfStale());
  EXPECT_TRUE(rig.api.registered.empty()) << "exactly 12 hours is young enough";
}

}  // namespace
}  // namespace appModelRegisterTest
}  // namespace wren::test
