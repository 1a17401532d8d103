/*
 * Checks a state machine that follows whether a VPN configuration is present, from measurements,
 * from the answer to a request and from a refusal at connect. `machineIn` reaches each state
 * through those same calls, and the tests then apply one further call and compare the state and
 * the reported change. The last test covers the settings guide and its steps.
 */
#include "core/setup/VpnConfigurationMachine.h"

#include <gtest/gtest.h>

namespace wren {
namespace vpnConfigurationMachineTest {
namespace {

using S = VpnConfigurationState;

VpnConfigurationMachine machineIn(S s) {
  VpnConfigurationMachine m;
  switch (s) {
    case S::unknown: break;
    case S::missing: m.measured(false); break;
    case S::asking: m.asked(); break;
    case S::installed: m.measured(true); break;
    // Refused takes both the machine's own error domain and code 5; another domain or code ends in
    // failed, as in the next case.
    case S::refused: m.answered(std::string(VpnConfigurationMachine::errorDomain), 5); break;
    case S::failed: m.answered("other", 1); break;
  }
  EXPECT_EQ(m.state(), s);
  return m;
}

const S all[] = {S::unknown, S::missing, S::asking, S::installed, S::refused, S::failed};

TEST(VpnConfigurationMachineTest, MeasuredFromEveryState) {
  for (S from : all) {
    auto present = machineIn(from);
    auto r = present.measured(true);
    EXPECT_EQ(present.state(), S::installed);
    EXPECT_EQ(r.has_value(), from != S::installed);

    auto absent = machineIn(from);
    r = absent.measured(false);
    // Absence says something new only to unknown and installed. Asking, refused and failed keep
    // their state, so measuring during a request does not wipe it out.
    S want = (from == S::unknown || from == S::installed) ? S::missing : from;
    EXPECT_EQ(absent.state(), want) << toString(from);
    EXPECT_EQ(r.has_value(), want != from);
  }
  VpnConfigurationMachine m;
  EXPECT_EQ(m.measured(false), S::missing);
  EXPECT_EQ(m.measured(false), std::nullopt);
}

TEST(VpnConfigurationMachineTest, Answered) {
  const std::string domain(VpnConfigurationMachine::errorDomain);
  // The domain decides first: without one the answer is a success, even with code 5. With one,
  // only the machine's own domain together with code 5 means refused; a missing code means failed.
  struct {
    std::optional<std::string> domain;
    std::optional<long> code;
    S want;
  } rows[] = {
      {std::nullopt, std::nullopt, S::installed}, {std::nullopt, 5, S::installed}, {domain, 5, S::refused},
      {domain, 4, S::failed},                     {domain, std::nullopt, S::failed}, {"other.domain", 5, S::failed},
  };
  for (auto& r : rows) {
    VpnConfigurationMachine m;
    m.asked();
    EXPECT_EQ(m.answered(r.domain, r.code), r.want);
    EXPECT_EQ(m.state(), r.want);
  }
}

TEST(VpnConfigurationMachineTest, NeedsPageAndRefusedAtConnect) {
  for (S s : all) {
    EXPECT_EQ(machineIn(s).needsPage(), s != S::unknown && s != S::installed) << toString(s);
    auto m = machineIn(s);
    m.refusedAtConnect();
    // A refusal at connect overrides every state but installed, unknown included.
    EXPECT_EQ(m.state(), s == S::installed ? S::installed : S::refused);
  }
  for (S s : all) EXPECT_EQ(vpnConfigurationStateFrom(toString(s)), s);
  EXPECT_EQ(vpnConfigurationStateFrom("Installed"), std::nullopt);
}

TEST(VpnSettingsGuideTest, GuideAndSteps) {
  EXPECT_EQ(VpnSettings::forMajor(27), VpnSettingsGuide::vpnPane);
  EXPECT_EQ(VpnSettings::forMajor(28), VpnSettingsGuide::generic);
  auto a = VpnSettings::steps(VpnSettingsGuide::vpnPane);
  auto b = VpnSettings::steps(VpnSettingsGuide::generic);
  ASSERT_EQ(a.size(), 3u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_EQ(a[0], b[0]);
  EXPECT_EQ(a[1], b[1]);
  // The two guides share their first two steps and differ in the third.
  EXPECT_NE(a[2], b[2]);
  EXPECT_NE(a[0].find("not Cancel"), std::string::npos);
  EXPECT_EQ(VpnSettings::settingsLinks().size(), 2u);
}

}  // namespace
}  // namespace vpnConfigurationMachineTest
}  // namespace wren
