// The sync: its throttle, the status notices, what it fetches signed in and out, and the fleet it
// publishes.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "ModelRig.h"
#include "core/store/FileSecretStore.h"
#include "core/tunnel/PortMemory.h"
#include "core/tunnel/SharedStore.h"
#include "platform/fs/ReentrantFileLock.h"
#include "platform/json/Json.h"

namespace wren::test {
namespace appModelSyncTest {
namespace {

using namespace std::chrono_literals;
using Notice = AppModel::Notice;

// Only the device limit varies between tests; the one about a grown limit sets 5 in the model
// against 6 from the service.
Account anAccount(std::int64_t limit = 5) { return Account{"1111222233334444", std::nullopt, limit, false, false}; }

// A store that counts the calls made on the thread that made it (the test's, which runs the main
// executor); the blocking pool's threads are others.
class MainThreadCount final : public SecretStore {
 public:
  explicit MainThreadCount(std::shared_ptr<SecretStore> inner) : inner_(std::move(inner)) {}
  // Calls from other threads are passed on without being counted, so 0 means that the main
  // executor never touched the store.
  std::atomic<int> onMain{0};
  // The comma runs note() first and then returns the inner store's answer, so counting changes
  // nothing that the caller sees.
  Read read(std::string_view name) override { return note(), inner_->read(name); }
  bool write(std::string_view name, ByteView bytes) override { return note(), inner_->write(name, bytes); }
  bool remove(std::span<const std::string_view> names) override { return note(), inner_->remove(names); }
  bool eraseAll() override { return note(), inner_->eraseAll(); }

