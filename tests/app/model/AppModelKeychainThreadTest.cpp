// A keyring may keep any keychain call waiting for seconds (a locked collection, a slow Secret
// Service), so the model makes none on its main executor. One scripted session over a store that
// notes the thread of every call: start, sign in, register, connect, change every setting that is
// stored, block trackers, a device limit that grew, key rotation and its refusals, a location that
// went offline, disconnect, sign out and reset. A path added later that calls the keychain on the
// main executor fails here.

#include <gtest/gtest.h>

#include <mutex>
#include <sstream>
#include <thread>

#include "ModelRig.h"
#include "core/keys/KeyRotation.h"
#include "core/tunnel/SharedStore.h"
#include "platform/fs/ReentrantFileLock.h"

namespace wren::test {
namespace appModelKeychainThreadTest {
namespace {

using namespace std::chrono_literals;
using K = TunnelState::Kind;

// Notes every call with the step of the script it came in, and whether it ran on the thread that
// made the store (the test's, which runs the main executor; the blocking pool's threads are others).
// The test's own reads and fills are left out.
class ThreadLog final : public SecretStore {
 public:
  explicit ThreadLog(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}

  Read read(std::string_view name) override {
    note("read ", name);
    return inner_->read(name);
  }
  bool write(std::string_view name, ByteView bytes) override {
    note("write ", name);
    return inner_->write(name, bytes);
  }
  bool remove(std::span<const std::string_view> names) override {
    std::string joined;
    for (auto n : names) joined += std::string(joined.empty() ? "" : ",") + std::string(n);
    note("remove ", joined);
    return inner_->remove(names);
  }
  bool eraseAll() override {
    note("erase", "");
    return inner_->eraseAll();
  }

  /// Main thread only.
  void step(std::string name) {
    std::lock_guard held(mutex_);
    step_ = std::move(name);
    calls_[step_];
  }
  void testSide(bool on) { testSide_ = on; }
  std::vector<std::string> onMain() const {
    std::lock_guard held(mutex_);
    return onMain_;
  }
  /// Calls anywhere, by step.
  std::map<std::string, int> calls() const {
    std::lock_guard held(mutex_);
    return calls_;
  }

 private:
  void note(std::string_view what, std::string_view name) {
    bool main = std::this_thread::get_id() == main_;
    if (main && testSide_) return;
    std::lock_guard held(mutex_);
    ++calls_[step_];
    if (main) onMain_.push_back(step_ + ": " + std::string(what) + std::string(name));
  }

