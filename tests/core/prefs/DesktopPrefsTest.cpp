/*
 * Checks that desktop flags count as on until a stored value turns them off, and that
 * applyDockPolicy carries the dock flag over to a taskbar. Each test keeps its SettingsStore in a
 * temporary directory, and FakeTaskbar counts calls so that a repeated apply can be told from a
 * real change.
 */
#include "core/prefs/DesktopPrefs.h"

#include <gtest/gtest.h>

#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"

namespace wren {
namespace desktopPrefsTest {
namespace {

TEST(DesktopPrefs, FlagsReadTrueUnlessStoredOff) {
  test::TempDir dir;
  SettingsStore store(dir.path() / "defaults.json");
  const std::pair<std::optional<SettingsStore::Value>, bool> cases[] = {
      {std::nullopt, true},
      {SettingsStore::Value{false}, false},
      {SettingsStore::Value{true}, true},
      {SettingsStore::Value{std::string("false")}, true},  // a text reads true whatever it says
      {SettingsStore::Value{std::int64_t{0}}, false},
      {SettingsStore::Value{std::int64_t{2}}, true},
      {SettingsStore::Value{0.0}, false},
      {SettingsStore::Value{SettingsStore::Strings{}}, true},
  };
  for (const auto& [value, expected] : cases) {
    // No value means no stored key: remove clears what an earlier row left, so the rows do not
    // depend on their order.
    if (value)
      store.set(DesktopPrefs::keepVPNOnQuitKey, *value);
    else
      store.remove(DesktopPrefs::keepVPNOnQuitKey);
    EXPECT_EQ(DesktopPrefs::keepVPNOnQuit(store), expected);
  }
  EXPECT_TRUE(DesktopPrefs::showInDock(store));
  EXPECT_TRUE(DesktopPrefs::flag(store, DesktopPrefs::showMenuBarKey));
}

struct FakeTaskbar : TaskbarPolicy {
  Mode mode = Mode::regular;
  int sets = 0, activations = 0;
  Mode current() const override { return mode; }
  void set(Mode m) override {
    mode = m;
    ++sets;
  }
  void activate() override { ++activations; }
};

TEST(DesktopPrefs, DockPolicyChangesOnlyWhenItDiffers) {
  test::TempDir dir;
  SettingsStore store(dir.path() / "defaults.json");
  FakeTaskbar taskbar;
  DesktopPrefs::applyDockPolicy(store, taskbar);  // unset: regular, already so
  EXPECT_EQ(taskbar.sets, 0);
  store.set(DesktopPrefs::showInDockKey, false);
  DesktopPrefs::applyDockPolicy(store, taskbar);
  // The mode is already accessory, so this second call must change nothing and both counters stay
  // at 1.
  DesktopPrefs::applyDockPolicy(store, taskbar);
  EXPECT_EQ(taskbar.mode, TaskbarPolicy::Mode::accessory);
  EXPECT_EQ(taskbar.sets, 1);
  EXPECT_EQ(taskbar.activations, 1);
  store.remove(DesktopPrefs::showInDockKey);
  DesktopPrefs::applyDockPolicy(store, taskbar);
  EXPECT_EQ(taskbar.mode, TaskbarPolicy::Mode::regular);
  // Going back to regular activates once more: activation follows a change in either direction.
  EXPECT_EQ(taskbar.activations, 2);
}

}  // namespace
}  // namespace desktopPrefsTest
}  // namespace wren
