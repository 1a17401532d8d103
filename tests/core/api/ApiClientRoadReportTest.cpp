// Road telemetry of the client in virtual time: successes recorded under their report names and time
// words, funnel events, and road reports sent on the ledger's schedule over the scripted pipeline.

#include "core/telemetry/RoadRecorder.h"
#include "platform/http/UrlError.h"

#include "support/SeededRandom.h"
#include "support/core/ApiClientRig.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace wren {
namespace apiClientRoadReportTest {
namespace {

using Key = Keychain::Key;
using test::ApiClientRig;
using Answer = test::FakePipeline::Answer;
using namespace std::chrono_literals;

constexpr const char* reportPath = "/v1/edges/report";

// Returned by value, so the result is a snapshot: a test has to call this again after a step to
// see what that step changed.
RoadReport::Ledger ledgerOf(ApiClientRig& rig) { return rig.client->roadLog()->ledger(); }

// Sums the counts rather than the entries, because one entry can stand for several outcomes
// through its `n`.
std::int64_t countOf(const RoadReport::Ledger& ledger) {
  std::int64_t n = 0;
  for (const auto& e : ledger.entries) n += e.n;
  return n;
}

// Records one success of a base road that took `seconds`, through the client.
void recordOk(ApiClientRig& rig, Clock::Duration took = 500ms) {
  // The start is set back from the present instead of moving the clock, so recording a success
  // uses up none of the time before the next report is due.
  auto since = rig.clock.wallNow() - took;
  rig.run(rig.client->roadOk(ApiRoad::base("https://api.wren.test/v1/x"), since));
}

int reportsSent(ApiClientRig& rig) { return rig.pipeline->count(reportPath); }

TEST(ApiClientRoadReport, ClientMadeWithoutARecorderKeepsItsLedgerInTheKeychain) {
  ApiClientRig rig;
  ASSERT_NE(rig.client->roadLog(), nullptr);
  // Making the client writes nothing; the keychain item appears with the first recorded outcome.
  EXPECT_FALSE(rig.item(Key::roadLedger));
  recordOk(rig);
  auto stored = rig.item(Key::roadLedger);
  ASSERT_TRUE(stored);
  EXPECT_EQ(nlohmann::json::parse(*stored)["entries"].size(), 1u);
}

TEST(ApiClientRoadReport, SuccessIsCountedUnderTheRoadsReportNameAndTimeWord) {
  struct Case {
    const char* name;
    ApiRoad road;
    Clock::Duration took;
    const char* reported;
    const char* time;
  };
  // The backup flag outranks the kind: a relay and a base road both become "api_list" when it is
  // set. The port has no part in the name, as the base road on 8443 shows.
  const Case cases[] = {
      {"base road, 0.8 s", ApiRoad::base("https://api.wren.test:8443/v1/x"), 800ms, "api_cf", "lt1s"},
      {"relay, 2.5 s", ApiRoad::relay("relay.wren.test", 2095), 2500ms, "api_relay", "1to3s"},
      {"edge, 4 s", ApiRoad::edge("edge.wren.test"), 4s, "api_edge", "3to10s"},
      {"backup relay", ApiRoad::relay("10.1.2.3", 2095, true), 1200ms, "api_list", "1to3s"},
      {"backup base", ApiRoad::base("https://list.wren.test/v1/x", true), 200ms, "api_list", "lt1s"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case keeps the ledger at one entry, which the size check below depends
    // on.
    ApiClientRig rig;
    auto since = rig.clock.wallNow() - c.took;
    rig.run(rig.client->roadOk(c.road, since));
    auto ledger = ledgerOf(rig);
    ASSERT_EQ(ledger.entries.size(), 1u);
    EXPECT_EQ(ledger.entries[0].road, c.reported);
    EXPECT_TRUE(ledger.entries[0].ok);
    EXPECT_EQ(ledger.entries[0].t, c.time);
  }
}

TEST(ApiClientRoadReport, ReportsOffRecordNoSuccessAndSendNothingButStillCountFunnelEvents) {
  auto config = ApiClientRig::testConfig();
  config.roadsEnabled = false;
  ApiClientRig rig(config);
  recordOk(rig);
  rig.client->funnel("sign_in");
  // Four hours is well past the first send time, and the funnel event leaves something to report.
  // The missing report is therefore due to the switch, not to the schedule or an empty ledger.
  rig.advance(4h);
  rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));
  auto ledger = ledgerOf(rig);
  EXPECT_TRUE(ledger.entries.empty());
  ASSERT_EQ(ledger.funnel.size(), 1u);
  EXPECT_EQ(reportsSent(rig), 0);
}

TEST(ApiClientRoadReport, FunnelCountsTheEventAndCallsTheHookWhenOneIsSet) {
  ApiClientRig rig;
  rig.client->funnel("sign_in");  // no hook: only counted
  std::vector<std::string> heard;
  // The hook belongs to the class, not to this client, and it refers to the local `heard`. It has
  // to be cleared before the test ends, or a later funnel call from another test would write to a
  // vector that is gone.
  ApiClient::funnelHook = [&](std::string_view name) { heard.emplace_back(name); };
  rig.client->funnel("first_connect");
  rig.client->funnel("Bad-Name");  // not counted, but the hook still hears it
  ApiClient::funnelHook = nullptr;
  auto ledger = ledgerOf(rig);
  ASSERT_EQ(ledger.funnel.size(), 2u);
  EXPECT_EQ(ledger.funnel[0].e, "sign_in");
  EXPECT_EQ(ledger.funnel[1].e, "first_connect");
  EXPECT_EQ(heard, (std::vector<std::string>{"first_connect", "Bad-Name"}));
  // Counting an event does not start a send by itself.
  EXPECT_EQ(reportsSent(rig), 0);
}

// A store that keeps every write waiting (a locked keyring) until the test opens it.
struct HeldStore {
  // Guards all the fields below, which the test's thread and the pool thread doing the write both
  // touch.
  std::mutex lock;
  std::condition_variable opened;
  bool open = false;
  std::optional<Bytes> bytes;
  // Counts the changes that produced new bytes; a change that returns nothing is not a write.
  int writes = 0;

