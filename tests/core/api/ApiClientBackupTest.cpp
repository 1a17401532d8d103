// Backup roads from signed endpoint lists: the list kept in the keychain and verified again before
// use, its roads for one path, its boards for 60 days, the background refresh once a day and the
// fresh fetch of a request that ran out of roads (at most once in two minutes, untried roads only).
// The fetch is scripted; the lists are the signed fixtures of tests/data/endpoints.

#include "core/api/ApiClient.h"
#include "core/api/ApiClientCall.h"
#include "core/api/ApiEdgeState.h"
#include "platform/async/TaskHandle.h"

#include "support/core/ApiClientRig.h"
#include "support/core/EndpointFixtures.h"

#include <gtest/gtest.h>

#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/system/system_error.hpp>

namespace wren {
namespace apiClientBackupTest {
namespace {

using namespace std::chrono_literals;
using Road = ApiClient::Road;
using List = BackupEndpoints::EndpointList;

std::vector<std::string> keysOf(const std::vector<Road>& roads) {
  std::vector<std::string> out;
  for (const auto& r : roads) out.push_back(r.key() + (r.backup ? "+b" : ""));
  return out;
}

// What the scripted fetch was asked and what it answers.
struct Fetches {
  std::optional<List> answer;
  std::vector<BackupFetchRequest> asked;
};

boost::asio::awaitable<std::optional<List>> scripted(std::shared_ptr<Fetches> f, BackupFetchRequest request) {
  f->asked.push_back(std::move(request));
  co_return f->answer;
}

struct Rig {
  explicit Rig(ApiClient::Config config = test::ApiClientRig::testConfig(), bool givenSession = false)
      : fetches(std::make_shared<Fetches>()), rig(config, givenSession, seams(fetches)) {}

  static ApiClient::Seams seams(std::shared_ptr<Fetches> f) {
    ApiClient::Seams s;
    s.backupKeys = test::endpointFixtureKeys();
    s.backupMirrors = std::vector<std::string>{"https://mirror.test/endpoints.json", "nostr:board9.relays.test"};
    s.backupFetch = [f](BackupFetchRequest request) { return scripted(f, std::move(request)); };
    return s;
  }
  void store(const std::string& fixture) { rig.put(Keychain::Key::backupEndpoints, test::endpointFixture(fixture)); }
  ApiClient& client() { return *rig.client; }

