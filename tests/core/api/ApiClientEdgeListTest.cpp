// The service's edge list: when it is fetched again, what a refresh stores, the health check of its
// probe hosts, and the edge reports' queue and batches.

#include "core/api/ApiEdgeState.h"

#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>

namespace wren {
namespace apiClientEdgeListTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using Answer = test::FakePipeline::Answer;
using namespace std::chrono_literals;

// Ages and lifetimes in these tests are whole seconds, the unit of the stored ttl, at and
// refusedAt, so 7 * hour is 25200.
constexpr std::int64_t hour = 3600;

// Reads the rig's own clock, not the system's, so stored times can be compared for exact equality.
std::int64_t unixNow(ApiClientRig& rig) {
  return std::chrono::duration_cast<std::chrono::seconds>(rig.clock.wallNow().time_since_epoch()).count();
}

// Seeds the persisted item directly, so a test can start from a chosen list without a refresh
// first.
void putState(ApiClientRig& rig, const ApiClient::EdgeState& state) { rig.put(Key::edgeState, json::encode(state)); }

// A call without a body reads as empty text, so searches and comparisons need no check of the
// optional.
std::string bodyText(const ApiCall& call) { return call.body ? asString(*call.body) : std::string(); }

ApiClient::EdgeState state(ApiClientRig& rig) { return rig.run(rig.client->edgeState()); }

// The aggregate takes the id before the host; this puts the host first, since many entries here
// have no id.
ApiClient::EdgeEntry entry(std::string host, std::optional<std::string> id = {}) {
  ApiClient::EdgeEntry e;
  e.host = std::move(host);
  e.id = std::move(id);
  return e;
}

// Asks only edgesDue, so no request is made. A ttl below 600 counts as a day and one above a week
// as 604800; a list is due once its age reaches that lifetime, the boundary included.
TEST(ApiClientEdgeList, DueFollowsTheListsLifetimeTheRefusalQuietAndAllHostsSkipped) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> ttl;  // absent: never fetched
    // Seconds since the fetch; -1 puts the fetch one second in the future. Not used when ttl is
    // absent.
    std::int64_t age;
    std::optional<std::int64_t> refusedAgo;
    int skipped;  // of the list's two hosts, skipped on this network
    bool due;
  };
  // Neighbouring cases pin each limit from both sides. A refusal silences an expired list for
  // 21600 s, so 21599 still blocks and 21600 does not. With a ttl of 86400 a 7 h old list is still
  // valid, so only having every host skipped makes it due; at 5 h even that is too early.
  const Case cases[] = {
      {"never fetched", std::nullopt, 0, std::nullopt, 0, true},
      {"ttl 0 lasts a day", 0, 86399, std::nullopt, 0, false},
      {"ttl 0 after a day", 0, 86400, std::nullopt, 0, true},
      {"ttl 599 lasts a day", 599, 86399, std::nullopt, 0, false},
      {"ttl 600 is taken", 600, 600, std::nullopt, 0, true},
      {"ttl 600 just valid", 600, 599, std::nullopt, 0, false},
      {"huge ttl capped at a week", 10000000, 604800, std::nullopt, 0, true},
      {"clock set back", 86400, -1, std::nullopt, 0, true},
      {"refusal keeps an expired list quiet", 600, 7200, 21599, 0, false},
      {"refusal quiet over", 600, 7200, 21600, 0, true},
      {"refusal in the future does not block", 600, 7200, -10, 0, true},
      {"7 h old, every host skipped", 86400, 7 * hour, std::nullopt, 2, true},
      {"7 h old, one host offered", 86400, 7 * hour, std::nullopt, 1, false},
      {"5 h old, every host skipped", 86400, 5 * hour, std::nullopt, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    const auto now = unixNow(rig);
    ApiClient::EdgeState s;
    s.fetched.edges = {entry("a.apps-a.test"), entry("b.apps-b.test")};
    // With no ttl the time stays at its default 0, which counts as never fetched although the list
    // already names hosts.
    if (c.ttl) {
      s.fetched.ttl = *c.ttl;
      s.fetched.at = now - c.age;
    }
    if (c.refusedAgo) s.refusedAt = now - *c.refusedAgo;
    putState(rig, s);
    // Skips live in the client's memory, not in the stored state, keyed by network and host with
    // the time they end. Ten minutes ahead means in force now.
    auto& skips = rig.client->roadMemory().edgeSkips;
    if (c.skipped >= 1) skips["wifi|a.apps-a.test"] = rig.clock.wallNow() + 10min;
    if (c.skipped >= 2) skips["wifi|b.apps-b.test"] = rig.clock.wallNow() + 10min;
    // Gives the second host a skip even when only one is skipped on Wi-Fi, so a check that ignored
    // the network would find both hosts skipped and fail "one host offered".
    skips["cell|b.apps-b.test"] = rig.clock.wallNow() + 10min;  // another network's skip never counts
    EXPECT_EQ(rig.run(rig.client->edgesDue(rig.clock.wallNow())), c.due);
  }
}

