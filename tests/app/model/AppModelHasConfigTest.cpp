// The published "a plan is saved" field: taken from the store at start, then kept by every action
// that saves or clears the active plan, so that the screens never read the store themselves.

#include <gtest/gtest.h>

#include <functional>

#include "ConnectRig.h"
#include "core/tunnel/SharedStore.h"

namespace wren::test {
namespace appModelHasConfigTest {
namespace {

using namespace std::chrono_literals;
using Field = AppModel::Field;

// Follows the published hasConfig field from the first keychain read through the actions that save
// or clear the active plan. Each case prepares the store, builds a model, calls restoreStored,
// attaches a FieldLog and then acts, so that the field, the store and the observers can be
// compared. storeSession fills in tokens and an account for the cases that sign out, and has to
// run before signOut. It writes straight to the keychain, past the model.
void storeSession(Keychain& keychain) {
  keychain.set(std::optional<std::string>("access-1"), Keychain::Key::accessToken);
  keychain.set(std::optional<std::string>("refresh-1"), Keychain::Key::refreshToken);
  keychain.set(std::optional<std::string>(R"({"account_number":"1"})"), Keychain::Key::account);
}

TEST(AppModelHasConfig, UnsetUntilTheStoreIsReadThenAsStored) {
  for (bool stored : {false, true}) {
    SCOPED_TRACE(stored ? "a plan stored" : "no plan");
    ConnectRig rig;
    if (stored) SharedStore::save(rig.plan("a", "", 1min), rig.keychain);
    auto model = rig.make();
    EXPECT_FALSE(model->hasConfig()) << "construction reads no keychain";
    FieldLog log;
    model->addObserver(&log);
    rig.run(model->restoreStored());
    EXPECT_EQ(model->hasConfig(), stored);
    // One publication is expected in both rounds: finding no plan is a result too, and observers
    // must hear that the store has been read.
    EXPECT_EQ(log.count(Field::hasConfig), 1u);
    // The log is declared after the model and so is destroyed first; without this the model would
    // keep a pointer to a dead observer.
    model->removeObserver(&log);
  }
}

TEST(AppModelHasConfig, EveryActionThatSavesOrClearsThePlanPublishesIt) {
  struct Case {
    const char* name;
    bool storedBefore;
    std::function<void(ConnectRig&, AppModel&)> act;
    bool after;
  };
  const Case cases[] = {
      {"the first registration", false, [](ConnectRig& r, AppModel& m) { r.run(m.ensureProvisioned()); }, true},
      {"a connect that dials", false,
       [](ConnectRig& r, AppModel& m) {
         // The plan goes only into the cache for "b", not into the active place, so hasConfig is
         // still false until the connect saves it.
         r.cache(r.plan("b", "", 1min));
         r.run(m.connect(std::string("b")));
       },
       true},
      {"the sign-in device", false,
       [](ConnectRig& r, AppModel& m) { r.run(m.applySignInDevice("a", FakeModelApi::profileFor("a"))); }, true},
      {"sign-out", true,
       [](ConnectRig& r, AppModel& m) {
         storeSession(r.keychain);
         r.run(m.signOut());
       },
       false},
      {"account deletion", true, [](ConnectRig& r, AppModel& m) { r.run(m.deleteAccount()); }, false},
      {"half a key pair replaced", true,
       [](ConnectRig& r, AppModel& m) {
         // With only the private half left, tunnelKeys has to replace the pair, and the saved plan
         // goes with the old key.
         r.keychain.remove(Keychain::Key::tunnelPublicKey);
         r.run(m.tunnelKeys());
       },
       false},
      {"a key the service did not forget, after a plan came back", true,
       [](ConnectRig& r, AppModel& m) {
         storeSession(r.keychain);
         r.api.forgetConfirmed = false;
         // The delay keeps the service's answer open after signOut returns. In that second a new
         // plan is applied and hasConfig turns true; then the answer arrives, saying the key was
         // not forgotten, and waitForSignOut ends with the plan cleared again.
         r.api.behaviour["signOutWith"].delay = 1s;
         r.run(m.signOut());
         r.run(m.applySignInDevice("a", FakeModelApi::profileFor("a")));
         // A failure here leaves only this lambda; the checks after act still run.
         ASSERT_TRUE(m.hasConfig());
         r.run(m.waitForSignOut());
       },
       false},
      {"tracker blocking", true, [](ConnectRig& r, AppModel& m) { r.run(m.setDnsBlocking(true)); }, false},
      {"a removed cut", true,
       [](ConnectRig& r, AppModel& m) {
         SharedStore::Outcome cut;
         cut.kind = SharedStore::Outcome::Kind::cutRemoved;
         // The outcome has to be waiting in the tunnel before becameActive, which is the call that
         // picks it up.
         r.tunnel.setPendingOutcome(cut);
         r.run(m.becameActive());
         m.becameInactive();
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ConnectRig rig;
    if (c.storedBefore) SharedStore::save(rig.plan("a", "", 1min), rig.keychain);
    auto model = rig.up();
    rig.run(model->restoreStored());
    ASSERT_EQ(model->hasConfig(), c.storedBefore);
    FieldLog log;
    // Attached after restoreStored, so the publication made by the restore is not counted as the
    // action's.
    model->addObserver(&log);
    c.act(rig, *model);
    rig.settle();
    EXPECT_EQ(model->hasConfig(), c.after);
    EXPECT_EQ(rig.run(model->configSaved()), c.after) << "the field says what the store holds";
    // At least one, not exactly one: the case with the late key answer goes to true and back to
    // false.
    EXPECT_GE(log.count(Field::hasConfig), 1u) << "observers heard of it";
    model->removeObserver(&log);
  }
}

}  // namespace
}  // namespace appModelHasConfigTest
}  // namespace wren::test
