/*
 * Checks the rules for local sites by table: when they are on, how many routes go first, which
 * route texts are accepted and how long a list stays fresh. The last test combines these in an
 * update, whose switch, route list and server count decide its full routes, its priority routes
 * and whether a tail remains.
 */
#include "core/split/LocalSites.h"

#include <gtest/gtest.h>

namespace wren {
namespace localSitesTest {
namespace {

TEST(LocalSitesTest, IsOnTable) {
  struct Case {
    std::optional<bool> choice;
    std::optional<std::string> country;
    bool on;
  };
  // Without a country the answer is off, even when chosen. With one, an explicit choice wins; with
  // no choice only "RU" and "IR" turn it on, in exact case, so "ru" stays off.
  const Case cases[] = {
      {true, std::nullopt, false}, {true, "", false},  {std::nullopt, "RU", true}, {std::nullopt, "IR", true},
      {std::nullopt, "ru", false}, {std::nullopt, "DE", false}, {false, "IR", false}, {true, "DE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country.value_or("<none>"));
    EXPECT_EQ(LocalSites::isOn(c.choice, c.country), c.on);
  }
}

TEST(LocalSitesTest, PriorityCountTable) {
  struct Case {
    std::int64_t total, server, count;
  };
  // A server count of zero or less falls back to 300, and larger ones are capped at 1000 and then
  // at the total: 1500 with 5000 gives 1000, 20 with 50 gives 20. A negative total gives 0.
  const Case cases[] = {{1500, 0, 300}, {1500, -4, 300}, {1500, 5000, 1000}, {20, 50, 20}, {-1, 50, 0}, {100, 40, 40}};
  for (const auto& c : cases) EXPECT_EQ(LocalSites::priorityCount(c.total, c.server), c.count) << c.total << " " << c.server;
}

TEST(LocalSitesTest, CleanKeepsValidRoutesAsWritten) {
  const std::vector<std::string> in{"10.0.0.0/8",   "010.0.0.0/8", "10.0.0.0/7",  "10.0.0.0/33", "10.0.0/8",
                                    "10.0.0.256/24", "10.0.0.0",   "example.com/24", "10.0..0.0/8", "/10.0.0.0//16/",
                                    "1.2.3.4/+24",  "a.b.c.d/24",  "1.2.3.4/8/9"};
  EXPECT_EQ(LocalSites::clean(in),
            (std::vector<std::string>{"10.0.0.0/8", "010.0.0.0/8", "10.0..0.0/8", "/10.0.0.0//16/", "1.2.3.4/+24"}));
}

TEST(LocalSitesTest, Freshness) {
  LocalSites::List list{"RU", 3, {"10.0.0.0/8"}, 0, 1'000'000.5};
  EXPECT_TRUE(list.isFresh(1'000'000.5 + 86399));
  // An age of exactly 86400 seconds is already stale.
  EXPECT_FALSE(list.isFresh(1'000'000.5 + 86400));
}

TEST(LocalSitesTest, UpdateRoutes) {
  auto routes = [](int n) {
    std::vector<std::string> out;
    for (int k = 0; k < n; ++k) out.push_back("10." + std::to_string(k / 256 % 256) + "." + std::to_string(k % 256) + ".0/24");
    return out;
  };
  LocalSitesUpdate off{false, "RU", routes(10), 5};
  EXPECT_TRUE(off.fullRoutes().empty());
  EXPECT_TRUE(off.priorityRoutes().empty());
  EXPECT_FALSE(off.hasTail());

  // 2000 routes are cut to 1500, and a server count of 0 gives the default 300, taken from the
  // front. The other 1200 form the tail.
  LocalSitesUpdate big{true, "RU", routes(2000), 0};
  EXPECT_EQ(big.fullRoutes().size(), 1500u);
  EXPECT_EQ(big.priorityRoutes().size(), 300u);
  EXPECT_EQ(big.priorityRoutes().front(), big.routes.front());
  EXPECT_TRUE(big.hasTail());

  // 500 are asked for but 100 exist, so the priority part covers the whole list and no tail is
  // left.
  LocalSitesUpdate small{true, "IR", routes(100), 500};
  EXPECT_EQ(small.fullRoutes().size(), 100u);
  EXPECT_EQ(small.priorityRoutes().size(), 100u);
  EXPECT_FALSE(small.hasTail());
}

}  // namespace
}  // namespace localSitesTest
}  // namespace wren