  // The closures keep `this`, so the HeldStore must outlive the recorder that is given the store.
  RoadStore store() {
    RoadStore s;
    s.load = [this]() -> std::optional<Bytes> {
      std::lock_guard guard(lock);
      return bytes;
    };
    s.modify = [this](const RoadStore::Change& fn) {
      // The wait needs a lock it can let go of. While a write is held here the mutex is free, so
      // `load`, `written` and `release` can still get in.
      std::unique_lock guard(lock);
      // Bounded: a test that never opens the store must not hang the suite.
      opened.wait_for(guard, std::chrono::seconds(5), [this] { return open; });
      // The result of the wait is ignored, so after five seconds the write goes ahead even if the
      // store was never opened.
      if (auto next = fn(bytes)) {
        bytes = std::move(next);
        ++writes;
      }
    };
    return s;
  }
  // `open` stays true from here on, so later writes pass without waiting.
  void release() {
    std::lock_guard guard(lock);
    open = true;
    opened.notify_all();
  }
  int written() {
    std::lock_guard guard(lock);
    return writes;
  }
};

TEST(ApiClientRoadReport, FunnelReturnsWhileTheKeychainKeepsItsWriteWaiting) {
  // Declared before the rig and the recorder so that it is destroyed after them.
  HeldStore held;
  test::SeededRandom random{5};
  ApiClient::Seams seams;
  seams.roadLog = std::make_shared<RoadRecorder>(held.store(), [] { return std::string("wifi"); }, random);
  ApiClientRig rig(ApiClientRig::testConfig(), false, seams);
  rig.client->funnel("sign_in");  // returns: its write waits on the pool
  rig.client->funnel("first_connect");
  // Had either call waited for its write, the store would have let that write through after five
  // seconds and the count would be above zero. Zero shows that both calls returned first.
  EXPECT_EQ(held.written(), 0);
  held.release();
  // Decodes the stored bytes instead of using `writes`, so it counts the events that arrived
  // however many writes carried them. Before the first write there are no bytes, and the result is
  // 0.
  auto funnelWritten = [&] {
    std::lock_guard guard(held.lock);
    auto stored = held.bytes ? RoadReport::Ledger::decode(*held.bytes) : std::nullopt;
    return stored ? stored->funnel.size() : std::size_t{0};
  };
  // The writes run on real threads that virtual time cannot move, so this polls in real time, for
  // about 10 s at the least before it gives up.
  for (int i = 0; i < 1000 && funnelWritten() < 2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(funnelWritten(), 2u);
  const auto ledger = ledgerOf(rig);
  ASSERT_EQ(ledger.funnel.size(), 2u);
  EXPECT_EQ(ledger.funnel[0].e, "sign_in");  // in the order counted
  EXPECT_EQ(ledger.funnel[1].e, "first_connect");
}

TEST(ApiClientRoadReport, ReportGoesOutUnauthenticatedWithTheLinuxPlatformAndRemovesWhatWasSent) {
  ApiClientRig rig;
  rig.put(Key::accessToken, "a1");  // signed in, yet the report carries no token
  recordOk(rig);
  rig.client->funnel("sign_in");
  rig.advance(31min);  // past the first send time (at most 30 min of jitter)
  rig.pipeline->on(reportPath, Answer::reply(200, "{}"));
  rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));

