/*
 * Checks the order in which hops and the door are tried, how long each is waited for, and the
 * memory of stalled roads that feeds that order. The WalkOrder functions work on plain values,
 * while StallMemory keeps its notes in a keychain item under a network and server key. Times are
 * passed in by hand, so expiry is tested without waiting. The last test joins the parts: a noted
 * stall is read back and changes the hops of a new plan.
 */
#include <gtest/gtest.h>

#include "core/tunnel/KeychainFixture.h"
#include "core/tunnel/PlanFixtures.h"
#include "core/tunnel/StallMemory.h"
#include "core/tunnel/WalkOrder.h"

namespace wren {
namespace walkOrderTest {
namespace {

using Hop = TunnelPlan::Hop;
using WalkOrder::Door;
using WalkOrder::Step;

// A and B share a host and differ only by port, so stalls must be matched on the whole endpoint
// and not on the host.
const Hop A{"198.51.100.4", 443, false};
const Hop R{"203.0.113.7", 2053, true};
const Hop B{"198.51.100.4", 51820, false};

TEST(WalkOrderTest, StepsTable) {
  struct Case {
    const char* name;
    std::vector<Hop> hops;
    bool raceSilent, hasDoor;
    std::set<std::string> stalled;
    std::vector<Step> steps;
  };
  // Hops and the door share one set of names: a hop is listed by its endpoint, the door by the
  // word "door".
  const std::set<std::string> aAndDoor = {A.endpoint(), "door"};
  // Stalled steps move behind the others and keep their order among themselves. In the fourth case
  // the race alone would give R, door, A, B; with A and the door stalled it becomes R, B, A, door.
  const Case cases[] = {
      {"in order, door last", {A, R, B}, false, true, {}, {A, R, B, Door{}}},
      {"silent race: relays, door, direct", {A, R, B}, true, true, {}, {R, Door{}, A, B}},
      {"stalled hop and door go last", {A, R, B}, false, true, aAndDoor, {R, B, A, Door{}}},
      {"stalled under a silent race", {A, R, B}, true, true, aAndDoor, {R, B, A, Door{}}},
      {"no door offered", {A, R, B}, true, false, aAndDoor, {R, B, A}},
      {"only the door", {}, false, true, {}, {Door{}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WalkOrder::steps(c.hops, c.raceSilent, c.hasDoor, c.stalled), c.steps);
  }
  EXPECT_EQ(WalkOrder::demote({A, R, B}, {}), (std::vector<Hop>{A, R, B}));
  EXPECT_EQ(WalkOrder::demote({A, R, B}, {R.endpoint()}), (std::vector<Hop>{A, B, R}));
}

TEST(WalkOrderTest, Patience) {
  EXPECT_EQ(WalkOrder::patience(A, true, true, true), 6);
  EXPECT_EQ(WalkOrder::patience(A, true, false, false), 2);
  // With the same flags A gets 3 below, so the answer depends on the hop as well as on the flags.
  EXPECT_EQ(WalkOrder::patience(R, false, false, true), 2);
  EXPECT_EQ(WalkOrder::patience(R, false, false, false), 3);
  EXPECT_EQ(WalkOrder::patience(A, false, false, true), 3);
}

class StallMemoryTest : public test::KeychainTest {};

constexpr double t0 = 1'767'225'600;

TEST_F(StallMemoryTest, StallsCountForHalfAnHour) {
  StallMemory::note("198.51.100.4:443", "wifi", "198.51.100.4", keychain, at(t0));
  // The limit is exclusive: a note 1799 seconds old still counts and one 1800 seconds old does
  // not.
  EXPECT_EQ(StallMemory::stalled("wifi", "198.51.100.4", keychain, at(t0 + 1799)),
            (std::set<std::string>{"198.51.100.4:443"}));
  EXPECT_TRUE(StallMemory::stalled("wifi", "198.51.100.4", keychain, at(t0 + 1800)).empty());
  EXPECT_TRUE(
      StallMemory::stalled("wifi", "198.51.100.4", keychain, at(t0 - 1)).empty());  // noted in the future
  EXPECT_TRUE(StallMemory::stalled("cell", "198.51.100.4", keychain, at(t0)).empty());
  put(Keychain::Key::stalledRoads, "garbage");
  EXPECT_TRUE(StallMemory::stalled("wifi", "198.51.100.4", keychain, at(t0)).empty());
}

TEST_F(StallMemoryTest, NotePrunesItsOwnKeyOnly) {
  StallMemory::note("old", "wifi", "A", keychain, at(t0));
  StallMemory::note("old", "wifi", "B", keychain, at(t0));
  StallMemory::note("door", "wifi", "A", keychain, at(t0 + 2000));
  // The raw item is read because stalled would hide an expired note whether or not it had been
  // pruned. At 2000 seconds "old" is past its 1800, yet under "wifi|B" it stays until that key is
  // written.
  auto doc = nlohmann::json::parse(*item(Keychain::Key::stalledRoads));
  EXPECT_FALSE(doc["wifi|A"].contains("old"));
  EXPECT_TRUE(doc["wifi|A"].contains("door"));
  EXPECT_TRUE(doc["wifi|B"].contains("old"));
}

TEST_F(StallMemoryTest, ClearForgetsOneRoadAndEmptyKeys) {
  StallMemory::note("door", "wifi", "A", keychain, at(t0));
  StallMemory::note("r:1", "wifi", "B", keychain, at(t0));
  const auto before = item(Keychain::Key::stalledRoads);
  StallMemory::clear("other", "wifi", "A", keychain);
  StallMemory::clear("door", "cell", "A", keychain);
  // Clearing a road or a network that was not noted leaves the stored text unchanged.
  EXPECT_EQ(item(Keychain::Key::stalledRoads), before);
  StallMemory::clear("door", "wifi", "A", keychain);
  auto doc = nlohmann::json::parse(*item(Keychain::Key::stalledRoads));
  // The last road under a key takes the key with it, so no empty object is left.
  EXPECT_FALSE(doc.contains("wifi|A"));
  EXPECT_TRUE(doc.contains("wifi|B"));
}

TEST_F(StallMemoryTest, StalledRoadsFeedPlanConstruction) {
  StallMemory::note("198.51.100.4:443", "wifi", "198.51.100.4", keychain, at(t0));
  auto profile = test::profileFor("198.51.100.4", {443, 51820});
  TunnelPlan plan(profile, "k", "wifi", {},
                  TunnelPlan::Memories{.stalled = StallMemory::stalled("wifi", profile.server.memoryKey(),
                                                                       keychain, at(t0 + 60))});
  EXPECT_EQ(plan.hops, (std::vector<Hop>{B, A}));
}

}  // namespace
}  // namespace walkOrderTest
}  // namespace wren