// Stands in for the real health check: p3 passes and any other host fails with "tls", so one
// report batch shows both outcomes.
boost::asio::awaitable<std::string> healthOf(std::string host) {
  co_return host.starts_with("p3.") ? "ok" : "tls";
}

// The list was never fetched, so an unforced refresh goes ahead. The reply names neither a ttl nor
// a note, which is why a day is stored as the ttl and the old note goes.
TEST(ApiClientEdgeList, RefreshStoresTheUsableHostsTheFirstTwoProbesAndDropsAMissingNote) {
  ApiClient::Seams seams;
  seams.edgeHealth = healthOf;
  ApiClientRig rig(ApiClientRig::testConfig(), false, std::move(seams));
  rig.put(Key::accessToken, "a1");
  ApiClient::EdgeState before;
  before.signedHosts = {"s.apps-a.test"};
  before.worked = {{"wifi", "s.apps-a.test"}};
  before.note = NostrMirror::GroupKey{"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", "0123456789abcdef0123", std::nullopt};
  // Thirty hours is past the six-hour quiet, so this refusal does not block the refresh, and its
  // success must clear it.
  before.refusedAt = unixNow(rig) - 30 * hour;
  putState(rig, before);
  // The middle edge host lies outside the allowed suffixes, p1 has a foreign ending and p2 a
  // trailing dot; all three are refused. Of the four usable probes, p5 and p6 fall to the limit of
  // two.
  rig.pipeline->on("/v1/edges", Answer::reply(200, R"({"edges":[{"id":"e1","host":"One.Apps-A.test"},
      {"host":"not-an-edge.example"},{"host":"two.workers-d.test"}],
      "probe":[{"host":"p1.apps-a.invalid"},{"id":"x","host":"p2.apps-b.test."},{"host":"p3.apps-a.test"},
               {"host":"p4.apps-a.test"},{"host":"p5.apps-a.test"},{"host":"p6.apps-a.test"}]})"));
  rig.pipeline->on("/v1/edges/report", Answer::reply(204, ""));
  rig.run(rig.client->refreshEdgesIfDue(false, rig.clock.wallNow()));

  auto after = state(rig);
  EXPECT_EQ(after.fetched.edges,
            (std::vector<ApiClient::EdgeEntry>{entry("one.apps-a.test", "e1"), entry("two.workers-d.test")}));
  // Unusable probe hosts are dropped before the first two are kept.
  EXPECT_EQ(after.fetched.probe,
            (std::vector<ApiClient::EdgeEntry>{entry("p3.apps-a.test"), entry("p4.apps-a.test")}));
  EXPECT_EQ(after.fetched.ttl, 86400);
  EXPECT_EQ(after.fetched.at, unixNow(rig));
  EXPECT_EQ(after.refusedAt, std::nullopt);
  EXPECT_EQ(after.note, std::nullopt);
  // The signed hosts and the hosts that worked do not come from this reply, so a refresh must
  // carry them over unchanged.
  EXPECT_EQ(after.signedHosts, before.signedHosts);
  EXPECT_EQ(after.worked, before.worked);

  // Two health checks, reported at once (the first report goes without waiting).
  ASSERT_EQ(rig.pipeline->count("/v1/edges/report"), 1);
  const auto& sent = rig.pipeline->seen().back();
  // An entry without an id is reported under its host name, in the order of the probe list.
  EXPECT_EQ(bodyText(sent.call),
            R"({"net":"wifi","reports":[{"id":"p3.apps-a.test","kind":"ok","ok":true},)"
            R"({"id":"p4.apps-a.test","kind":"tls","ok":false}]})");
  EXPECT_TRUE(sent.call.authenticated);
}