  ASSERT_EQ(reportsSent(rig), 1);
  const auto& seen = rig.pipeline->seen().back();
  EXPECT_EQ(seen.call.method, "POST");
  EXPECT_FALSE(seen.call.authenticated);
  EXPECT_FALSE(seen.headers.contains("Authorization"));
  EXPECT_FALSE(rig.keychain.requestProofKey());  // nothing was signed
  ASSERT_TRUE(seen.call.body);
  auto body = nlohmann::json::parse(asString(*seen.call.body));
  EXPECT_EQ(body["p"], "linux");  // the configured "linux" is a report platform of its own
  EXPECT_EQ(body["v"], "1.2.3");
  ASSERT_EQ(body["roads"].size(), 1u);
  EXPECT_EQ(body["roads"][0]["road"], "api_cf");
  EXPECT_EQ(body["funnel"].size(), 1u);

  // The accepted report clears the road counts and the funnel events together, so neither is sent
  // a second time.
  auto ledger = ledgerOf(rig);
  EXPECT_TRUE(ledger.entries.empty());
  EXPECT_TRUE(ledger.funnel.empty());
}

TEST(ApiClientRoadReport, PlatformOfTheReportIsLinuxAlsoOutsideTheDirectEdition) {
  auto config = ApiClientRig::testConfig();
  // The one setting changed from the test above; the platform word in the body must not depend on
  // it.
  config.directBuild = false;
  ApiClientRig rig(config);
  recordOk(rig);
  rig.advance(31min);
  rig.pipeline->on(reportPath, Answer::reply(200, "{}"));
  rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));
  ASSERT_EQ(reportsSent(rig), 1);
  EXPECT_EQ(nlohmann::json::parse(asString(*rig.pipeline->seen().back().call.body))["p"], "linux");
}

TEST(ApiClientRoadReport, FailedSendKeepsTheCountsAndTheNextWaitsForTheNewSendTime) {
  struct Case {
    const char* name;
    Answer failure;
  };
  const Case cases[] = {{"no road", Answer::noRoad()}, {"server error", Answer::reply(500, R"({"error":"boom"})")}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    recordOk(rig);
    recordOk(rig);
    rig.advance(31min);
    // The answers are used in order: the first send gets the failure and the second gets the 200.
    rig.pipeline->on(reportPath, c.failure).on(reportPath, Answer::reply(200, "{}"));
    rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));
    EXPECT_EQ(reportsSent(rig), 1);
    // Both successes are still there: counts leave the ledger after an accepted report, not when a
    // send is tried.
    EXPECT_EQ(countOf(ledgerOf(rig)), 2);

    // The failure is not retried before the next send time (3 h to 3.5 h on).
    rig.advance(2h + 59min);
    // 179 min after the failure, one minute short of the earliest next send time at 180 min.
    rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));
    EXPECT_EQ(reportsSent(rig), 1);
    EXPECT_EQ(countOf(ledgerOf(rig)), 2);

    // 179 + 32 = 211 min after the failure, past the latest possible send time at 210 min, so the
    // report is due whatever the jitter was.
    rig.advance(32min);
    rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));
    EXPECT_EQ(reportsSent(rig), 2);
    EXPECT_EQ(countOf(ledgerOf(rig)), 0);
  }
}

TEST(ApiClientRoadReport, AnAllEmptyLedgerSendsNothing) {
  ApiClientRig rig;
  rig.pipeline->on(reportPath, Answer::reply(200, "{}"));
  rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));
  // This call gives nothing to wait for, so the rig has to settle before the count; a report it
  // had started could otherwise be missed.
  rig.client->sendRoadReportIfDue(rig.clock.wallNow());
  rig.settle();
  EXPECT_EQ(reportsSent(rig), 0);
}

