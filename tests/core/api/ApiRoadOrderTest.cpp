// The pure road-ordering rules of the API client: the kind order for one plan, the re-orderings after
// a base road timed out, the ledger names, and the picks of a warm race.

#include "core/api/ApiClient.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiRoadOrderTest {
namespace {

using Road = ApiClient::Road;
using Kinds = std::optional<std::vector<std::string>>;

// Flattens roads to strings, so two lists compare as text and a mismatch prints readably. The key
// holds kind and host, with a port for bases and relays, but not the backup mark, so "+b" is added
// to tell a backup road from a primary one with the same key.
std::vector<std::string> keys(const std::vector<Road>& roads) {
  std::vector<std::string> out;
  for (const auto& r : roads) out.push_back(r.key() + (r.backup ? "+b" : ""));
  return out;
}

// A given order is first filled with its missing kinds in the sequence cf, relay, edge, list; then
// at most one kind that worked moves to the front. For "relay,cf" with a working edge, the fill
// gives relay,cf,edge,list and the move gives edge,relay,cf,list. A missing or empty order yields
// nullopt even when a kind worked.
TEST(ApiRoadOrderTest, OrderedKindsFillsTheBuiltInKindsThenMovesWhatWorkedHere) {
  struct Case {
    const char* name;
    Kinds order;
    bool edgeWorked;
    bool relayWorked;
    Kinds want;
  };
  const std::vector<std::string> listOnly{"list"};
  const Case cases[] = {
      {"no order", std::nullopt, true, false, std::nullopt},
      {"empty order", std::vector<std::string>{}, false, true, std::nullopt},
      {"list, neither", listOnly, false, false, std::vector<std::string>{"list", "cf", "relay", "edge"}},
      {"list, both: edge wins", listOnly, true, true, std::vector<std::string>{"edge", "list", "cf", "relay"}},
      {"list, relay only", listOnly, false, true, std::vector<std::string>{"relay", "list", "cf", "edge"}},
      {"relay,cf with an edge that worked", std::vector<std::string>{"relay", "cf"}, true, false,
       std::vector<std::string>{"edge", "relay", "cf", "list"}},
      {"a repeated kind stays repeated; only the first moves", std::vector<std::string>{"cf", "relay", "relay"}, false,
       true, std::vector<std::string>{"relay", "cf", "relay", "edge", "list"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RoadPlan::orderedKinds(c.order, c.edgeWorked, c.relayWorked), c.want) << c.name;
  }
}

TEST(ApiRoadOrderTest, AfterABaseTimedOutTheRemainingRoadsAreRegrouped) {
  // The bases stand at both ends and the edge comes before the relays, so each regrouping has to
  // move something. Within a group the plan's sequence must survive: relay .3 stays ahead of .4,
  // and a.wren.test ahead of e.wren.test.
  const std::vector<Road> roads{Road::base("https://a.wren.test/x"), Road::edge("b.apps-a.test"),
                                Road::relay("203.0.113.3", 2095), Road::relay("203.0.113.4", 2082),
                                Road::base("https://e.wren.test:8443/x")};
  EXPECT_EQ(keys(RoadWalk::relaysFirst(roads)),
            (std::vector<std::string>{"relay:203.0.113.3:2095", "relay:203.0.113.4:2082", "edge:b.apps-a.test",
                                      "base:a.wren.test:443", "base:e.wren.test:8443"}));
  EXPECT_EQ(keys(RoadWalk::basesLast(roads)),
            (std::vector<std::string>{"edge:b.apps-a.test", "relay:203.0.113.3:2095", "relay:203.0.113.4:2082",
                                      "base:a.wren.test:443", "base:e.wren.test:8443"}));
}

TEST(ApiRoadOrderTest, ReportNamesPutEveryBackupRoadUnderTheList) {
  using R = RoadReport::Road;
  EXPECT_EQ(ApiClient::reportRoad(Road::base("https://a.wren.test/")), R::apiCf);
  EXPECT_EQ(ApiClient::reportRoad(Road::relay("h", 2095)), R::apiRelay);
  EXPECT_EQ(ApiClient::reportRoad(Road::edge("e.apps-a.test")), R::apiEdge);
  // The last argument marks the road as a backup, and that mark outweighs the kind: the same base
  // that reported as apiCf above now reports as apiList.
  EXPECT_EQ(ApiClient::reportRoad(Road::base("https://a.wren.test/", true)), R::apiList);
  EXPECT_EQ(ApiClient::reportRoad(Road::relay("h", 2095, true)), R::apiList);
  EXPECT_EQ(ApiClient::reportRoad(Road::edge("e.apps-a.test", true)), R::apiList);
}

TEST(ApiRoadOrderTest, WarmPicksTakeOneOfEachKindAndTwoEdges) {
  const Road a = Road::base("https://a.wren.test/p"), b = Road::base("https://b.wren.test/p");
  const Road c = Road::relay("203.0.113.3", 2095), d = Road::relay("203.0.113.4", 2095);
  const Road e = Road::edge("e.apps-a.test"), f = Road::edge("f.apps-a.test"), g = Road::edge("g.apps-a.test");
  const Road h = Road::base("https://h.wren.test/p", true);
  struct Case {
    const char* name;
    std::vector<Road> plan;
    std::vector<Road> want;
  };
  // The wanted order is base, up to two edges, relay, then a backup base whose key differs from
  // the first base's. In the full plan b, d and g drop out as surplus of their kinds. A path is
  // not part of the key, so the backup base at /other counts as a again and is left out. For
  // relays the first in the plan wins, backup or not.
  const Case cases[] = {
      {"full plan", {a, b, c, d, e, f, g, h}, {a, e, f, c, h}},
      {"no bases", {c, e, f, g}, {e, f, c}},
      {"backup base with the primary's key", {a, Road::base("https://a.wren.test/other", true), c},
       {a, c}},
      {"only a backup relay", {a, Road::relay("203.0.113.9", 2095, true)}, {a, Road::relay("203.0.113.9", 2095, true)}},
      {"the same relay twice, once from a list", {a, Road::relay("203.0.113.3", 2095, true), c},
       {a, Road::relay("203.0.113.3", 2095, true)}},
      {"a backup edge counts among the two edges", {Road::edge("x.apps-a.test", true), e, f, a},
       {a, Road::edge("x.apps-a.test", true), e}},
      {"bases only", {a, b}, {a}},
      {"empty", {}, {}},
  };
  // The loop's c is a Case and hides the Road c declared above.
  for (const auto& c : cases) EXPECT_EQ(ApiClient::warmPicks(c.plan), c.want) << c.name;
}

}  // namespace
}  // namespace apiRoadOrderTest
}  // namespace wren
