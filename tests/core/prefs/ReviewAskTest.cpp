/*
 * Checks the count of good connections kept in a SettingsStore, and the rule that decides from a
 * count, the last ask and the current time whether to ask. The rule gets its times as arguments,
 * so its test needs no store and no waiting.
 */
#include "core/prefs/ReviewAsk.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/settings/SettingsStore.h"
#include "support/TempDir.h"

namespace wren {
namespace reviewAskTest {
namespace {

TEST(ReviewAsk, CountsGoodConnectionsAcrossStores) {
  test::TempDir dir;
  auto file = dir.path() / "defaults.json";
  {
    SettingsStore store(file);
    ReviewAsk::onGoodConnection(store);
    EXPECT_EQ(store.getInt(ReviewAsk::goodConnectionsKey), 1);
    ReviewAsk::onGoodConnection(store);
  }
  // The first store is gone by now, so the 2 must come from the file.
  SettingsStore reopened(file);
  EXPECT_EQ(ReviewAsk::goodConnections(reopened), 2);
  EXPECT_FALSE(reopened.contains(ReviewAsk::askedAtKey));
}

TEST(ReviewAsk, OddStoredValuesAndTheTopOfTheRange) {
  test::TempDir dir;
  SettingsStore store(dir.path() / "defaults.json");
  // A number loses its fraction before the increment: 4.9 becomes 4, then 5. A text counts as 0
  // even if it says "7", and the largest value stays put because adding one would overflow.
  const std::pair<SettingsStore::Value, std::int64_t> cases[] = {
      {SettingsStore::Value{4.9}, 5},
      {SettingsStore::Value{true}, 2},
      {SettingsStore::Value{std::string("7")}, 1},
      {SettingsStore::Value{std::numeric_limits<std::int64_t>::max()}, std::numeric_limits<std::int64_t>::max()},
  };
  for (const auto& [stored, after] : cases) {
    store.set(ReviewAsk::goodConnectionsKey, stored);
    ReviewAsk::onGoodConnection(store);
    EXPECT_EQ(store.getInt(ReviewAsk::goodConnectionsKey), after);
  }
}

TEST(ReviewAsk, AskRule) {
  using namespace std::chrono;
  auto now = ReviewAsk::Clock::time_point{} + hours(24 * 1000);
  // 120 days of 86,400 seconds each.
  auto days120 = now - seconds(10'368'000);
  struct Case {
    std::int64_t count;
    std::optional<ReviewAsk::Clock::time_point> last;
    bool ask;
  };
  // Asking takes a count of at least 2 and, after an earlier ask, a gap of 120 days: the exact gap
  // passes, one second less does not.
  const Case cases[] = {
      {0, std::nullopt, false}, {1, std::nullopt, false}, {1, days120 - hours(1), false},
      {2, std::nullopt, true},  {2, days120, true},       {2, days120 + seconds(1), false},
      {5, now + hours(1), false},  // a clock set back
  };
  for (const auto& c : cases) EXPECT_EQ(ReviewAsk::shouldAsk(c.count, c.last, now), c.ask) << c.count;
}

}  // namespace
}  // namespace reviewAskTest
}  // namespace wren
