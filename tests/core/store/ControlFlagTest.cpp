/*
 * Checks an on/off flag kept in a settings file, where one store object writes it and another on
 * the same file reads it. The first tests pass their own stores; the later ones let ControlFlag
 * find its default file through environment variables, so they change those for the whole process
 * and put them back at the end.
 */
#include "core/store/ControlFlag.h"

#include "platform/deploy/Deployment.h"
#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace wren {
namespace controlFlagTest {
namespace {

TEST(ControlFlag, NamesFollowTheIdentifierPrefix) {
  EXPECT_EQ(ControlFlag::group("test.wren.local"), "group.test.wren.local");
  EXPECT_EQ(ControlFlag::kind("test.wren.local"), "test.wren.local.controls.vpn");
  EXPECT_EQ(ControlFlag::group(), Deployment::compiled().appGroup());
}

TEST(ControlFlag, ReaderOfTheSuiteSeesEveryChange) {
  test::TempDir dir;
  auto file = dir.path() / "group.x.json";
  SettingsStore app(file), provider(file);
  EXPECT_FALSE(ControlFlag::isOn(provider));  // never set
  ControlFlag::set(true, app);
  EXPECT_TRUE(ControlFlag::isOn(provider));
  ControlFlag::set(false, app);
  EXPECT_FALSE(ControlFlag::isOn(provider));
  // A string under the flag's key must not count as on, even one that looks affirmative.
  app.set(ControlFlag::key, "yes");  // another type reads as off
  EXPECT_FALSE(ControlFlag::isOn(provider));
}

TEST(ControlFlag, DefaultSuiteLivesInTheConfigDirectory) {
  test::TempDir dir;
  const char* old = std::getenv("XDG_CONFIG_HOME");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  std::string saved = old ? old : "";
  ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
  EXPECT_FALSE(ControlFlag::isOn());
  ControlFlag::set(true);
  EXPECT_TRUE(ControlFlag::isOn());
  // Opens the expected path by hand, to prove where the default suite wrote.
  const std::string& prefix = Deployment::compiled().identifierPrefix;
  SettingsStore direct(dir.path() / prefix / (ControlFlag::group() + ".json"));
  EXPECT_EQ(direct.getBool(ControlFlag::key), true);
  if (old) {
    ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

TEST(ControlFlag, UnopenableSuiteReadsOffAndSetDoesNothing) {
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  const char* oldHome = std::getenv("HOME");
  std::string savedXdg = oldXdg ? oldXdg : "", savedHome = oldHome ? oldHome : "";
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  EXPECT_FALSE(ControlFlag::openSuite());
  ControlFlag::set(true);
  EXPECT_FALSE(ControlFlag::isOn());
  // A variable that was unset at the start needs no step here, as it is still unset.
  if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
  if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace controlFlagTest
}  // namespace wren
