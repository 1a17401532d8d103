// Sign-in commit, sign-out (durable at once), account deletion and the reset of this computer.

#include <gtest/gtest.h>

#include "ModelRig.h"
#include "app/model/TunnelKeys.h"
#include "core/keys/ConnectKeys.h"
#include "core/tunnel/SharedStore.h"
#include "platform/bytes/Bytes.h"
#include "platform/fs/ReentrantFileLock.h"

namespace wren::test {
namespace appModelSessionTest {
namespace {

using namespace std::chrono_literals;
using Notice = AppModel::Notice;

// Every test that needs a stored session calls this before rig.make(), so the keychain is already
// filled when the model is built. The values matter later: "access-1" and "refresh-1" are the
// tokens the sign-out test expects the service to receive.
void storeSession(Keychain& keychain) {
  keychain.set(std::optional<std::string>("access-1"), Keychain::Key::accessToken);
  keychain.set(std::optional<std::string>("refresh-1"), Keychain::Key::refreshToken);
  keychain.set(std::optional<std::string>(R"({"account_number":"1"})"), Keychain::Key::account);
}

TEST(AppModelKeys, ANewPrivateKeyIsAClampedScalarAndThePairIsKept) {
  ModelRig rig;
  auto key = TunnelKeys::newPrivateKey(rig.env.ownRandom);
  // A key is 32 bytes: thirty of them fill ten base64 groups (40 characters), and the last two
  // need one more padded group, which makes 44.
  ASSERT_EQ(key.size(), 44u);
  auto raw = base64::decode(key);
  ASSERT_TRUE(raw);
  // Clamping for X25519 clears the low three bits of the first byte, so the scalar is a multiple
  // of 8.
  EXPECT_EQ((*raw)[0] & 0x07, 0);
  // In the last byte clamping clears bit 7 and sets bit 6, so the mask 0xC0 must leave exactly
  // 0x40.
  EXPECT_EQ((*raw)[31] & 0xC0, 0x40);
  EXPECT_EQ(TunnelKeys::publicKey(key).size(), 44u);
  // Text that cannot be decoded gives an empty public key instead of an exception, so a caller has
  // to test for empty.
  EXPECT_EQ(TunnelKeys::publicKey("not base64"), "");

  auto model = rig.make();
  // Only the private half is stored here. tunnelKeys() must treat that as no pair at all, since
  // deriving the missing public key would bring back the same private key.
  rig.keychain.set(std::optional<std::string>(key), Keychain::Key::tunnelPrivateKey);
  auto pair = rig.run(model->tunnelKeys());
  EXPECT_NE(pair.first, key) << "a private key alone makes a whole new pair";
  EXPECT_EQ(pair.second, TunnelKeys::publicKey(pair.first));
  // The second call has to read back what the first one stored. A pair made anew for each call
  // would differ.
  EXPECT_EQ(rig.run(model->tunnelKeys()), pair);
}

TEST(AppModelKeys, CallersThatAskAtOnceOnAFreshInstallGetTheOnePairStored) {
  // The pair is read and made on the blocking pool: two callers that both found none must not each
  // make one (the device would register with a key the keychain no longer holds).
  for (int round = 0; round < 20; ++round) {
    // Each round starts from an empty keychain, because a race can only happen while no pair is
    // stored. The rounds are repeated since one lucky schedule would prove nothing.
    ModelRig rig;
    auto model = rig.make();
    std::vector<std::pair<std::string, std::string>> got;
    for (int n = 0; n < 4; ++n) {
      // All four calls are spawned before settle() is asked to run them, so they overlap. Awaiting
      // them one by one would let the first finish and store its pair before the second looked.
      boost::asio::co_spawn(rig.io, model->tunnelKeys(),
                            [&got](std::exception_ptr e, std::pair<std::string, std::string> pair) {
                              // A call that throws adds nothing here, so the count of four below
                              // also proves that none of them failed.
                              if (!e) got.push_back(std::move(pair));
                            });
    }
    rig.settle();
    ASSERT_EQ(got.size(), 4u);
    for (const auto& pair : got) EXPECT_EQ(pair, got.front());
    // Four equal answers are not enough: the shared pair must also be the one that ended up in the
    // keychain.
    EXPECT_EQ(rig.keychain.string(Keychain::Key::tunnelPrivateKey), got.front().first);
  }
}

TEST(AppModelSignIn, CommitWithTheSignInDevicePublishesAndProvisionsInOrder) {
  ModelRig rig;
  DeviceProfile profile;
  profile.server.id = "lt1";
  profile.server.host = "lt1.example.test";
  profile.server.ports = {51820};
  rig.api.signInDevice = ModelApi::SignInDevice{"lt1", profile};
  rig.api.signInFleet = std::vector<FleetServer>{ModelRig::server("de1"), ModelRig::server("lt1")};
  // The value after "gclid=" has eight characters, just long enough to be reported. The
  // attributions check at the end depends on that.
  rig.defaults.set("install_referrer", std::string("gclid=abcdefgh"));
  auto model = rig.make();
  // Both servers start out marked as needing a fresh plan. The sign-in device brings a profile for
  // lt1 only, so lt1 must leave the set and de1 must stay.
  AppModelTestAccess::setNeedsFreshPlan(*model, {"lt1", "de1"});
  model->setPendingAction(AppModel::PendingAction::signIn());
  // The redeem call is handed over as a function, so finishSignIn decides when it runs. The
  // waiting-for-sign-out test further down relies on this.
  auto step = rig.run(model->finishSignIn("browser", [&] { return rig.api.linkRedeem("code"); }));
  EXPECT_FALSE(step);
  EXPECT_TRUE(model->isSignedIn());
  EXPECT_FALSE(model->pendingAction()) << "a pending sign-in is dropped";
  EXPECT_EQ(rig.defaults.getString("sign_in_method"), "browser");
  EXPECT_EQ(rig.defaults.getBool("welcome_seen"), true);
  EXPECT_EQ(rig.api.funnels, (std::vector<std::string>{"sign_in"}));
  // Provisioning and the forced sync go on after finishSignIn has returned, so the checks on
  // plans, fleet and attributions have to wait for the rig to fall quiet.
  rig.quiet();
  // The sign-in device's plan is the active plan and the cached plan of its server.
  auto active = SharedStore::loadPlan(rig.keychain);
  ASSERT_TRUE(active);
  EXPECT_EQ(active->profile.server.id, "lt1");
  // The test never sets an MTU on a plan, so a positive value must have been filled in while the
  // plan was built from the profile.
  EXPECT_EQ(active->mtu > 0, true);
  EXPECT_TRUE(SharedStore::cachedPlan("lt1", rig.keychain));
  EXPECT_EQ(model->selectedServerId(), "lt1");
  EXPECT_EQ(AppModelTestAccess::needsFreshPlan(*model), (AppModel::IdSet{"de1"}));
  EXPECT_FALSE(model->exitHidden());
  EXPECT_EQ(model->fleet().size(), 2u);
  EXPECT_FALSE(model->signInStep()) << "cleared once the provisioning step is done";
  EXPECT_FALSE(model->busy());
  EXPECT_EQ(rig.api.attributions, (std::vector<std::string>{"gclid=abcdefgh"}));
  EXPECT_EQ(rig.api.count("status"), 1u) << "the forced sync ran alongside";
}

TEST(AppModelSignIn, ASavedPlanStaysActiveAndAFailedSignInShowsItsText) {
  ModelRig rig;
  TunnelPlan saved;
  saved.profile.server.id = "old";
  saved.profile.server.host = "old.example.test";
  // An active plan is saved before the model exists. This is the one difference that matters from
  // the previous test, where no plan was stored and the sign-in device's plan became the active
  // one.
  SharedStore::save(saved, rig.keychain);
  DeviceProfile profile;
  profile.server.id = "lt1";
  rig.api.signInDevice = ModelApi::SignInDevice{"lt1", profile};
  auto model = rig.make();
  rig.api.behaviour["signInGoogle"].error = ApiError(400, "bad_token", "Bad token");
  // The first attempt fails with the scripted error. It must leave no step text and no busy flag
  // behind, or the second attempt would start from a stuck state.
  rig.run(model->signInGoogle("t"));
  EXPECT_EQ(model->notice(), Notice::error("Couldn’t sign in", "Bad token"));
  EXPECT_FALSE(model->signInStep());
  EXPECT_FALSE(model->busy());
  rig.api.behaviour["signInGoogle"].error.reset();
  model->setNotice(std::nullopt);
  rig.run(model->signInGoogle("t"));
  // signInGoogle returns while the connection is still being prepared, so the step text is checked
  // before quiet() lets that work finish.
  EXPECT_EQ(model->signInStep(), "Preparing your connection…");
  rig.quiet();
  // The sign-in changes the selection and the plan cache but not the active plan: "old" stays
  // active while lt1 is selected and cached.
  EXPECT_EQ(SharedStore::loadPlan(rig.keychain)->profile.server.id, "old");
  EXPECT_EQ(model->selectedServerId(), "lt1");
  EXPECT_TRUE(SharedStore::cachedPlan("lt1", rig.keychain));
}

TEST(AppModelSignIn, ReferrerIsReportedOnlyWhenItMatches) {
  struct Case {
    const char* referrer;
    bool sent;
  };
  // The rule is a known click-id name followed by at least eight characters from letters, digits,
  // "_" and "-". "abc_-12" has seven and is refused, "abc_-123" has eight and passes, the space
  // breaks the fourth case, and "utm" is not an accepted name.
  const Case cases[] = {{"gclid=abc_-12", false}, {"gclid=abc_-123", true}, {"gbraid=abcdefgh", true}, {"wbraid=abcd efgh", false},
                        {"utm=abcdefghij", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.referrer);
    // A rig per case keeps the persisted "sent" flag of one case from suppressing the report of
    // the next.
    ModelRig rig;
    rig.defaults.set("install_referrer", std::string(c.referrer));
    auto model = rig.make();
    rig.run(model->sendInstallReferrer());
    // The repeat shows that a report goes out once: the flag stored by the first call stops the
    // second. A referrer that was refused leaves the flag unset.
    rig.run(model->sendInstallReferrer());
    EXPECT_EQ(rig.api.attributions.size(), c.sent ? 1u : 0u);
    EXPECT_EQ(rig.defaults.getBool("install_referrer_sent").value_or(false), c.sent);
  }
}

// At the moment the model is about to show signed out, what a process started then would find.
struct SessionAtSignOut final : AppModelObserver {
  explicit SessionAtSignOut(std::filesystem::path dir) : dir(std::move(dir)) {}
  void willChange(AppModel::Field field) override {
    // Only the first change of the account is recorded. A later one would overwrite the state that
    // existed when the model was about to show signed out.
    if (field != AppModel::Field::account || found) return;
    // A second keychain is opened over the same file, so it sees what has reached the disk. The
    // rig's own keychain object could not prove that the removal is durable.
    Keychain reopened("wren-test", std::make_shared<FileSecretStore>(dir, "keychain.json", [](std::string_view) {}));
    found = std::vector<bool>{reopened.data(Keychain::Key::accessToken).has_value(),
                              reopened.data(Keychain::Key::refreshToken).has_value(),
                              reopened.data(Keychain::Key::account).has_value()};
  }
  std::filesystem::path dir;
  std::optional<std::vector<bool>> found;
};

TEST(AppModelSignOut, TheSessionIsGoneBeforeTheModelShowsSignedOut) {
  ModelRig rig;
  storeSession(rig.keychain);
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  auto pair = rig.run(model->tunnelKeys());
  rig.settle();
  // An io_context that has run out of work is stopped, and running it again would return at once.
  // restart() lets the sign-out spawned below make progress.
  rig.io.restart();
  // With the tunnel reported as up, the job that tells the service has something to wait for. That
  // leaves a gap in which signOuts can be seen to be empty.
  rig.tunnelUp = true;
  // The directory has to be the one the rig's keychain writes to. In any other place the reopened
  // keychain would find no session whatever the model did.
  SessionAtSignOut watch(rig.dir.path() / "secrets");
  // The observer is added after setAccount above, so that earlier change of the account is not
  // taken for the sign-out.
  model->addObserver(&watch);
  bool done = false;
  // The coroutine is spawned and driven by runUntil so that the test stops as soon as signOut
  // returns, before the background job has reached the service.
  boost::asio::co_spawn(rig.io, model->signOut(), [&](std::exception_ptr) { done = true; });
  ASSERT_TRUE(rig.runUntil([&] { return done; }));
  // The watch is declared after the model and is destroyed before it, so it must be unregistered
  // or the model would keep a dangling pointer.
  model->removeObserver(&watch);
  // A process killed once the window showed signed out starts signed out: a fresh keychain over the
  // same files saw no session then.
  ASSERT_TRUE(watch.found);
  EXPECT_EQ(*watch.found, (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(model->isSignedIn());
  EXPECT_TRUE(rig.api.signOuts.empty()) << "the service is told only once the tunnel is down or 3 s passed";
  auto start = rig.clock.monoNow();
  ASSERT_TRUE(rig.runUntil([&] { return !rig.api.signOuts.empty(); }));
  EXPECT_LE(rig.clock.monoNow() - start, 3s);
  ASSERT_EQ(rig.api.signOuts.size(), 1u);
  // The keychain was emptied before this call went out, so the job must carry its own copies of
  // the tokens and the public key taken before the clearing.
  EXPECT_EQ(rig.api.signOuts[0].access, "access-1");
  EXPECT_EQ(rig.api.signOuts[0].refresh, "refresh-1");
  EXPECT_EQ(rig.api.signOuts[0].publicKey, pair.second);
  rig.run(model->waitForSignOut());
  EXPECT_TRUE(rig.keychain.data(Keychain::Key::tunnelPrivateKey)) << "a confirmed sign-out keeps the pair";
}

TEST(AppModelSignOut, ClearsTheSignedInStateAndKeepsTheRest) {
  ModelRig rig;
  storeSession(rig.keychain);
  for (auto key : {Keychain::Key::workingPorts, Keychain::Key::lastGoodRelay, Keychain::Key::lastGoodTCPRoad,
                   Keychain::Key::altFailed, Keychain::Key::planCache, Keychain::Key::profile, Keychain::Key::lastHop,
                   Keychain::Key::lastOutcome, Keychain::Key::fleetCache, Keychain::Key::portHint,
                   Keychain::Key::rotationState, Keychain::Key::connectKeysRecord, Keychain::Key::apiPort,
                   Keychain::Key::backupEndpoints, Keychain::Key::edgeState, Keychain::Key::roadLedger,
                   Keychain::Key::stalledRoads, Keychain::Key::networkNeedsDoor, Keychain::Key::networkCountry,
                   Keychain::Key::skipVPN, Keychain::Key::localSites, Keychain::Key::localRoutes,
                   Keychain::Key::planCacheBuild, Keychain::Key::sessionOn, Keychain::Key::connectKeysOffered}) {
    // Together with storeSession and the tunnelKeys() call below, this gives a value to each key
    // checked later. A key found missing was therefore removed, and a key found present was
    // spared.
    rig.keychain.set(std::optional<std::string>("x"), key);
  }
  rig.defaults.set("whoamiCache", SettingsStore::Dictionary{{"direct", "192.0.2.1"}});
  rig.defaults.set("kill_switch", true);
  rig.defaults.set("sign_in_method", std::string("browser"));
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  model->setFleet({ModelRig::server("a")});
  model->setLatency({{"a", 10}});
  model->setLatencyStale({"a"});
  model->setDeviceSlots(DeviceSlots{});
  model->setWhoami(WhoAmI{"192.0.2.1", "", ""});
  model->setSetupFailed(true);
  // This makes the key pair that the list of kept keys expects to find after a confirmed sign-out.
  rig.run(model->tunnelKeys());
  rig.run(model->signOut());
  // signOut returns before the service has answered. The fate of the key pair depends on that
  // answer, so the keychain is checked only after the job has ended.
  rig.run(model->waitForSignOut());
  EXPECT_FALSE(model->account());
  EXPECT_TRUE(model->fleet().empty());
  EXPECT_TRUE(model->latency().empty());
  EXPECT_TRUE(model->latencyStale().empty());
  EXPECT_FALSE(model->deviceSlots());
  EXPECT_FALSE(model->whoami());
  EXPECT_FALSE(model->setupFailed());
  EXPECT_EQ(rig.tunnel.disconnects, 1);
  // What goes is the session and what was learned or planned for it: tokens, account, plans, fleet
  // and the connection hints tied to them.
  for (auto key : {Keychain::Key::accessToken, Keychain::Key::refreshToken, Keychain::Key::account,
                   Keychain::Key::workingPorts, Keychain::Key::lastGoodRelay, Keychain::Key::lastGoodTCPRoad,
                   Keychain::Key::altFailed, Keychain::Key::planCache, Keychain::Key::profile, Keychain::Key::lastHop,
                   Keychain::Key::lastOutcome, Keychain::Key::fleetCache, Keychain::Key::portHint,
                   Keychain::Key::rotationState, Keychain::Key::connectKeysRecord}) {
    EXPECT_FALSE(rig.keychain.data(key)) << Keychain::Key(key).rawValue();
  }
  // What stays is mostly about this computer and its network, along with the key pair, which
  // survives because the service confirmed the forget. planCacheBuild stays although planCache
  // itself is removed.
  for (auto key : {Keychain::Key::apiPort, Keychain::Key::backupEndpoints, Keychain::Key::edgeState,
                   Keychain::Key::roadLedger, Keychain::Key::stalledRoads, Keychain::Key::networkNeedsDoor,
                   Keychain::Key::networkCountry, Keychain::Key::skipVPN, Keychain::Key::localSites,
                   Keychain::Key::localRoutes, Keychain::Key::planCacheBuild, Keychain::Key::sessionOn,
                   Keychain::Key::connectKeysOffered, Keychain::Key::tunnelPrivateKey, Keychain::Key::tunnelPublicKey}) {
    EXPECT_TRUE(rig.keychain.data(key)) << Keychain::Key(key).rawValue();
  }
  EXPECT_FALSE(rig.defaults.contains("whoamiCache"));
  EXPECT_EQ(rig.defaults.getBool("kill_switch"), true);
  EXPECT_EQ(rig.defaults.getString("sign_in_method"), "browser");
  EXPECT_EQ(rig.api.count("locations"), 1u) << "the forced sync ran signed out";
}

TEST(AppModelSignOut, AnUnconfirmedForgetCostsTheKeyPairAndASignInWaitsForTheJob) {
  ModelRig rig;
  storeSession(rig.keychain);
  rig.api.forgetConfirmed = false;
  // The delay keeps the sign-out job running on the rig's clock after signOut has returned, so the
  // sign-in below really starts while the job is unfinished.
  rig.api.behaviour["signOutWith"].delay = 2s;
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  rig.run(model->tunnelKeys());
  rig.run(model->signOut());
  auto start = rig.clock.monoNow();
  rig.run(model->finishSignIn("browser", [&] { return rig.api.linkRedeem("c"); }));
  EXPECT_GE(rig.clock.monoNow() - start, 2s) << "the sign-in waited for the sign-out job";
  auto redeem = std::find(rig.api.calls.begin(), rig.api.calls.end(), "linkRedeem");
  auto signOut = std::find(rig.api.calls.begin(), rig.api.calls.end(), "signOutWith");
  // The call log proves the order directly. If the sign-out call had never been made, find would
  // return end() and this comparison would fail.
  EXPECT_LT(signOut, redeem);
  // The service did not confirm that it forgot the device, so the pair is dropped. With a
  // confirmed forget it is kept, as the tests above show.
  EXPECT_FALSE(rig.keychain.data(Keychain::Key::tunnelPrivateKey));
  EXPECT_FALSE(rig.keychain.data(Keychain::Key::tunnelPublicKey));
}

TEST(AppModelKeys, DroppingTheKeyPairDropsThePlansMadeForIt) {
  // A sign-out whose forget the service did not confirm, with plans cached after the clearing (a
  // sign-in device that arrived meanwhile).
  ModelRig rig;
  storeSession(rig.keychain);
  rig.api.forgetConfirmed = false;
  // The one-second delay holds the job open, so the plans saved below land after the sign-out's
  // clearing and before the key pair is dropped.
  rig.api.behaviour["signOutWith"].delay = std::chrono::seconds(1);
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  rig.run(model->tunnelKeys());
  rig.run(model->signOut());
  TunnelPlan plan;
  plan.profile.server.id = "a";
  SharedStore::save(plan, rig.keychain);
  SharedStore::cache(plan, "a", rig.keychain);
  rig.run(model->waitForSignOut());
  EXPECT_FALSE(rig.keychain.data(Keychain::Key::tunnelPublicKey));
  // The plans were stored after the clearing, so their absence can only come from dropping the
  // pair they were made for. Both the active plan and the cached one must go.
  EXPECT_FALSE(rig.run(model->configSaved()));
  EXPECT_FALSE(SharedStore::cachedPlan("a", rig.keychain));

  // A public key gone alone: the new pair replaces the private key too, and the plans go.
  auto first = rig.run(model->tunnelKeys());
  SharedStore::save(plan, rig.keychain);
  // Half a pair counts as a lost pair. The private key is replaced with it, and the plan saved
  // just above no longer fits the new key.
  rig.keychain.remove(Keychain::Key::tunnelPublicKey);
  auto second = rig.run(model->tunnelKeys());
  EXPECT_NE(first.first, second.first);
  EXPECT_FALSE(rig.run(model->configSaved()));
  // A first pair on a fresh install leaves the plans alone.
  ModelRig fresh;
  // This keychain holds a plan but neither half of a pair. Making the first pair replaces nothing,
  // so the plan must survive.
  SharedStore::save(plan, fresh.keychain);
  auto other = fresh.make();
  fresh.run(other->tunnelKeys());
  EXPECT_TRUE(fresh.run(other->configSaved()));
}

TEST(AppModelAccount, DeletionFailureAndSuccess) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  rig.run(model->tunnelKeys());
  // The lease record is stored so that the last check can tell a deletion from a sign-out, which
  // would remove it.
  ConnectKeys::save(ConnectKeys::Record{1800, 300, 1.0}, rig.keychain);
  rig.api.behaviour["deleteAccount"].error = ApiError::network("The service could not be reached.");
  rig.run(model->deleteAccount());
  EXPECT_EQ(model->notice(), Notice::error("Couldn’t delete the account", "The service could not be reached."));
  EXPECT_TRUE(model->isSignedIn());
  // The tunnel is stopped even though the deletion then fails. The account and the signed-in state
  // stay, so the user can try again.
  EXPECT_EQ(rig.tunnel.disconnects, 1);
  EXPECT_FALSE(model->busy());
  rig.api.behaviour["deleteAccount"].error.reset();
  rig.run(model->deleteAccount());
  // The notice left by the failed attempt must be gone after the successful one.
  EXPECT_FALSE(model->notice());
  EXPECT_FALSE(model->isSignedIn());
  // Deleting the account also costs the key pair, unlike a confirmed sign-out.
  EXPECT_FALSE(rig.keychain.data(Keychain::Key::tunnelPublicKey));
  EXPECT_TRUE(rig.keychain.data(Keychain::Key::connectKeysRecord)) << "only a sign-out deletes the lease record";
}

TEST(AppModelAccount, SwitchingTheAccountAsksForASignIn) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  model->setNotice(Notice::deviceLimit());
  rig.run(model->switchAccount());
  // The device-limit notice belongs to the account being left, so it must not remain beside the
  // request to sign in.
  EXPECT_FALSE(model->notice());
  EXPECT_FALSE(model->isSignedIn());
  EXPECT_EQ(model->pendingAction(), AppModel::PendingAction::signIn());
}

TEST(AppModelReset, TheFileStoreIsErasedTheSettingsClearedAndTheAppRelaunched) {
  ModelRig rig;
  storeSession(rig.keychain);
  // The proof key is written and read through its own accessors, so it is checked separately from
  // the loop over allCases below.
  rig.keychain.setRequestProofKey(toBytes("proof"));
  rig.defaults.set("kill_switch", true);
  auto model = rig.make();
  model->setAccount(Account{"1", {}, 5, false, false});
  rig.run(model->tunnelKeys());
  auto failure = rig.run(model->resetThisComputer());
  EXPECT_FALSE(failure);
  EXPECT_EQ(rig.api.count("signOutWith"), 1u) << "signed in: the service is told first";
  EXPECT_EQ(rig.tunnel.removals, 1);
  // A sign-out alone spares many of these keys, so going through allCases proves that the whole
  // store was erased.
  for (auto key : Keychain::Key::allCases) EXPECT_FALSE(rig.keychain.data(key)) << key.rawValue();
  EXPECT_FALSE(rig.keychain.requestProofKey());
  EXPECT_TRUE(rig.defaults.keys().empty());
  EXPECT_EQ(rig.system.autostartRemovals, 1);
  // The relaunch and the quit are each expected exactly once: the new process takes over and this
  // one ends.
  EXPECT_EQ(rig.system.relaunches, 1);
  EXPECT_EQ(rig.system.quits, 1);
}

// A back end whose erase does nothing and says it failed (a keyring that refused).
class RefusingErase final : public SecretStore {
 public:
  explicit RefusingErase(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}
  // Everything except the erase is forwarded, so the sign-out part of a reset works as usual and
  // the failure comes from eraseAll alone.
  Read read(std::string_view name) override { return inner_->read(name); }
  bool write(std::string_view name, ByteView bytes) override { return inner_->write(name, bytes); }
  bool remove(std::span<const std::string_view> names) override { return inner_->remove(names); }
  bool eraseAll() override { return false; }