  std::shared_ptr<Fetches> fetches;
  test::ApiClientRig rig;
};

const auto issued = Clock::WallTime(std::chrono::seconds(test::endpointsIssued));

TEST(ApiClientBackupTest, ListRoadsForAPath) {
  List list;
  list.apiBases = {"https://api3.wren.test:8443/own/path", "http://plain.wren.test", "https://api2.wren.test"};
  list.relays = {"203.0.113.7:2095", "203.0.113.8", "203.0.113.9:x", "2001:db8::1:2095", "[2001:db8::1]:2095",
                 "203.0.113.10:2082"};
  list.edges = {"one.apps-a.test", "two.apps-b.test", "three.apps-a.test", "four.apps-a.test", "five.apps-a.test"};
  struct Case {
    const char* name;
    bool listRelays;
    bool relayEnabled;
    bool edgesEnabled;
    bool givenSession;
    std::vector<std::string> want;
  };
  const std::vector<std::string> bases{"base:api3.wren.test:8443+b", "base:api2.wren.test:443+b"};
  const std::vector<std::string> edges{"edge:one.apps-a.test+b", "edge:two.apps-b.test+b"};
  auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"list relays off: bases and the first two edges", false, true, true, false, with(bases, edges)},
      {"list relays on: host:port texts with a decimal port only", true, true, true, false,
       with(with(bases, {"relay:203.0.113.7:2095+b", "relay:203.0.113.10:2082+b"}), edges)},
      {"list relays on but relays off", true, false, true, false, with(bases, edges)},
      {"edges off", false, true, false, false, bases},
      {"a client handed its session", true, true, true, true, {}},
  };
  for (const auto& c : cases) {
    auto config = test::ApiClientRig::testConfig();
    config.listRelays = c.listRelays;
    config.relayEnabled = c.relayEnabled;
    config.edgesEnabled = c.edgesEnabled;
    Rig rig(config, c.givenSession);
    auto roads = rig.client().backupRoads(list, "/v1/probe/big?down=8000");
    EXPECT_EQ(keysOf(roads), c.want) << c.name;
    if (!roads.empty()) {
      // The base's own path is gone; the request's path and query take its place, on its port.
      EXPECT_EQ(roads[0].url, "https://api3.wren.test:8443/v1/probe/big?down=8000") << c.name;
      EXPECT_EQ(roads[1].url, "https://api2.wren.test/v1/probe/big?down=8000") << c.name;
    }
  }
  Rig rig;
  EXPECT_TRUE(rig.client().backupRoads(std::nullopt, "/v1/status").empty());
  EXPECT_EQ(rig.client().backupRoads(list, "/v1/status")[1].url, "https://api2.wren.test/v1/status");
}

// A list's base carries the request and its bearer token: only an https base becomes a road, whatever
// else the signed list names.
TEST(ApiClientBackupTest, OnlyHttpsBasesOfASignedListBecomeRoads) {
  struct Case {
    const char* base;
    bool road;
  } cases[] = {
      {"https://api4.wren.test", true},
      {"http://api4.wren.test", false},       {"http://api4.wren.test:443", false},
      {"wss://api4.wren.test", false},        {"ftp://api4.wren.test", false},
      {"https:api4.wren.test", false},        {"//api4.wren.test", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    List list;
    list.apiBases = {c.base};
    Rig rig;
    auto roads = rig.client().backupRoads(list, "/v1/status");
    ASSERT_EQ(roads.size(), c.road ? 1u : 0u);
    if (c.road) {
      EXPECT_EQ(roads[0].url, "https://api4.wren.test/v1/status");
    }
  }
}

TEST(ApiClientBackupTest, StoredListGivesRoadsUntilItExpiresAndBoardsFor60Days) {
  Rig rig;
  auto& client = rig.client();
  EXPECT_EQ(rig.rig.run(client.cachedBackup(issued)), std::nullopt) << "nothing stored";
  rig.store("valid.json");
  auto cached = rig.rig.run(client.cachedBackup(issued + 1h));
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->version, 7);
  EXPECT_EQ(rig.rig.run(client.cachedBackup(issued + 7 * 24h)), std::nullopt) << "expired";
  auto boards = rig.rig.run(client.signedBoards(issued + 7 * 24h));
  EXPECT_EQ(boards.sign.size(), 16u);
  EXPECT_EQ(boards.inbox, (std::vector<std::string>{"inbox1.relays.test", "inbox2.relays.test"}));
  EXPECT_EQ(rig.rig.run(client.signedBoards(issued + 60 * 24h)).sign.size(), 16u) << "60 days after issue";
  EXPECT_TRUE(rig.rig.run(client.signedBoards(issued + 60 * 24h + 1s)).sign.empty());

  // A text that no longer verifies gives nothing, though a memo of the old text exists.
  rig.rig.put(Keychain::Key::backupEndpoints, test::endpointFixture("bad-signature-other-key.json"));
  EXPECT_EQ(rig.rig.run(client.cachedBackup(issued + 1h)), std::nullopt);
  EXPECT_TRUE(rig.rig.run(client.signedBoards(issued + 1h)).sign.empty());
}

TEST(ApiClientBackupTest, BackgroundRefreshWaitsForADayOldListAndTwoMinutesBetweenFetches) {
  Rig rig;
  auto& client = rig.client();
  rig.store("older-version.json");  // version 4
  rig.fetches->answer = test::endpointFixtureList("valid.json");  // version 7

  rig.rig.run(client.warmBackup(issued + 23h));
  EXPECT_EQ(rig.fetches->asked.size(), 0u) << "issued 23 hours ago";
  rig.rig.run(client.warmBackup(issued + 24h));
  ASSERT_EQ(rig.fetches->asked.size(), 1u) << "issued 24 hours ago";
  const auto& asked = rig.fetches->asked[0];
  EXPECT_EQ(asked.minVersion, 4);
  EXPECT_EQ(asked.mirrors, (std::vector<std::string>{"https://mirror.test/endpoints.json", "nostr:board9.relays.test"}));
  EXPECT_EQ(asked.keys, test::endpointFixtureKeys());

  // The newer list is stored, and its edges go into the edge state.
  EXPECT_EQ(rig.rig.item(Keychain::Key::backupEndpoints), test::endpointFixture("valid.json"));
  auto state = json::decode<ApiClient::EdgeState>(*rig.rig.item(Keychain::Key::edgeState));
  EXPECT_EQ(state.signedHosts,
            (std::vector<std::string>{"one.apps-a.test", "two.apps-b.test", "three.containers-c.test",
                                      "four.workers-d.test"}));

  // Within two minutes of the last fetch nothing is fetched, even with an old list; the list's
  // boards now go to the next fetch.
  rig.rig.put(Keychain::Key::backupEndpoints, test::endpointFixture("older-version.json"));
  rig.rig.run(client.warmBackup(issued + 24h + 119s));
  EXPECT_EQ(rig.fetches->asked.size(), 1u);
  rig.store("valid.json");
  rig.rig.run(client.warmBackup(issued + 48h));
  ASSERT_EQ(rig.fetches->asked.size(), 2u);
  EXPECT_EQ(rig.fetches->asked[1].minVersion, 7);
  EXPECT_EQ(rig.fetches->asked[1].signedBoards.size(), 16u);
}

TEST(ApiClientBackupTest, FreshRoadsSkipTriedKeysAndComeFromTheFetchedListEvenWhenNotNewer) {
  Rig rig;
  auto& client = rig.client();
  rig.store("valid.json");
  rig.fetches->answer = test::endpointFixtureList("valid.json");  // the same version
  const std::vector<Road> tried{Road::base("https://api2.wren.test/v1/status?platform=linux"),
                                Road::edge("two.apps-b.test")};
  auto roads = rig.rig.run(client.freshBackupRoads("/v1/status?platform=linux", tried, issued + 1h));
  EXPECT_EQ(keysOf(roads), (std::vector<std::string>{"base:api3.wren.test:8443+b", "edge:one.apps-a.test+b"}));
  EXPECT_EQ(rig.fetches->asked.size(), 1u);

  // 30 s later: no fetch and no roads.
  EXPECT_TRUE(rig.rig.run(client.freshBackupRoads("/v1/status", {}, issued + 1h + 30s)).empty());
  EXPECT_EQ(rig.fetches->asked.size(), 1u);

  // A newer list is stored; an older one is not, but its roads are still given.
  rig.store("older-version.json");
  rig.fetches->answer = test::endpointFixtureList("valid.json");
  rig.rig.run(client.freshBackupRoads("/v1/status", {}, issued + 2h));
  EXPECT_EQ(rig.rig.item(Keychain::Key::backupEndpoints), test::endpointFixture("valid.json"));
  rig.fetches->answer = test::endpointFixtureList("older-version.json");
  auto older = rig.rig.run(client.freshBackupRoads("/v1/status", {}, issued + 3h));
  EXPECT_EQ(keysOf(older), (std::vector<std::string>{"base:api2.wren.test:443+b"}));
  EXPECT_EQ(rig.rig.item(Keychain::Key::backupEndpoints), test::endpointFixture("valid.json"));

  // Nothing found: no roads, nothing changed.
  rig.fetches->answer.reset();
  EXPECT_TRUE(rig.rig.run(client.freshBackupRoads("/v1/status", {}, issued + 4h)).empty());
  EXPECT_EQ(rig.rig.item(Keychain::Key::backupEndpoints), test::endpointFixture("valid.json"));
}

TEST(ApiClientBackupTest, FreshRoadsAreAtMostEight) {
  auto config = test::ApiClientRig::testConfig();
  config.listRelays = true;
  Rig rig(config);
  List list;
  for (int i = 1; i <= 8; ++i) list.apiBases.push_back("https://a" + std::to_string(i) + ".wren.test");
  list.relays = {"203.0.113.7:2095"};
  rig.fetches->answer = list;
  auto roads = rig.rig.run(rig.client().freshBackupRoads("/v1/x", {Road::base("https://a1.wren.test/v1/y")}, issued));
  ASSERT_EQ(roads.size(), 8u);
  EXPECT_EQ(roads.front().key(), "base:a2.wren.test:443");
  EXPECT_EQ(roads.back().key(), "relay:203.0.113.7:2095");
}

TEST(ApiClientBackupTest, AClientHandedItsSessionNeverFetches) {
  Rig rig(test::ApiClientRig::testConfig(), true);
  rig.fetches->answer = test::endpointFixtureList("valid.json");
  EXPECT_TRUE(rig.rig.run(rig.client().freshBackupRoads("/v1/x", {}, issued)).empty());
  rig.rig.run(rig.client().warmBackup(issued));
  EXPECT_TRUE(rig.fetches->asked.empty());
}

// A fetch that, once its caller gives up, takes a while to end (as a race does while its sources
// close their connections).
struct Lingering {
  Clock* clock = nullptr;
  bool asked = false;
  bool ended = false;
};

boost::asio::awaitable<std::optional<List>> lingering(std::shared_ptr<Lingering> l) {
  l->asked = true;
  try {
    co_await l->clock->sleep(1h);
  } catch (const boost::system::system_error&) {
  }
  co_await boost::asio::this_coro::reset_cancellation_state();
  co_await l->clock->sleep(5s);
  l->ended = true;
  co_return std::nullopt;
}

TEST(ApiClientBackupTest, StopWaitsForACallWhoseCallerGaveUp) {
  auto l = std::make_shared<Lingering>();
  ApiClient::Seams seams;
  seams.backupKeys = test::endpointFixtureKeys();
  seams.backupMirrors = std::vector<std::string>{"https://mirror.test/endpoints.json"};
  seams.backupFetch = [l](BackupFetchRequest) { return lingering(l); };
  test::ApiClientRig rig(test::ApiClientRig::testConfig(), false, seams);
  l->clock = &rig.clock;
  rig.put(Keychain::Key::backupEndpoints, test::endpointFixture("older-version.json"));

  // The caller is on an executor of its own, as the app's model is.
  auto caller = boost::asio::make_strand(rig.ctx);
  auto call = TaskHandle<void>::spawn(caller, onClientStrand(*rig.client, rig.client->warmBackup(issued + 24h)));
  ASSERT_TRUE(rig.driveUntil([&] { return l->asked; }));
  call.cancel();
  rig.settle();

  bool endedBeforeStop = false;
  auto stopped = rig.spawn([](ApiClient& c, std::shared_ptr<Lingering> l, bool& seen) -> boost::asio::awaitable<void> {
    co_await c.stop();
    seen = l->ended;
  }(*rig.client, l, endedBeforeStop));
  ASSERT_TRUE(rig.driveUntil([&] { return stopped->done; }));
  EXPECT_TRUE(l->ended);
  EXPECT_TRUE(endedBeforeStop) << "the client stopped while a call it ran still used the network";
}

}  // namespace
}  // namespace apiClientBackupTest
}  // namespace wren