// Every case starts from a list 60 s old with a day to live, so only force gets a signed-in client
// to refresh. The outcome is a replaced list, an untouched one, or an untouched one with the
// refusal noted.
TEST(ApiClientEdgeList, RefreshOutcomesByAnswer) {
  struct Case {
    const char* name;
    bool signedIn;
    bool force;
    std::optional<Answer> answer;  // of GET /v1/edges
    bool fromBundle;
    int requests;
    bool listReplaced;
    std::int64_t storedTtl;
    bool refused;
  };
  // A 404, or the not_found code under another status, stores an empty list for 21600 s and is no
  // refusal. Finding no road changes nothing, so it starts no quiet period either.
  const Case cases[] = {
      {"not signed in, even forced", false, true, Answer::reply(200, "{}"), false, 0, false, 0, false},
      {"not due", true, false, Answer::reply(200, "{}"), false, 0, false, 0, false},
      {"forced while valid", true, true, Answer::reply(200, R"({"ttl":7200})"), false, 1, true, 7200, false},
      {"no road", true, true, Answer::noRoad(), false, 1, false, 0, false},
      {"not found", true, true, Answer::reply(404, R"({"error":"nope"})"), false, 1, true, 21600, false},
      {"not_found code", true, true, Answer::reply(410, R"({"error":"not_found"})"), false, 1, true, 21600, false},
      {"refused", true, true, Answer::reply(403, R"({"error":"forbidden"})"), false, 1, false, 0, true},
      // A reply that does not read is the typed request's "bad_reply": a refusal like any other.
      {"undecodable reply", true, true, Answer::reply(200, R"({"edges":[{"id":"x"}]})"), false, 1, false, 0, true},
      {"start bundle part", true, true, std::nullopt, true, 0, true, 3600, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    if (c.signedIn) {
      rig.put(Key::accessToken, "a1");
      rig.put(Key::refreshToken, "r1");
    }
    ApiClient::EdgeState valid;
    valid.fetched.edges = {entry("old.apps-a.test")};
    valid.fetched.ttl = 86400;
    valid.fetched.at = unixNow(rig) - 60;
    putState(rig, valid);
    if (c.answer) rig.pipeline->on("/v1/edges", *c.answer);
    // The bundle part holds its time and raw body, and its owner is the refresh token stored
    // above. The refresh takes the list from it without a request.
    if (c.fromBundle) {
      rig.client->notes().startParts["/v1/edges"] = {rig.clock.wallNow(), R"({"ttl":3600})"};
      rig.client->notes().startOwner = "r1";
    }
    rig.run(rig.client->refreshEdgesIfDue(c.force, rig.clock.wallNow()));
    EXPECT_EQ(rig.pipeline->count("/v1/edges"), c.requests);
    auto after = state(rig);
    if (c.listReplaced) {
      // None of the replacing answers names a host, so the old host must be gone.
      EXPECT_TRUE(after.fetched.edges.empty());
      EXPECT_EQ(after.fetched.ttl, c.storedTtl);
      EXPECT_EQ(after.fetched.at, unixNow(rig));
    } else {
      // Compares the fetch time too: a failed refresh must not extend the old list's life.
      EXPECT_EQ(after.fetched, valid.fetched);
    }
    EXPECT_EQ(after.refusedAt.has_value(), c.refused);
  }
}

TEST(ApiClientEdgeList, ReportsGoInBatchesOfTenEveryTenMinutes) {
  ApiClientRig rig;
  rig.pipeline->on("/v1/edges/report", Answer::reply(204, ""));
  auto& queue = rig.client->notes().pendingEdgeReports;
  // A 429 is queued as a report but does not skip the host. Numbering starts at 0, so h0 is the
  // oldest of its run.
  auto queueReports = [&](int n, const std::string& prefix) {
    for (int i = 0; i < n; ++i) rig.run(rig.client->edgeResult(prefix + std::to_string(i) + ".apps-a.test", "http_429", rig.clock.wallNow()));
  };
  queueReports(51, "h");
  ASSERT_EQ(queue.size(), 50u);
  EXPECT_EQ(queue.front().id, "h1.apps-a.test");  // the 51st pushed out the oldest

  // The first call sends at once: the oldest ten; the other forty are gone. Not signed in: sent
  // without authentication.
  rig.run(rig.client->sendEdgeReports(rig.clock.wallNow()));
  ASSERT_EQ(rig.pipeline->count("/v1/edges/report"), 1);
  EXPECT_FALSE(rig.pipeline->seen().back().call.authenticated);
  // With h0 pushed out the batch is h1 to h10, so h11 is the first one left behind.
  EXPECT_NE(bodyText(rig.pipeline->seen().back().call).find("h10.apps-a.test"), std::string::npos);
  EXPECT_EQ(bodyText(rig.pipeline->seen().back().call).find("h11.apps-a.test"), std::string::npos);
  EXPECT_TRUE(queue.empty());

  queueReports(3, "k");
  // At 599 s the three reports stay queued; one second later the gap is exactly 600 s and they go.
  rig.advance(599s);
  rig.run(rig.client->sendEdgeReports(rig.clock.wallNow()));
  EXPECT_EQ(rig.pipeline->count("/v1/edges/report"), 1);
  rig.advance(1s);
  rig.run(rig.client->sendEdgeReports(rig.clock.wallNow()));
  EXPECT_EQ(rig.pipeline->count("/v1/edges/report"), 2);

  // A refusal loses the batch, and the next one waits its ten minutes.
  rig.pipeline->on("/v1/edges/report", Answer::reply(403, R"({"error":"forbidden"})"));
  queueReports(2, "r");
  rig.advance(600s);
  rig.run(rig.client->sendEdgeReports(rig.clock.wallNow()));
  EXPECT_EQ(rig.pipeline->count("/v1/edges/report"), 3);
  EXPECT_TRUE(queue.empty());
  // The service accepts reports again and no time has passed since the refusal, so only the
  // ten-minute gap can hold this one back.
  rig.pipeline->on("/v1/edges/report", Answer::reply(204, ""));
  queueReports(1, "s");
  rig.run(rig.client->sendEdgeReports(rig.clock.wallNow()));
  EXPECT_EQ(rig.pipeline->count("/v1/edges/report"), 3);
}

// The ten reports leave the queue when sent. The 45 newcomers leave room for five of the 50, so b0
// to b4 return behind them and b5 to b9 are lost.
TEST(ApiClientEdgeList, ABatchThatFoundNoNetworkGoesBackAsFarAsTheQueueHasRoom) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "a1");
  auto& queue = rig.client->notes().pendingEdgeReports;
  for (int i = 0; i < 10; ++i) queue.push_back({"b" + std::to_string(i), false, "timeout"});
  // While the batch is away, 45 new reports arrive.
  rig.pipeline->script([&](const ApiCall&, const RoadHeaders&) {
    for (int i = 0; i < 45; ++i) queue.push_back({"n" + std::to_string(i), true, "ok"});
    return Answer::noRoad(1s);
  });
  rig.run(rig.client->sendEdgeReports(rig.clock.wallNow()));
  ASSERT_EQ(queue.size(), 50u);
  EXPECT_EQ(queue[44].id, "n44");
  EXPECT_EQ(queue[45].id, "b0");
  EXPECT_EQ(queue[49].id, "b4");
  EXPECT_TRUE(rig.pipeline->seen().back().call.authenticated);
  // The next call goes at once.
  rig.pipeline->script({});
  rig.pipeline->on("/v1/edges/report", Answer::reply(204, ""));
  // Unlike a refusal, a batch that found no road does not start the ten-minute wait.
  rig.run(rig.client->sendEdgeReports(rig.clock.wallNow()));
  EXPECT_EQ(rig.pipeline->count("/v1/edges/report"), 2);
}

}  // namespace
}  // namespace apiClientEdgeListTest
}  // namespace wren