 private:
  std::shared_ptr<SecretStore> inner_;
};

TEST(AppModelReset, AFailedEraseIsReportedAndNothingIsRelaunched) {
  ModelRig rig;
  auto file = std::make_shared<FileSecretStore>(rig.dir.path() / "secrets2", "keychain.json", [](std::string_view) {});
  // The keychain is replaced before rig.make(), so the model is built on the refusing store. It
  // has its own directory and lock file, apart from the rig's usual ones.
  rig.keychain = Keychain("wren-test", std::make_shared<RefusingErase>(file),
                          std::make_shared<fs::ReentrantFileLock>(rig.dir.path() / "secrets2.lock"), false);
  rig.keychain.set(std::optional<std::string>("k"), Keychain::Key::tunnelPrivateKey);
  auto model = rig.make();
  auto failure = rig.run(model->resetThisComputer());
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->find("could not be erased"), std::string::npos);
  // After a failed erase the app must stay open, since a relaunch or a quit would take the error
  // text away before it could be read.
  EXPECT_EQ(rig.system.relaunches, 0);
  EXPECT_EQ(rig.system.quits, 0);
  // The outcome is the model's notice, which the window shows signed out as well (the sign-out
  // took the page that asked away).
  EXPECT_FALSE(model->isSignedIn());
  EXPECT_EQ(model->notice(), AppModel::Notice::error("Couldn’t reset this computer", *failure));
}

}  // namespace
}  // namespace appModelSessionTest
}  // namespace wren::test
