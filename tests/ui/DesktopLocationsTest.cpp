// The desktop location items as tables over models in the states the screens draw: fleet servers
// while signed in with a fleet, public locations otherwise; down, selected and may-fail; and where a
// pick goes.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "DesktopModelRig.h"
#include "ui/locations/WideLocationItems.h"
#include "ui/locations/WideLocations.h"
#include "ui/locations/SignalBarsLook.h"

namespace wren::ui {
namespace desktopLocationsTest {
namespace {

using Item = WideLocations::Item;

// A public item's id is its country and city joined by a slash. The three flags that end an item
// are down, selected and may-fail, in that order.
TEST(WideLocations, SignedOutListsThePublicLocationsAndPicksAskForSignIn) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedOut);
  const auto items = WideLocations::items(rig.model());
  ASSERT_EQ(items.size(), AppModel::shippedLocations().size());
  EXPECT_EQ(items[1], (Item{"Germany/Frankfurt", "DE", std::string("🇩🇪"), "Frankfurt", false, false, false}));
  for (const auto& item : items) {
    EXPECT_FALSE(item.selected) << item.id;
    EXPECT_FALSE(item.mayFail) << item.id;
  }
  // The sign-in request is read without a flush, so a public pick must set it before the call
  // returns. It must also leave the server selection empty.
  WideLocations::choose(items[0], *rig.adapter);
  EXPECT_EQ(rig.model().pendingAction(), AppModel::PendingAction::signIn());
  EXPECT_EQ(rig.model().selectedServerId(), std::nullopt);
}

// The list falls back to public locations whenever the fleet is empty, even while signed in. A
// pick then follows the kind of item shown, not the account state: it asks for sign-in just as it
// does when signed out.
TEST(WideLocations, SignedInBeforeTheFleetStillShowsPublicLocations) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  rig.model().setFleet({});
  rig.flush();
  const auto items = WideLocations::items(rig.model());
  ASSERT_FALSE(items.empty());
  EXPECT_EQ(items[0].id, "Lithuania/Šiauliai");
  EXPECT_FALSE(WideLocations::fromFleet(rig.model()));
  for (const auto& item : items) EXPECT_FALSE(item.selected);  // an empty fleet marks nothing
  WideLocations::choose(items[0], *rig.adapter);
  EXPECT_EQ(rig.model().pendingAction(), AppModel::PendingAction::signIn());
}

TEST(WideLocations, SignedInListsTheFleetInItsOrder) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  const auto items = WideLocations::items(rig.model());
  const std::vector<Item> want = {
      {"lt-1", "LT", std::string("🇱🇹"), "Vilnius", false, true, false},
      {"de-1", "DE", std::string("🇩🇪"), "Frankfurt", false, false, false},
      {"jp-1", "JP", std::string("🇯🇵"), "Tokyo", false, false, false},   // busy is up
      {"us-1", "US", std::string("🇺🇸"), "Chicago", true, false, false},  // maintenance is down
  };
  // Comparing the whole vectors checks the order, the number of items and each flag at once, so a
  // sorted or filtered list would fail.
  EXPECT_EQ(items, want);
}

// With no stored choice, the model still resolves a selected server. The list must mark that one,
// and not depend on the stored id alone.
TEST(WideLocations, TheDefaultServerIsSelectedWhenNoneWasChosen) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  rig.model().setSelectedServerId(std::nullopt);
  rig.flush();
  const auto items = WideLocations::items(rig.model());
  // This must be fatal, because the loop dereferences the optional.
  ASSERT_TRUE(rig.model().selectedServer().has_value());
  for (const auto& item : items)
    EXPECT_EQ(item.selected, item.id == rig.model().selectedServer()->id) << item.id;
}

// Each status runs through both sources because their rules differ. For example, "BUSY" is down
// for a public location but up for a fleet server, and so is "up". An empty status is down in
// both.
TEST(WideLocations, WhatCountsAsDown) {
  struct Case {
    const char* status;
    bool publicDown;
    bool fleetDown;
  };
  // Public locations compare exactly; fleet servers in any letter case, and "up" counts there.
  const Case cases[] = {{"online", false, false}, {"busy", false, false},     {"Online", true, false},
                        {"BUSY", true, false},    {"up", true, false},        {"offline", true, true},
                        {"", true, true},         {"maintenance", true, true}};
  test::DesktopModelRig rig;
  for (const auto& c : cases) {
    // The scene is set again on each pass because the previous one ended signed in with a fleet,
    // which would take the place of the public list.
    rig.scene(ModelScene::signedOut);
    rig.model().setPublicLocations({{"Vilnius", "Lithuania", "🇱🇹", c.status}});
    EXPECT_EQ(WideLocations::items(rig.model()).at(0).down, c.publicDown) << "public " << c.status;

    rig.scene(ModelScene::signedIn);
    // A fresh sample each time keeps one case's status from leaking into the next. Items keep the
    // fleet's order, so the server changed at index 1 is read back at index 1.
    auto fleet = AppModelScenes::sampleFleet();
    fleet[1].status = c.status;
    rig.model().setFleet(fleet);
    EXPECT_EQ(WideLocations::items(rig.model()).at(1).down, c.fleetDown) << "fleet " << c.status;
  }
}

