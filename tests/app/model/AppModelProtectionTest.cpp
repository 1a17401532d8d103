// The protection rules: each change saves itself and re-saves the configuration's rules when a
// location is selected and a plan saved; a rule change after the user's "off" keeps on-demand off.

#include <gtest/gtest.h>

#include "ModelRig.h"
#include "core/tunnel/SharedStore.h"

namespace wren::test {
namespace appModelProtectionTest {
namespace {

using Rules = FakeModelTunnel::Rules;

// Checks the two halves of a rule change: the setter stores the value before it returns, and the
// push of the complete rule set to the tunnel runs later. A test must therefore let the rig go
// quiet before it reads the recorded rules. The push needs the active plan written here and a
// fleet to take a location from, and it reads the stored "off" mark to decide about on-demand.
void savePlan(ModelRig& rig) {
  TunnelPlan plan;
  plan.profile.server.id = "a";
  SharedStore::save(plan, rig.keychain);
}

TEST(AppModelProtection, RuleChangesAreSavedAndPushedOnlyWithASelectionAndAPlan) {
  enum class Rule { killSwitch, onDemand, blockLan };
  struct Case {
    const char* name;
    bool plan;
    bool fleet;
    bool onDemandStored;
    bool turnedOff;
    Rule rule;
    bool value;
    std::optional<Rules> pushed;
  };
  // The pushed values stand in the order on-demand, kill switch, block LAN, then the location's
  // name. Rows with the "off" mark show on-demand held at false in the push, even in the row that
  // has just switched it on.
  const Case cases[] = {
      {"no plan: saved, not pushed", false, true, false, false, Rule::killSwitch, true, std::nullopt},
      {"no location: saved, not pushed", true, false, false, false, Rule::killSwitch, true, std::nullopt},
      {"kill switch on", true, true, false, false, Rule::killSwitch, true, Rules{false, true, false, "Server a"}},
      {"on demand on", true, true, false, false, Rule::onDemand, true, Rules{true, false, false, "Server a"}},
      {"block LAN on", true, true, true, false, Rule::blockLan, true, Rules{true, false, true, "Server a"}},
      {"block LAN off", true, true, true, false, Rule::blockLan, false, Rules{true, false, false, "Server a"}},
      // After the user's "off", no rule change may turn on-demand back on.
      {"block LAN after an off", true, true, true, true, Rule::blockLan, true, Rules{false, false, true, "Server a"}},
      {"kill switch after an off", true, true, true, true, Rule::killSwitch, true, Rules{false, true, false, "Server a"}},
      {"on demand on after an off", true, true, false, true, Rule::onDemand, true, Rules{false, false, false, "Server a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ModelRig rig;
    if (c.plan) savePlan(rig);
    // Stored before the model is made, so that it starts from these settings.
    rig.defaults.set("on_demand", c.onDemandStored);
    rig.defaults.set("user_turned_off", c.turnedOff);
    auto model = rig.make();
    // Nothing is selected by hand, so the pushed name "Server a" is that of the first server in
    // the fleet.
    if (c.fleet) model->setFleet({ModelRig::server("a"), ModelRig::server("b")});
    const char* key = nullptr;
    switch (c.rule) {
      case Rule::killSwitch: model->setKillSwitch(c.value); key = "kill_switch"; break;
      case Rule::onDemand: model->setOnDemand(c.value); key = "on_demand"; break;
      case Rule::blockLan: model->setBlockLan(c.value); key = "block_lan"; break;
    }
    // Read before the rig runs any queued work, which proves that saving does not depend on the
    // push.
    EXPECT_EQ(rig.defaults.getBool(key), c.value) << "saved in the same step";
    rig.quiet();
    if (c.pushed) {
      EXPECT_EQ(rig.tunnel.rules, std::vector<Rules>{*c.pushed});
    } else {
      EXPECT_TRUE(rig.tunnel.rules.empty());
    }
    // The "off" changes only what is pushed. The model must go on reporting the user's own choice,
    // or that choice would be lost once the "off" is cleared.
    EXPECT_EQ(model->onDemand(), c.rule == Rule::onDemand ? c.value : c.onDemandStored) << "the setting itself stays";
  }
}

TEST(AppModelProtection, TheFullRuleComesBackOnceTheOffIsCleared) {
  ModelRig rig;
  savePlan(rig);
  rig.defaults.set("on_demand", true);
  rig.defaults.set("user_turned_off", true);
  auto model = rig.make();
  model->setFleet({ModelRig::server("a")});
  // First push, with the mark still set: on-demand goes out as false although it is stored as
  // true.
  model->setBlockLan(true);
  rig.quiet();
  // The next connect clears the user's "off"; a rule change from then on carries on-demand again.
  rig.defaults.set("user_turned_off", false);
  model->setBlockLan(false);
  rig.quiet();
  EXPECT_EQ(rig.tunnel.rules,
            (std::vector<Rules>{{false, false, true, "Server a"}, {true, false, false, "Server a"}}));
}

TEST(AppModelProtection, EachChangeIsPushedWithTheValuesCurrentWhenItRunsAlsoForAnEqualValue) {
  ModelRig rig;
  savePlan(rig);
  auto model = rig.make();
  model->setFleet({ModelRig::server("a"), ModelRig::server("b")});
  model->setSelectedServerId(std::string("b"));
  // Three changes in a row with no queued work run in between. Each push reads the settings when
  // it runs, so even the first one already carries block LAN.
  model->setKillSwitch(true);
  model->setBlockLan(true);
  model->setBlockLan(true);
  rig.quiet();
  Rules last{false, true, true, "Server b"};
  // Three equal entries: the repeated value is pushed again instead of being dropped as no change.
  EXPECT_EQ(rig.tunnel.rules, (std::vector<Rules>{last, last, last}));
}

TEST(AppModelProtection, PacketSizeIsSavedAndNothingIsPushed) {
  ModelRig rig;
  savePlan(rig);
  auto model = rig.make();
  model->setFleet({ModelRig::server("a")});
  // A plan and a fleet are in place, so a push would be possible; the packet size must not cause
  // one.
  model->setPacketSize(1280);
  rig.quiet();
  EXPECT_EQ(rig.defaults.getInt("packet_size"), 1280);
  EXPECT_TRUE(rig.tunnel.rules.empty());
}

}  // namespace
}  // namespace appModelProtectionTest
}  // namespace wren::test