  const std::thread::id main_ = std::this_thread::get_id();
  std::shared_ptr<SecretStore> inner_;
  mutable std::mutex mutex_;
  std::string step_ = "before the model";
  std::map<std::string, int> calls_;
  std::vector<std::string> onMain_;
  // Written and read on the main thread only.
  bool testSide_ = false;
};

// The test's own use of the store, left out of the log.
struct TestSide {
  explicit TestSide(ThreadLog& log) : log(log) { log.testSide(true); }
  ~TestSide() { log.testSide(false); }
  ThreadLog& log;
};

SharedStore::Outcome removedByTheSystem() {
  SharedStore::Outcome cut;
  cut.kind = SharedStore::Outcome::Kind::cutRemoved;
  cut.serverId = "a";
  return cut;
}

void storePendingKey(ModelRig& rig) {
  KeyRotation state;
  KeyRotation::Pending pending;
  auto pair = KeyRotation::newKeypair();
  pending.privateKey = pair.privateKey;
  pending.publicKey = pair.publicKey;
  pending.madeAt = ReferenceDate::from(rig.clock.wallNow() - 1h);
  for (std::string id : {"a", "b", "c"}) pending.profiles[id] = FakeModelApi::profileFor(id);
  state.pending = pending;
  state.save(rig.keychain);
}

TEST(AppModelKeychainThread, AWholeSessionMakesNoKeychainCallOnTheMainExecutor) {
  ModelRig rig;
  auto file = std::make_shared<FileSecretStore>(rig.dir.path() / "logged", "keychain.json", [](std::string_view) {});
  auto log = std::make_shared<ThreadLog>(file);
  rig.keychain =
      Keychain("wren-test", log, std::make_shared<fs::ReentrantFileLock>(rig.dir.path() / "logged.lock"), false);
  rig.defaults.set("disclosure_accepted", true);
  rig.api.fleetValue = {ModelRig::server("a"), ModelRig::server("b"), ModelRig::server("c")};
  rig.tunnel.disconnectStops = true;

  log->step("start");
  rig.tunnel.setPendingOutcome(removedByTheSystem());
  {
    TestSide side(*log);
    SharedStore::save(TunnelPlan(FakeModelApi::profileFor("a"), "cHJpdg==", "net", ReferenceDate::from(rig.clock.wallNow())),
                      rig.keychain);
  }
  auto model = rig.make();
  rig.run(model->start());
  rig.quiet(5s);
  EXPECT_FALSE(model->hasConfig()) << "the configuration the system removed took the saved plan";

  log->step("sign in");
  rig.api.signInDevice = ModelApi::SignInDevice{"a", FakeModelApi::profileFor("a")};
  rig.api.signInFleet = rig.api.fleetValue;
  EXPECT_FALSE(rig.run(model->verifyEmail("user@example.test", "123456")));
  rig.quiet(5s);
  ASSERT_TRUE(model->isSignedIn());
  EXPECT_TRUE(model->hasConfig()) << "the sign-in device's plan is the active plan";

  log->step("register");
  rig.run(model->provision(ModelRig::server("b")));
  rig.run(model->renewOtherLocations());
  rig.quiet(5s);

  log->step("connect");
  rig.tunnel.statesOnConnect = {TunnelState::of(K::connecting), TunnelState::of(K::connected)};
  rig.run(model->connect(std::string("a")));
  rig.quiet(30s);
  ASSERT_FALSE(rig.tunnel.connects.empty());

  log->step("settings");
  model->setKillSwitch(true);
  model->setOnDemand(true);
  model->setBlockLan(true);
  model->setLocalSitesChoice(false);
  EXPECT_FALSE(model->addSkip("example.org"));
  rig.quiet(10s);
  EXPECT_FALSE(rig.run(model->editSkipList({"example.net"})));
  model->setAutoConnect(true);
  model->chooseAutoConnect("b");
  model->toggleFavourite("c");
  model->setPacketSize(1300);
  model->setAppearance(AppModel::Appearance::dark);
  rig.run(model->select("b"));
  rig.quiet(30s);

  log->step("block trackers");
  rig.run(model->setDnsBlocking(true));
  rig.quiet(30s);

  log->step("device limit grew");
  model->setNotice(AppModel::Notice::deviceLimit());
  rig.api.accountValue.deviceLimit = 8;
  rig.run(model->syncNow(true));
  rig.quiet(30s);

  log->step("key rotation");
  rig.run(model->becameActive());
  {
    TestSide side(*log);
    storePendingKey(rig);
  }
  rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "key_retired", "Retired."),
                                                      ModelRig::server("a")));
  {
    TestSide side(*log);
    storePendingKey(rig);
  }
  rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "rotation_pending", "Pending."),
                                                      ModelRig::server("a")));
  rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "key_in_use", "In use."),
                                                      ModelRig::server("a")));
  rig.run(AppModelTestAccess::handleRegistrationError(*model, ApiError(409, "key_retired", "Retired."),
                                                      ModelRig::server("a")));
  rig.quiet(30s);

  log->step("location offline");
  model->publishFleet({ModelRig::server("a"), ModelRig::server("b", "offline"), ModelRig::server("c")});
  rig.quiet(30s);

  log->step("disconnect");
  rig.tunnel.setPendingOutcome(removedByTheSystem());
  rig.run(model->disconnect());
  rig.quiet(30s);

  log->step("sign out");
  rig.api.forgetConfirmed = false;
  rig.run(model->signOut());
  rig.run(model->waitForSignOut());
  rig.quiet(30s);
  EXPECT_FALSE(model->isSignedIn());

  log->step("reset");
  EXPECT_FALSE(rig.run(model->resetThisComputer()));
  rig.quiet(30s);

  auto onMain = log->onMain();
  std::ostringstream listed;
  for (const auto& call : onMain) listed << "\n  " << call;
  EXPECT_TRUE(onMain.empty()) << onMain.size() << " keychain calls on the main executor:" << listed.str();
  // Every step reached the keychain somewhere: the script exercises what it names.
  for (const auto& [step, count] : log->calls()) {
    if (step == "before the model") continue;
    EXPECT_GT(count, 0) << step;
  }
}

}  // namespace
}  // namespace appModelKeychainThreadTest
}  // namespace wren::test
