// The model's fields, their observers and reactions, and what construction reads.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "ModelRig.h"
#include "core/tunnel/SharedStore.h"
#include "platform/json/Json.h"

namespace wren::test {
namespace appModelStateTest {
namespace {

using Field = AppModel::Field;

// An observer that reads the field while told: it must still see the old value.
struct SeesOld final : AppModelObserver {
  // A plain pointer that has to be set before the observer is added, as willChange() reads through
  // it without a check.
  AppModel* model = nullptr;
  std::vector<std::optional<std::string>> seen;
  void willChange(Field f) override {
    // The filter keeps one entry for each assignment of the selection; without it the later
    // setBusy() would add a third.
    if (f == Field::selectedServerId) seen.push_back(model->selectedServerId());
  }
};

TEST(AppModelState, ObserversAreToldBeforeTheStoreAlsoForAnEqualValue) {
  ModelRig rig;
  auto model = rig.make();
  SeesOld observer;
  observer.model = model.get();
  FieldLog log;
  model->addObserver(&observer);
  model->addObserver(&log);
  model->setSelectedServerId(std::string("a"));
  model->setSelectedServerId(std::string("a"));
  model->setBusy(false);
  // Two assignments of "a" give first no value and then "a": each entry is what the field held
  // before that store, so the second shows that an equal value is announced too.
  EXPECT_EQ(observer.seen, (std::vector<std::optional<std::string>>{std::nullopt, std::string("a")}));
  EXPECT_EQ(log.fields, (std::vector<Field>{Field::selectedServerId, Field::selectedServerId, Field::busy}));
  model->removeObserver(&log);
  model->setBusy(true);
  EXPECT_EQ(log.fields.size(), 3u);
  // Both observers are declared after the model and so are destroyed before it, while it was given
  // only their addresses. Each is therefore removed before the scope ends.
  model->removeObserver(&observer);
}

TEST(AppModelState, EveryFieldHasANameAndTheListIsComplete) {
  const auto& all = AppModel::allFields();
  // A new field has to be counted here by hand. The set below collapses equal names, so its size
  // matches only when no two fields share one.
  EXPECT_EQ(all.size(), 43u);
  std::set<std::string_view> names;
  for (auto f : all) names.insert(AppModel::fieldName(f));
  EXPECT_EQ(names.size(), all.size());
  EXPECT_EQ(AppModel::fieldName(Field::selectedServerId), "selectedServerId");
}

TEST(AppModelState, SelectionIsSavedOnEveryAssignmentAndRemovedWhenCleared) {
  ModelRig rig;
  auto model = rig.make();
  model->setSelectedServerId(std::string("lt1"));
  EXPECT_EQ(rig.defaults.getString("selected_server"), "lt1");
  // Removed behind the model's back, so that the second assignment of the same value can be seen
  // in the store. A setter that returned early on an equal value would leave the key missing.
  rig.defaults.remove("selected_server");
  model->setSelectedServerId(std::string("lt1"));
  EXPECT_EQ(rig.defaults.getString("selected_server"), "lt1") << "an equal value is saved again";
  model->setSelectedServerId(std::nullopt);
  // No selection is stored as a missing key, not as an empty text, and construction reads a
  // missing key as no selection.
  EXPECT_FALSE(rig.defaults.contains("selected_server"));
}

TEST(AppModelState, AppearanceSavesAndAppliesAlsoWhenUnchanged) {
  ModelRig rig;
  auto model = rig.make();
  model->setAppearance(AppModel::Appearance::dark);
  model->setAppearance(AppModel::Appearance::dark);
  // The saved text is lower case and has to stay so, since reading is exact: a stored "Dark" falls
  // back to the system appearance.
  EXPECT_EQ(rig.defaults.getString("appearance"), "dark");
  EXPECT_EQ(rig.system.applied, (std::vector<ModelAppearance>{ModelAppearance::dark, ModelAppearance::dark}));
}

TEST(AppModelState, SettingsSaveThemselves) {
  ModelRig rig;
  auto model = rig.make();
  model->setKillSwitch(true);
  model->setOnDemand(true);
  model->setBlockLan(true);
  model->setAutoConnect(true);
  model->setAutoConnectTo("fastest");
  model->setPacketSize(1280);
  model->setSkipList({"example.org"});
  model->setLocalSitesChoice(true);
  EXPECT_EQ(rig.defaults.getBool("kill_switch"), true);
  EXPECT_EQ(rig.defaults.getBool("on_demand"), true);
  EXPECT_EQ(rig.defaults.getBool("block_lan"), true);
  EXPECT_EQ(rig.defaults.getBool("auto_connect"), true);
  EXPECT_EQ(rig.defaults.getString("auto_connect_to"), "fastest");
  EXPECT_EQ(rig.defaults.getInt("packet_size"), 1280);
  EXPECT_EQ(rig.defaults.getStrings("skip_vpn"), (std::vector<std::string>{"example.org"}));
  EXPECT_EQ(rig.defaults.getBool("local_sites"), true);
  // This setting has three states: on, off and not chosen. Clearing it has to remove the key,
  // because a stored false would be read back as a choice of off.
  model->setLocalSitesChoice(std::nullopt);
  EXPECT_FALSE(rig.defaults.contains("local_sites"));
  model->toggleFavourite("a");
  model->toggleFavourite("b");
  model->toggleFavourite("a");
  // The second toggle of "a" takes it out again, and the stored list follows each step: a, then a
  // and b, then b alone.
  EXPECT_EQ(rig.defaults.getStrings("favourite_places"), (std::vector<std::string>{"b"}));
}

TEST(AppModelConstruction, EmptyStoresGiveEveryDefaultAndTouchNothing) {
  ModelRig rig;
  auto model = rig.make();
  EXPECT_EQ(model->status(), PlatformStatus::live());
  EXPECT_EQ(model->methods(), (SignInMethods{false, false, true, false}));
  EXPECT_FALSE(model->account());
  EXPECT_TRUE(model->fleet().empty());
  EXPECT_TRUE(model->latency().empty());
  EXPECT_EQ(model->publicLocations(), AppModel::shippedLocations());
  EXPECT_EQ(model->publicLocations().front().name, "Šiauliai");
  EXPECT_FALSE(model->selectedServerId());
  EXPECT_EQ(model->tab(), AppModel::Tab::connect);
  EXPECT_EQ(model->appearance(), AppModel::Appearance::system);
  // One check for four switches: it fails as soon as a single one of them starts on.
  EXPECT_FALSE(model->killSwitch() || model->onDemand() || model->blockLan() || model->autoConnect());
  EXPECT_FALSE(model->localSitesChoice());
  EXPECT_TRUE(model->skipList().empty());
  EXPECT_TRUE(model->favourites().empty());
  EXPECT_EQ(model->autoConnectTo(), "last");
  EXPECT_EQ(model->packetSize(), 1380);
  EXPECT_FALSE(model->exitHidden());
  EXPECT_FALSE(model->notice());
  EXPECT_FALSE(model->pendingAction());
  EXPECT_EQ(model->signInMethod(), "email");
  // Run as a task rather than read as a field, because the answer comes from the keychain at the
  // moment of asking.
  EXPECT_FALSE(rig.run(model->configSaved()));
  EXPECT_TRUE(rig.api.calls.empty()) << "construction sends nothing";
  EXPECT_EQ(rig.tunnel.loads, 0);
  EXPECT_FALSE(rig.defaults.contains("selected_server")) << "construction writes nothing";
  EXPECT_TRUE(rig.system.applied.empty());
}

struct StoredCase {
  const char* name;
  std::string key;
  // The stored type counts as much as the content. Text in place of a number, a switch or a list
  // is ignored and the default stays, though a whole double does pass as a number.
  SettingsStore::Value value;
  std::function<void(const AppModel&)> check;
};

TEST(AppModelConstruction, StoredValuesAsTheyRead) {
  // Values that do not fit fall back to the default and are not pulled to the nearest good one:
  // packet sizes 1280 and 1420 are kept, but 1421 gives 1380, not 1420. An empty list of public
  // locations counts as none stored and gives the shipped ones, and methods that cannot be parsed
  // give the same set as an empty store.
  const std::vector<StoredCase> cases = {
      {"packet size 0 is no packet size", "packet_size", std::int64_t{0},
       [](const AppModel& m) { EXPECT_EQ(m.packetSize(), 1380); }},
      {"packet size 1280", "packet_size", std::int64_t{1280}, [](const AppModel& m) { EXPECT_EQ(m.packetSize(), 1280); }},
      {"packet size 1420", "packet_size", std::int64_t{1420}, [](const AppModel& m) { EXPECT_EQ(m.packetSize(), 1420); }},
      {"packet size 1421", "packet_size", std::int64_t{1421}, [](const AppModel& m) { EXPECT_EQ(m.packetSize(), 1380); }},
      {"packet size as text", "packet_size", std::string("1300"),
       [](const AppModel& m) { EXPECT_EQ(m.packetSize(), 1380); }},
      {"packet size as a whole double", "packet_size", 1300.0,
       [](const AppModel& m) { EXPECT_EQ(m.packetSize(), 1300); }},
      {"local sites as text", "local_sites", std::string("true"),
       [](const AppModel& m) { EXPECT_FALSE(m.localSitesChoice()); }},
      {"local sites off", "local_sites", false, [](const AppModel& m) { EXPECT_EQ(m.localSitesChoice(), false); }},
      {"appearance Dark", "appearance", std::string("Dark"),
       [](const AppModel& m) { EXPECT_EQ(m.appearance(), AppModel::Appearance::system); }},
      {"appearance auto", "appearance", std::string("auto"),
       [](const AppModel& m) { EXPECT_EQ(m.appearance(), AppModel::Appearance::system); }},
      {"appearance light", "appearance", std::string("light"),
       [](const AppModel& m) { EXPECT_EQ(m.appearance(), AppModel::Appearance::light); }},
      {"skip list not a list", "skip_vpn", std::string("a.test"),
       [](const AppModel& m) { EXPECT_TRUE(m.skipList().empty()); }},
      {"favourites collapse", "favourite_places", SettingsStore::Strings{"x", "x", "y"},
       [](const AppModel& m) { EXPECT_EQ(m.favourites(), (AppModel::IdSet{"x", "y"})); }},
      {"auto connect to", "auto_connect_to", std::string("pick:lt1"),
       [](const AppModel& m) { EXPECT_EQ(m.autoConnectTo(), "pick:lt1"); }},
      {"selection", "selected_server", std::string("de2"),
       [](const AppModel& m) { EXPECT_EQ(m.selectedServerId(), "de2"); }},
      {"empty public locations", "public_locations_json", toBytes("[]"),
       [](const AppModel& m) { EXPECT_EQ(m.publicLocations(), AppModel::shippedLocations()); }},
      {"methods", "methods_json", toBytes(R"({"google":true,"email":false,"apple":false})"),
       [](const AppModel& m) { EXPECT_EQ(m.methods(), (SignInMethods{true, false, false, false})); }},
      {"methods unreadable", "methods_json", toBytes("{"),
       [](const AppModel& m) { EXPECT_EQ(m.methods(), (SignInMethods{false, false, true, false})); }},
      {"sign-in method stored", "sign_in_method", std::string("browser"),
       [](const AppModel& m) { EXPECT_EQ(m.signInMethod(), "browser"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, so that a key stored by one cannot reach the next.
    ModelRig rig;
    // Stored before make(), because the settings are read during construction.
    rig.defaults.set(c.key, c.value);
    auto model = rig.make();
    c.check(*model);
  }
}

TEST(AppModelConstruction, FleetCacheAndActivePlanAreRead) {
  ModelRig rig;
  // The cache holds the fleet as JSON list text, the same form in which a published fleet is
  // written.
  rig.keychain.set(std::optional<std::string>(json::encodeList(std::vector<FleetServer>{ModelRig::server("a")})),
                   Keychain::Key::fleetCache);
  TunnelPlan plan;
  plan.profile.server.id = "a";
  // The empty host is what makes exitHidden() true further down.
  plan.profile.server.host = "";
  SharedStore::save(plan, rig.keychain);
  auto model = rig.make();
  EXPECT_TRUE(model->fleet().empty()) << "the keychain is not read on the main executor";
  // The separate step that brings in what the keychain holds: the fleet and, from the active plan,
  // whether the exit is hidden. Until it has run, the model shows an empty fleet even though one
  // is cached.
  rig.run(model->restoreStored());
  ASSERT_EQ(model->fleet().size(), 1u);
  EXPECT_EQ(model->fleet()[0].id, "a");
  EXPECT_TRUE(model->exitHidden()) << "a server without a host hides the exit";
  EXPECT_TRUE(rig.run(model->configSaved()));
  SharedStore::clearPlan(rig.keychain);
  EXPECT_FALSE(rig.run(model->configSaved())) << "read anew on every access";
}

TEST(AppModelConstruction, VersionText) {
  // The build is read as a number, so its leading zeros go: "0042" becomes 42 and is joined to the
  // version with a dot.
  EXPECT_EQ(AppModel::versionText("2.1", std::string_view("0042")), "2.1.42");
  // One character that is not a digit spoils the whole build, which is then left out as if there
  // were none; the leading 42 is not used.
  EXPECT_EQ(AppModel::versionText("2.1", std::string_view("42a")), "2.1");
  EXPECT_EQ(AppModel::versionText("2.1", std::nullopt), "2.1");
  // An empty version counts as "0", so that the build still has something to follow.
  EXPECT_EQ(AppModel::versionText("", std::string_view("7")), "0.7");
  // Twenty nines do not fit in 64 bits, and a build that overflows is dropped like one that is no
  // number.
  EXPECT_EQ(AppModel::versionText("1", std::string_view("99999999999999999999")), "1");
}

TEST(AppModelState, NoticesCompareByCaseAndPayload) {
  using N = AppModel::Notice;
  // The title is the same and only the message differs, so equality has to look at the whole
  // payload. The sync tests rely on this when they compare notices.
  EXPECT_NE(N::error("t", "a"), N::error("t", "b"));
  EXPECT_EQ(N::deviceLimit(), N::deviceLimit());
  EXPECT_TRUE(N::maintenance("t", "m", std::nullopt).isGate());
  EXPECT_TRUE(N::retired("m", std::nullopt).isGate());
  EXPECT_FALSE(N::error("t", "m").isGate());
  EXPECT_FALSE(N::deviceLimit().isGate());
  EXPECT_FALSE(N::locationDown("x", "").isGate());
  EXPECT_FALSE(N::deleteAccount().isGate());
}

TEST(AppModelState, SelectedServerFallsBackToTheFirst) {
  ModelRig rig;
  auto model = rig.make();
  // With an empty fleet there is no first server to fall back to, so the result is empty and has
  // to be checked before use.
  EXPECT_FALSE(model->selectedServer());
  model->setFleet({ModelRig::server("a"), ModelRig::server("b", "offline")});
  model->setSelectedServerId(std::string("zz"));
  EXPECT_EQ(model->selectedServer()->id, "a");
  model->setSelectedServerId(std::string("b"));
  // Reading the selection does not look at a server's status. Moving it off an offline server is
  // done when a fleet is published.
  EXPECT_EQ(model->selectedServer()->id, "b") << "an offline server is still the selection";
}

}  // namespace
}  // namespace appModelStateTest
}  // namespace wren::test