TEST(ApiClientRoadReport, TwoDueChecksBackToBackSendOneReport) {
  ApiClientRig rig;
  recordOk(rig);
  rig.advance(31min);
  // The answer takes 2 s, which keeps the first send under way when the third check comes at 1 s.
  rig.pipeline->on(reportPath, Answer::reply(200, "{}", 2s));
  // The client is passed as a parameter, not captured: the lambda object is gone after this
  // statement while its coroutine may still have to run, and a capture would be lost with it.
  auto done = rig.spawn([](ApiClient& client) -> boost::asio::awaitable<void> {
    // No suspension lies between the two calls, so the second check comes before a send started by
    // the first can have finished.
    client.sendRoadReportIfDue(client.environment().clock.wallNow());
    client.sendRoadReportIfDue(client.environment().clock.wallNow());
    co_return;
  }(*rig.client));
  rig.advance(1s);
  // A third check while the send is under way starts nothing.
  auto third = rig.spawn([](ApiClient& client) -> boost::asio::awaitable<void> {
    client.sendRoadReportIfDue(client.environment().clock.wallNow());
    co_return;
  }(*rig.client));
  // Six seconds in all since the first check, well past the 2 s answer, so a second report would
  // have shown up in the count.
  rig.advance(5s);
  EXPECT_TRUE(done->done && third->done);
  EXPECT_EQ(reportsSent(rig), 1);
  EXPECT_EQ(countOf(ledgerOf(rig)), 0);
}

TEST(ApiClientRoadReport, ClientWithAGivenSessionNeverSendsReports) {
  ApiClientRig rig(ApiClientRig::testConfig(), true);
  recordOk(rig);
  rig.advance(31min);
  // An accepting answer is ready and the send time has passed, so the given session is what holds
  // the report back, through both ways of sending.
  rig.pipeline->on(reportPath, Answer::reply(200, "{}"));
  rig.run(rig.client->sendRoadReport(rig.clock.wallNow()));
  rig.client->sendRoadReportIfDue(rig.clock.wallNow());
  rig.advance(1s);
  EXPECT_EQ(reportsSent(rig), 0);
  // The success is still counted in the ledger; just the sending is left out.
  EXPECT_EQ(countOf(ledgerOf(rig)), 1);
}

TEST(ApiClientRoadReport, WarmRaceOutcomesAreCountedWithTheirTimeOrErrorWord) {
  struct Case {
    const char* name;
    ApiRoad road;
    std::optional<RoadFailure> failure;
    const char* reported;
    bool ok;
    const char* err;
    const char* time;
  };
  // No failure means a success, which carries a time word and no error word; a failure has it the
  // other way round. A failure's own word is kept for "refused", "dns" and "tls", but "pinned" is
  // reported as "other". The time-out is made without a word and becomes "timeout" from its kind.
  const Case cases[] = {
      {"relay answered in 2.5 s", ApiRoad::relay("relay.wren.test", 2095), std::nullopt, "api_relay", true, "", "1to3s"},
      {"base timed out", ApiRoad::base("https://api.wren.test/v1/probe"), RoadFailure(RoadFailure::Kind::timedOut),
       "api_cf", false, "timeout", ""},
      {"backup edge refused", ApiRoad::edge("e.list.test", true),
       RoadFailure(RoadFailure::Kind::connect, "Connection refused", 0, "refused"), "api_list", false, "refused", ""},
      {"base: no name", ApiRoad::base("https://api.wren.test/v1/x"),
       RoadFailure(RoadFailure::Kind::connect, "x", 0, "dns"), "api_cf", false, "dns", ""},
      {"base: pin refusal", ApiRoad::base("https://api.wren.test/v1/x"),
       RoadFailure(RoadFailure::Kind::untrusted, "x", 0, "pinned"), "api_cf", false, "other", ""},
      {"edge: an upgrade reply that is no HTTP", ApiRoad::edge("e.wren.test"),
       RoadFailure(RoadFailure::Kind::malformed, "x", 0, "tls"), "api_edge", false, "tls", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    // The same 2.5 s is passed in every case, so the empty time of the failures shows that a
    // failed road's duration is not recorded.
    rig.run(rig.client->recordRoadOutcome(c.road, c.failure, 2.5, rig.clock.wallNow()));
    auto ledger = ledgerOf(rig);
    ASSERT_EQ(ledger.entries.size(), 1u);
    EXPECT_EQ(ledger.entries[0].road, c.reported);
    EXPECT_EQ(ledger.entries[0].ok, c.ok);
    EXPECT_EQ(ledger.entries[0].err, c.err);
    EXPECT_EQ(ledger.entries[0].t, c.time);
  }
  // With reports off the outcome is dropped here too, just as a success through `roadOk` is.
  auto config = ApiClientRig::testConfig();
  config.roadsEnabled = false;
  ApiClientRig off(config);
  off.run(off.client->recordRoadOutcome(ApiRoad::edge("e.wren.test"), std::nullopt, 1, off.clock.wallNow()));
  EXPECT_TRUE(ledgerOf(off).entries.empty());
}

}  // namespace
}  // namespace apiClientRoadReportTest
}  // namespace wren
