#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/tunnel/DeadRoadWatch.h"
#include "core/tunnel/QuotaWatch.h"
#include "core/tunnel/RoadHealth.h"
#include "core/tunnel/StallAfterChange.h"

namespace wren {
namespace healthMonitorsTest {
namespace {

TEST(RoadHealthTest, Buckets) {
  EXPECT_EQ(RoadHealth::speedBucket(624'999), "slow");
  EXPECT_EQ(RoadHealth::speedBucket(625'000), "mid");
  EXPECT_EQ(RoadHealth::speedBucket(3'749'999), "mid");
  EXPECT_EQ(RoadHealth::speedBucket(3'750'000), "fast");
  const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
  struct Case {
    std::optional<double> s;
    const char* bucket;
  };
  for (auto c : {Case{std::nullopt, ""}, Case{-0.001, ""}, Case{inf, ""}, Case{nan, ""}, Case{0.0, "lt100"},
                 Case{0.0999, "lt100"}, Case{0.1, "lt300"}, Case{0.3, "gt300"}}) {
    EXPECT_EQ(RoadHealth::rttBucket(c.s), c.bucket) << c.s.value_or(-99);
    EXPECT_TRUE(RoadHealth::rtts().contains(RoadHealth::rttBucket(c.s)));
  }
  EXPECT_EQ(RoadHealth::speeds().size(), 3u);
}

TEST(RoadHealthTest, WatchClosesMinutesAndCountsSlowStreaks) {
  RoadHealth::Watch w(0);
  EXPECT_FALSE(w.feed(100, RoadHealth::demandBytes - 1, 30));
  EXPECT_FALSE(w.feed(100, -5, 59.999));  // not yet a minute; negative deltas ignored
  EXPECT_FALSE(w.feed(100, 0, 60));       // closes a minute one byte short: no sample
  EXPECT_EQ(w.slowStreakCount(), 0);

  double t = 60;
  auto slowMinute = [&] {
    w.feed(500'000, RoadHealth::demandBytes, t + 1);
    t += 61;
    return w.feed(0, 0, t);
  };
  auto s = slowMinute();
  ASSERT_TRUE(s);
  EXPECT_EQ(*s, (RoadHealth::Sample{"slow", 500'000, RoadHealth::demandBytes}));
  slowMinute();
  EXPECT_FALSE(w.shouldMove(t));
  w.feed(4'000'000, RoadHealth::demandBytes, t + 1);  // a fast minute breaks the streak
  t += 61;
  EXPECT_EQ(w.feed(0, 0, t)->speed, "fast");
  EXPECT_EQ(w.slowStreakCount(), 0);
  slowMinute();
  slowMinute();
  slowMinute();
  EXPECT_TRUE(w.shouldMove(t));
  w.moved(t);
  const double movedAt = t;
  slowMinute();
  slowMinute();
  slowMinute();
  EXPECT_EQ(w.slowStreakCount(), 3);
  EXPECT_FALSE(w.shouldMove(movedAt + 599));
  EXPECT_TRUE(w.shouldMove(movedAt + 600));
}

TEST(DeadRoadWatchTest, VerdictsAfterQuietTimeAndEnoughHistory) {
  DeadRoadWatch w(0);
  for (double t = 0; t < 45; t += 5) EXPECT_FALSE(w.feed(0, static_cast<std::int64_t>(t) * 100'000, t));

  struct Case {
    std::int64_t back, sent;
    bool dead;
  };
  for (auto c : {Case{1023, 30'720, true}, Case{1024, 30'720, false}, Case{1023, 30'719, false}}) {
    DeadRoadWatch d(-100);  // its quiet time is long over
    EXPECT_FALSE(d.feed(1000, 1000, 0));
    EXPECT_FALSE(d.feed(1000 + c.back, 1000 + c.sent, 27.9));  // the oldest sample is too young
    EXPECT_EQ(d.feed(1000 + c.back, 1000 + c.sent, 28), c.dead) << c.back << "/" << c.sent;
    if (c.dead) {
      EXPECT_FALSE(d.feed(2000, 10'000'000, 60));  // quiet again for 45 seconds
      EXPECT_FALSE(d.feed(2000, 20'000'000, 72.9));
    }
  }

  DeadRoadWatch r(-100);
  r.feed(0, 50'000, 0);
  EXPECT_FALSE(r.feed(0, 10, 10));      // counters went down: history cleared
  EXPECT_FALSE(r.feed(0, 40'000, 30));  // only 20 seconds of history
  EXPECT_TRUE(r.feed(0, 40'000, 38));
}

TEST(StallAfterChangeTest, ReportsInsideTheWindowOnly) {
  StallAfterChange s;
  EXPECT_FALSE(s.feed(10, 10, 1));
  EXPECT_FALSE(s.feed(10, 10'000, 100));
  s.networkChanged(100);
  EXPECT_TRUE(s.watching(160));
  EXPECT_FALSE(s.watching(160.001));
  EXPECT_FALSE(s.feed(10, 1000, 101));    // sets the mark
  EXPECT_FALSE(s.feed(10, 1499, 105));    // 499 bytes
  EXPECT_FALSE(s.feed(10, 1500, 103.9));  // 2.9 seconds
  EXPECT_TRUE(s.feed(10, 1500, 104));
  EXPECT_FALSE(s.feed(10, 2000, 106));  // the next report needs 3 more seconds
  EXPECT_TRUE(s.feed(10, 2000, 107));
  EXPECT_FALSE(s.feed(11, 9000, 110));  // something arrived: new mark
  EXPECT_FALSE(s.feed(11, 90'000, 160.5));
  s.end();
  EXPECT_FALSE(s.watching(100));
}

TEST(QuotaWatchTest, AsksWhenSilentAndRespectsRetry) {
  QuotaWatch q(10, 1000, 30, 120);
  EXPECT_FALSE(q.shouldAsk(0, 0, 0, std::nullopt));  // first sample never asks
  EXPECT_FALSE(q.shouldAsk(0, 5000, 5, std::nullopt));
  EXPECT_TRUE(q.shouldAsk(0, 5000, 10, std::nullopt));
  EXPECT_FALSE(q.shouldAsk(0, 9000, 20, std::nullopt));  // retry limit
  EXPECT_FALSE(q.shouldAsk(0, 9000, 39.9, std::nullopt));
  EXPECT_TRUE(q.shouldAsk(0, 9000, 40, std::nullopt));
  // A gap longer than sleepGap restarts and answers false.
  EXPECT_FALSE(q.shouldAsk(0, 20'000, 200, std::nullopt));

  // A stale handshake with enough sent recently asks even while data arrives.
  QuotaWatch h(10, 1000, 30, 120);
  EXPECT_FALSE(h.shouldAsk(0, 0, 0, 5));
  EXPECT_FALSE(h.shouldAsk(1, 2000, 1, 5));
  EXPECT_TRUE(h.shouldAsk(2, 2000, 2, 121));
  // Without a handshake age, only a negative staleHandshake counts as stale.
  QuotaWatch n(10, 1000, 30, -1);
  EXPECT_FALSE(n.shouldAsk(0, 0, 0, std::nullopt));
  EXPECT_TRUE(n.shouldAsk(1, 2000, 1, std::nullopt));
}

TEST(RoadIsDeadTest, Table) {
  EXPECT_TRUE(roadIsDead(false, true));
  EXPECT_FALSE(roadIsDead(true, true));
  EXPECT_FALSE(roadIsDead(false, false));
  EXPECT_FALSE(roadIsDead(true, false));
}

}  // namespace
}  // namespace healthMonitorsTest
}  // namespace wren