// Unlike a fleet status, the reach is compared without folding case or trimming: "MAY_FAIL" and
// "may_fail " with a trailing space both leave the flag off.
TEST(WideLocations, MayFailOnlyForTheExactReach) {
  const std::pair<const char*, bool> cases[] = {{"may_fail", true}, {"MAY_FAIL", false},
                                                {"ok", false},      {"relay", false},
                                                {"", false},        {"may_fail ", false}};
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  for (auto [reach, want] : cases) {
    auto fleet = AppModelScenes::sampleFleet();
    fleet[2].reach = reach;
    rig.model().setFleet(fleet);
    EXPECT_EQ(WideLocations::items(rig.model()).at(2).mayFail, want) << reach;
  }
}

// An emptied public list stays empty; the shipped locations do not fill in for it.
TEST(WideLocations, AnEmptySourceGivesNoItems) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedOut);
  rig.model().setPublicLocations({});
  EXPECT_TRUE(WideLocations::items(rig.model()).empty());
}

TEST(WideLocations, ChoosingSignedInStartsTheSelectionAndAsksForNothing) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedIn);
  const auto items = WideLocations::items(rig.model());
  // The selection runs as the adapter's task, after `choose` returned.
  WideLocations::choose(items[1], *rig.adapter);
  // Checked both before and after the flush, since a sign-in request could come from the call
  // itself or from the task it starts.
  EXPECT_EQ(rig.model().pendingAction(), std::nullopt);
  rig.flush();
  EXPECT_EQ(rig.model().pendingAction(), std::nullopt);
}

// The item list is attached to the adapter once and must then follow each change of scene by
// itself, including the switch between public and fleet sources. The rig is declared first, so it
// is destroyed last and the adapter outlives the object that was given a pointer to it.
TEST(WideLocationItems, FollowsTheModelAndPicksByIdentifier) {
  test::DesktopModelRig rig;
  rig.scene(ModelScene::signedOut);
  WideLocationItems look;
  QSignalSpy spy(&look, &WideLocationItems::itemsChanged);
  look.setAdapter(rig.adapter.get());
  // Fatal, because the code below indexes into the list.
  ASSERT_EQ(look.items().size(), 4);
  EXPECT_FALSE(look.fromFleet());
  const QVariantMap first = look.items().at(0).toMap();
  EXPECT_EQ(first.value(QStringLiteral("country")).toString(), QStringLiteral("LT"));
  EXPECT_EQ(first.value(QStringLiteral("city")).toString(), QStringLiteral("Šiauliai"));

  rig.scene(ModelScene::signedIn);
  EXPECT_TRUE(look.fromFleet());
  // Index 3 is the Chicago server in maintenance and index 0 the selected Vilnius one, so the
  // flags must survive the conversion to maps.
  EXPECT_EQ(look.items().at(3).toMap().value(QStringLiteral("down")).toBool(), true);
  EXPECT_EQ(look.items().at(0).toMap().value(QStringLiteral("selected")).toBool(), true);
  // Only the difference matters from here, so the test does not depend on how many signals the
  // earlier scene changes sent. The flush gives the model change a chance to arrive before the
  // count is compared.
  const auto changes = spy.count();
  rig.model().setBusy(true);  // a change that leaves the items as they are
  rig.flush();
  EXPECT_EQ(spy.count(), changes);

  // An id the list no longer holds is ignored; a public item while signed out asks for sign-in.
  rig.scene(ModelScene::signedOut);
  // This id belonged to the fleet list shown a moment ago, so the lookup must use the current
  // items. It has to run before the valid pick, while no action is pending yet.
  look.choose(QStringLiteral("lt-1"));
  EXPECT_EQ(rig.model().pendingAction(), std::nullopt);
  look.choose(QStringLiteral("Japan/Tokyo"));
  EXPECT_EQ(rig.model().pendingAction(), AppModel::PendingAction::signIn());
}

// The cases sit on both sides of each threshold: up to 89 gives level 3, 90 to 169 gives level 2,
// and 170 or more gives level 1. A negative time counts as good, and even 5000 keeps one level.
TEST(SignalBars, LevelsAndLabels) {
  const std::tuple<int, int, const char*> cases[] = {
      {-5, 3, "Good signal"},  {0, 3, "Good signal"},   {89, 3, "Good signal"},  {90, 2, "Fair signal"},
      {169, 2, "Fair signal"}, {170, 1, "Weak signal"}, {5000, 1, "Weak signal"}};
  for (auto [ms, level, label] : cases) {
    // A new object for each case keeps a level or label from an earlier value from hiding a missed
    // update.
    SignalBarsLook look;
    look.setMs(ms);
    EXPECT_EQ(look.level(), level) << ms;
    EXPECT_EQ(look.label(), QString::fromUtf8(label)) << ms;
  }
}

}  // namespace
}  // namespace desktopLocationsTest
}  // namespace wren::ui