 private:
  void note() {
    if (std::this_thread::get_id() == main_) ++onMain;
  }
  // Taken while the object is being constructed, so it has to be made in the test body. Made on a
  // pool thread, it would count the wrong calls.
  std::thread::id main_ = std::this_thread::get_id();
  std::shared_ptr<SecretStore> inner_;
};

TEST(AppModelSync, ASignedInSyncAndTheScreensReadsTouchNoKeychainOnTheMainExecutor) {
  ModelRig rig;
  auto file = std::make_shared<FileSecretStore>(rig.dir.path() / "counted", "keychain.json", [](std::string_view) {});
  auto counted = std::make_shared<MainThreadCount>(file);
  // Put in place before make(), so that the model is built on the counted store.
  rig.keychain = Keychain("wren-test", counted, std::make_shared<fs::ReentrantFileLock>(rig.dir.path() / "counted.lock"),
                          false);
  AppModel::Fleet fleet;
  for (int i = 0; i < 30; ++i) fleet.push_back(ModelRig::server("s" + std::to_string(i)));
  rig.api.fleetValue = fleet;
  // A remembered road for one of them, which the fallback prefers.
  TunnelPlan plan;
  plan.profile.server.id = "s7";
  plan.profile.server.host = "s7.example.test";
  SharedStore::cache(plan, "s7", rig.keychain);
  auto model = rig.make();
  model->setAccount(anAccount());
  // The selection is s0, which is also first in the list, so a fallback of s7 can come neither
  // from the selection nor from the order.
  model->setSelectedServerId(std::string("s0"));
  // Needs the model, as the port is remembered under its current network label and would not be
  // found under another one.
  PortMemory::remember(8443, model->networkLabel(), plan.profile.server.memoryKey(), rig.keychain, rig.clock.wallNow());
  // The set-up above used the keychain on this very thread, so the count starts again from here.
  counted->onMain = 0;

  rig.run(model->syncNow(true));
  rig.quiet(5s);
  ASSERT_EQ(model->fleet().size(), 30u);
  // What the connect status, the dashboard and the protection page ask on every redraw.
  for (int redraw = 0; redraw < 5; ++redraw) {
    // The results of these three are not used; the loop is there for the keychain reads they might
    // cause.
    model->fallbackServer();
    model->localSitesCountry();
    model->localSitesOn();
    // Lets work that a getter has put off run as well, so that it is counted and not missed.
    rig.settle();
  }
  EXPECT_EQ(counted->onMain.load(), 0);
  // The work was done all the same, on the pool.
  EXPECT_TRUE(rig.keychain.data(Keychain::Key::fleetCache)) << "the fleet cache was written";
  auto fallback = model->fallbackServer();
  ASSERT_TRUE(fallback);
  EXPECT_EQ(fallback->id, "s7") << "the remembered road was read";
}

TEST(AppModelSync, UnforcedSyncsAreThrottledByTwoSeconds) {
  struct Case {
    const char* name;
    Clock::Duration after;
    bool runs;
  };
  // The limit itself still skips: a sync runs only when more than 2 s have passed since the last
  // one.
  const Case cases[] = {{"1.5 s", 1500ms, false}, {"2.0 s", 2000ms, false}, {"2.5 s", 2500ms, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    auto model = rig.make();
    rig.run(model->syncNow(true));
    rig.clock.advance(c.after);
    auto before = rig.api.calls.size();
    rig.run(model->syncNow(false));
    EXPECT_EQ(rig.api.calls.size() > before, c.runs) << "not even the backup warm-up runs when skipped";
  }
}

TEST(AppModelSync, AClockSetBackSkipsUnforcedSyncsUntilItIsPastTheLastAgain) {
  ModelRig rig;
  auto model = rig.make();
  rig.clock.advance(10s);
  rig.run(model->syncNow(true));
  // The wall clock jumps back an hour: the virtual clock's wall time cannot go back, so the last sync
  // is put in the future instead, which is what a clock set back looks like from here.
  AppModelTestAccess::setLastSync(*model, rig.clock.wallNow() + 1h);
  auto before = rig.api.calls.size();
  // The time since the last sync is now minus one hour, which is below 2 s, so the throttle holds
  // until the wall clock has caught up.
  rig.run(model->syncNow(false));
  EXPECT_EQ(rig.api.calls.size(), before);
  // Forcing passes the throttle and also replaces the last sync that lay in the future. That is
  // why an unforced sync works again 2.5 s later instead of an hour later.
  rig.run(model->syncNow(true));
  EXPECT_GT(rig.api.calls.size(), before) << "a forced sync still runs and sets the last sync anew";
  rig.clock.advance(2500ms);
  before = rig.api.calls.size();
  rig.run(model->syncNow(false));
  EXPECT_GT(rig.api.calls.size(), before);
}

TEST(AppModelSync, SignedOutFetchesStatusMethodsAndLocationsAndCachesThem) {
  ModelRig rig;
  auto model = rig.make();
  // Not forced, yet it runs: a new model has no last sync to be throttled by.
  rig.run(model->syncNow(false));
  EXPECT_EQ(rig.api.count("status"), 1u);
  EXPECT_EQ(rig.api.count("methods"), 1u);
  EXPECT_EQ(rig.api.count("locations"), 1u);
  EXPECT_EQ(rig.api.count("account"), 0u);
  EXPECT_EQ(model->methods(), rig.api.methodsValue);
  EXPECT_EQ(model->publicLocations(), rig.api.locationsValue);
  ASSERT_TRUE(rig.defaults.getData("public_locations_json"));
  EXPECT_EQ(json::decodeList<PublicLocation>(asString(*rig.defaults.getData("public_locations_json"))),
            rig.api.locationsValue);
  EXPECT_TRUE(rig.defaults.getData("methods_json"));

  // The earlier list stays in the store, so an empty answer is seen only while this model lives
  // and does not replace what a later start reads.
  rig.api.locationsValue.clear();
  rig.run(model->syncNow(true));
  EXPECT_TRUE(model->publicLocations().empty()) << "an empty list is shown";
  EXPECT_TRUE(rig.defaults.getData("public_locations_json")) << "but not cached";
}

TEST(AppModelSync, TheTwoPairsRunSideBySide) {
  ModelRig rig;
  rig.api.behaviour["status"].delay = 300ms;
  rig.api.behaviour["methods"].delay = 300ms;
  rig.api.behaviour["account"].delay = 300ms;
  rig.api.behaviour["fleet"].delay = 300ms;
  auto model = rig.make();
  model->setAccount(anAccount());
  rig.api.fleetValue = {ModelRig::server("a")};
  auto start = rig.clock.monoNow();
  rig.run(model->syncNow(true));
  // Each call takes 300 ms of virtual time. One after another they would need 1200 ms and all at
  // once 300 ms, so 600 ms fits two pairs, the second starting after the first.
  EXPECT_EQ(rig.clock.monoNow() - start, 600ms) << "max(status, methods) + max(account, fleet)";
}

TEST(AppModelSync, SignedInUnforcedSyncLeavesTheMethods) {
  ModelRig rig;
  auto model = rig.make();
  model->setAccount(anAccount());
  rig.run(model->syncNow(false));
  // Still the set that construction gives, although the service offers another.
  EXPECT_EQ(model->methods(), (SignInMethods{false, false, true, false}));
  rig.run(model->syncNow(true));
  EXPECT_EQ(model->methods(), rig.api.methodsValue);
}

struct StatusCase {
  const char* name;
  PlatformStatus status;
  TunnelState tunnel;
  std::optional<Notice> before;
  std::optional<Notice> after;
  // How often the tunnel was told to disconnect: once if it was connected or connecting when the
  // service closed, otherwise not at all.
  int disconnects;
  bool fetchesAccount;
};

TEST(AppModelSync, StatusBecomesTheNotice) {
  using K = TunnelState::Kind;
  // The texts used when the service names a mode but sends no title or message of its own.
  auto maintenanceDefault = Notice::maintenance("Wren is under maintenance",
                                                "We are working on the service and will be back shortly.", std::nullopt);
  // Live takes away a maintenance notice but not a retired one. A mode that is neither live nor
  // retired, such as "paused", is treated as maintenance and keeps its own texts. For anything but
  // live the sync stops before the account is fetched.
  const std::vector<StatusCase> cases = {
      {"live clears maintenance", PlatformStatus::live(), TunnelState::of(K::disconnected), maintenanceDefault,
       std::nullopt, 0, true},
      {"live keeps retired", PlatformStatus::live(), TunnelState::of(K::disconnected), Notice::retired("r", {}),
       Notice::retired("r", {}), 0, true},
      {"maintenance without texts while connected", PlatformStatus{"maintenance", {}, {}, {}, {}},
       TunnelState::of(K::connected), std::nullopt, maintenanceDefault, 1, false},
      {"another mode with its own texts", PlatformStatus{"paused", "Back soon", "Upgrading", "2026-01-02T00:00:00Z", {}},
       TunnelState::of(K::disconnected), std::nullopt,
       Notice::maintenance("Back soon", "Upgrading", std::string("2026-01-02T00:00:00Z")), 0, false},
      {"retired without a message while connecting", PlatformStatus{"retired", {}, {}, {}, "https://example.test/u"},
       TunnelState::of(K::connecting), std::nullopt,
       Notice::retired("This version has been withdrawn. Please update Wren VPN.", std::string("https://example.test/u")),
       1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    rig.api.statusValue = c.status;
    rig.tunnel.setState(c.tunnel);
    auto model = rig.make();
    // Signed in for every case, since signed out the account is not fetched at all and the last
    // column would show nothing.
    model->setAccount(anAccount());
    model->setNotice(c.before);
    rig.run(model->syncNow(true));
    EXPECT_EQ(model->notice(), c.after);
    EXPECT_EQ(rig.tunnel.disconnects, c.disconnects);
    // A case that expects the fetch also fails if it happens twice, because the count has to be
    // exactly 1.
    EXPECT_EQ(rig.api.count("account") == 1, c.fetchesAccount);
    EXPECT_EQ(model->status(), c.status);
  }
}

TEST(AppModelSync, AnAccountFetchEndingTheSessionSignsOutAndDropsTheFleet) {
  ModelRig rig;
  rig.api.behaviour["account"].error = ApiError(401, "device_removed", "Removed");
  // The fleet request succeeds with one server while the account request fails beside it. The list
  // must still be empty at the end, so a fleet that arrives for an ended session is not kept.
  rig.api.fleetValue = {ModelRig::server("a")};
  auto model = rig.make();
  model->setAccount(anAccount());
  rig.run(model->syncNow(true));
  EXPECT_FALSE(model->isSignedIn());
  EXPECT_TRUE(model->fleet().empty());
  ASSERT_TRUE(model->notice());
  EXPECT_EQ(model->notice()->as<Notice::Error>()->title, "This computer was removed");
}

TEST(AppModelSync, AGrownDeviceLimitClearsTheLimitNoticeAndDropsCachedPlans) {
  ModelRig rig;
  rig.api.accountValue = anAccount(6);
  rig.api.fleetValue = {ModelRig::server("a")};
  auto model = rig.make();
  model->setAccount(anAccount(5));
  model->setNotice(Notice::deviceLimit());
  // Any content will do, as only the presence of the entry is checked. It goes because the limit
  // grew from 5 to 6.
  rig.keychain.set(std::optional<std::string>("{}"), Keychain::Key::planCache);
  rig.run(model->syncNow(true));
  rig.quiet();
  EXPECT_FALSE(model->notice());
  EXPECT_FALSE(rig.keychain.data(Keychain::Key::planCache));
  // One fetch belongs to the sync itself and the second follows from the grown limit.
  EXPECT_EQ(rig.api.count("fleet"), 2u) << "the fleet is fetched again";
  EXPECT_EQ(model->account()->deviceLimit, 6);
}

struct FleetCase {
  const char* name;
  std::vector<FleetServer> before;
  std::optional<std::string> selected;
  TunnelState::Kind tunnel;
  std::vector<FleetServer> incoming;
  std::optional<std::string> selectedAfter;
  bool probes;           // a forced latency probe was started
  bool cachedPlanGone;   // the selected server's cached plan was forgotten
  bool connects;         // a connect to the new selection was started
};

TEST(AppModelSync, PublishFleet) {
  using K = TunnelState::Kind;
  auto S = [](std::string id, std::string status = "online", std::optional<std::int64_t> est = {}) {
    return ModelRig::server(std::move(id), std::move(status), est);
  };
  auto renamed = S("a");
  renamed.name = "Another name";
  // A probe follows a changed estimate or a new id, but not a changed name or status. "busy" still
  // counts as usable, while "offline", "maintenance" and "down" do not. When the selected server
  // stops being usable, its cached plan goes and the first usable server takes over; with none
  // left the selection stays. A connect follows only if the tunnel was up. A selected server that
  // vanishes from the list is replaced too, but its plan is kept and no connect is started.
  const std::vector<FleetCase> cases = {
      {"empty list changes nothing", {S("a")}, std::string("a"), K::disconnected, {}, std::string("a"), false, false,
       false},
      {"only an estimate changed", {S("a", "online", 40)}, std::string("a"), K::disconnected, {S("a", "online", 41)},
       std::string("a"), true, false, false},
      {"only a name changed", {S("a")}, std::string("a"), K::disconnected, {renamed}, std::string("a"), false, false,
       false},
      {"selected offline while connected", {S("a"), S("b")}, std::string("a"), K::connected,
       {S("a", "offline"), S("b")}, std::string("b"), false, true, true},
      {"selected offline while disconnected", {S("a"), S("b")}, std::string("a"), K::disconnected,
       {S("a", "maintenance"), S("b")}, std::string("b"), false, true, false},
      {"selected vanished while connected", {S("a"), S("b")}, std::string("a"), K::connected, {S("c", "offline"), S("b")},
       std::string("b"), true, false, false},
      {"every server offline", {S("a")}, std::string("a"), K::disconnected, {S("a", "offline"), S("b", "down")},
       std::string("a"), true, true, false},
      {"no selection takes the first usable", {S("a")}, std::nullopt, K::disconnected, {S("a", "offline"), S("b", "busy")},
       std::string("b"), true, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    rig.tunnel.setState(TunnelState::of(c.tunnel));
    auto model = rig.make();
    model->setFleet(c.before);
    model->setSelectedServerId(c.selected);
    if (c.selected) {
      TunnelPlan plan;
      plan.profile.server.id = *c.selected;
      // Gives the selected server a plan to lose; without it a removal could not be told from a
      // plan that was never there.
      SharedStore::cache(plan, *c.selected, rig.keychain);
    }
    model->publishFleet(c.incoming);
    // Counted straight after publishing, before settle() lets the tasks finish.
    auto probes = AppModelTestAccess::taskCount(*model);
    EXPECT_EQ(model->selectedServerId(), c.selectedAfter);
    if (!c.incoming.empty()) {
      EXPECT_EQ(model->fleet(), c.incoming);
      // The cache is written on the blocking pool.
      rig.settle();
      auto cached = rig.keychain.string(Keychain::Key::fleetCache);
      ASSERT_TRUE(cached);
      EXPECT_EQ(json::decodeList<FleetServer>(*cached), c.incoming);
    } else {
      EXPECT_EQ(model->fleet(), c.before);
    }
    if (c.selected) {
      // Read after the settle above, because the removal runs on the pool and might not have
      // happened yet.
      EXPECT_EQ(!SharedStore::cachedPlan(*c.selected, rig.keychain).has_value(), c.cachedPlanGone);
    }
    // Each started task is one of: the fleet cache's write and the read of the roads that worked
    // (both for every list published), the probe, the connect, the removal of the offline
    // selection's plan (on the blocking pool).
    const std::size_t published = c.incoming.empty() ? 0 : 2;
    // For the selected server going offline while connected this gives 2 + 0 + 1 + 1 = 4, for one
    // that vanished 2 + 1 + 0 + 0 = 3, and for the empty list 0. A new task started by
    // publishFleet() has to be added to this sum.
    EXPECT_EQ(probes, published + std::size_t(c.probes) + std::size_t(c.connects) + std::size_t(c.cachedPlanGone));
  }
}

}  // namespace
}  // namespace appModelSyncTest
}  // namespace wren::test
