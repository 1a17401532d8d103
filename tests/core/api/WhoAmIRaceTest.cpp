// The who-am-I race in virtual time: staggered starts, the first answer taken, the others cancelled
// and ended before the race returns; and the client's fallback over its roads when nothing answered.

#include "core/api/WhoAmIRace.h"

#include "core/api/ApiClient.h"
#include "core/api/ApiError.h"
#include "platform/deploy/Deployment.h"

#include "support/ServiceSimulator.h"
#include "support/core/ApiClientRig.h"
#include "support/core/LiveApiClient.h"

#include <gtest/gtest.h>

namespace wren {
namespace whoAmIRaceTest {
namespace {

using namespace std::chrono_literals;
using test::ApiClientRig;
using test::FakePipeline;

// What each candidate does: after `after`, an answer, nothing (a reply that does not count), or a
// hang until cancelled.
struct Step {
  Clock::Duration after;
  std::optional<WhoAmI> answer;
};

struct Script {
  std::map<std::string, Step> steps;
  std::map<std::string, Clock::Duration> startedAt;
  std::set<std::string> cancelled;
  int live = 0;
  Clock::WallTime origin;
};

boost::asio::awaitable<std::optional<WhoAmI>> fakeFetch(Clock& clock, Script& s, std::string url) {
  s.startedAt[url] = clock.wallNow() - s.origin;
  ++s.live;
  struct Leave {
    Script& s;
    ~Leave() { --s.live; }
  } leave{s};
  const Step step = s.steps.at(url);
  try {
    co_await clock.sleep(step.after);
  } catch (...) {
    s.cancelled.insert(url);
    throw;
  }
  co_return step.answer;
}

WhoAmI seen(std::string ip) { return WhoAmI{std::move(ip), "DE", "Germany"}; }

struct RaceCase {
  const char* name;
  std::vector<Step> steps;                 // candidates 0..n-1
  std::optional<std::string> winner;       // its ip
  std::vector<Clock::Duration> starts;     // start times of the candidates that were sent
  std::set<int> cancelled;
};

TEST(WhoAmIRace, StaggeredStartsFirstAnswerAndNothingOutlivesTheRace) {
  const auto hang = Clock::Duration::max();
  const RaceCase cases[] = {
      {"all slow: every start 120 ms apart", {{1s, {}}, {1s, {}}, {1s, {}}, {1s, {}}}, std::nullopt,
       {0ms, 120ms, 240ms, 360ms}, {}},
      {"first answers at 50 ms", {{50ms, seen("a")}, {0ms, seen("b")}, {0ms, seen("c")}, {0ms, seen("d")}}, "a", {0ms}, {}},
      {"first hangs, second answers at 200 ms", {{hang, {}}, {80ms, seen("b")}, {1s, seen("c")}, {1s, seen("d")}}, "b",
       {0ms, 120ms}, {0}},
      {"replies that do not count", {{10ms, {}}, {10ms, {}}, {10ms, seen("c")}, {hang, {}}}, "c",
       {0ms, 120ms, 240ms}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ApiClientRig rig;
    Script script;
    script.origin = rig.clock.wallNow();
    std::vector<std::string> urls;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      urls.push_back("https://api.wren.test:" + std::to_string(2000 + i) + "/v1/whoami");
      script.steps[urls.back()] = c.steps[i];
    }
    Clock& clock = rig.clock;
    WhoAmIRace::Fetch fetch = [&clock, &script](std::string url) { return fakeFetch(clock, script, std::move(url)); };
    auto out = rig.spawn(WhoAmIRace::run(rig.clock, urls, fetch));
    ASSERT_TRUE(rig.driveUntil([&] { return out->done; }));
    ASSERT_FALSE(out->error);
    EXPECT_EQ(*out->value ? std::optional<std::string>((*out->value)->ip) : std::nullopt, c.winner);
    EXPECT_EQ(script.live, 0);
    std::vector<Clock::Duration> starts;
    for (const auto& url : urls) {
      if (script.startedAt.count(url)) starts.push_back(script.startedAt.at(url));
    }
    EXPECT_EQ(starts, c.starts);
    std::set<int> cancelled;
    for (std::size_t i = 0; i < urls.size(); ++i) {
      if (script.cancelled.count(urls[i]) && script.startedAt.count(urls[i])) cancelled.insert(static_cast<int>(i));
    }
    EXPECT_EQ(cancelled, c.cancelled);
  }
}

// No candidate answers (nothing listens on the base port, and the 6 s limit passes in virtual time):
// the host is marked stalled and the request goes over the roads, without a token or a proof.
TEST(WhoAmIRace, NothingAnswersSoTheHostIsMarkedAndTheRoadsAsked) {
  auto config = ApiClientRig::testConfig();
  config.baseURL = "https://127.0.0.1:9";
  config.fallbackPorts = {};
  ApiClientRig rig(config);
  rig.put(Keychain::Key::accessToken, "acc");
  rig.pipeline->on("/v1/whoami", FakePipeline::Answer::reply(200, R"({"ip":"192.0.2.1","country":"NL","country_name":"Netherlands"})"));
  EXPECT_FALSE(rig.client->cloudflareStalledRecently(rig.clock.wallNow()));
  auto answer = rig.run(rig.client->whoami(true));
  EXPECT_EQ(answer, (WhoAmI{"192.0.2.1", "NL", "Netherlands"}));
  EXPECT_TRUE(rig.client->cloudflareStalledRecently(rig.clock.wallNow()));
  ASSERT_EQ(rig.pipeline->seen().size(), 1u);
  EXPECT_FALSE(rig.pipeline->seen().front().call.authenticated);
  EXPECT_EQ(rig.pipeline->seen().front().headers.count("Authorization"), 0u);
}

// Against the simulator over the client's pinned session: the race's request carries the client's
// identity headers and neither the token nor a proof, even while signed in.
TEST(WhoAmIRace, TheHostAnswersTheRaceWithoutTokenOrProof) {
  test::ServiceSimulator::Options o;
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  test::ServiceSimulator sim(o);
  test::LiveApiClient device;
  device.keychain.set(std::optional<std::string>("acc"), Keychain::Key::accessToken);
  auto answer = device.run(device.client->whoami(true));
  EXPECT_EQ(answer, (WhoAmI{"192.0.2.44", "DE", "Germany"}));
  EXPECT_FALSE(device.client->cloudflareStalledRecently(device.clock.wallNow()));
  int asked = 0;
  for (const auto& r : sim.requests()) {
    if (r.at("target") != "/v1/whoami") continue;
    ++asked;
    const auto& h = r.at("headers");
    EXPECT_EQ(h.value("x-wren-platform", ""), "linux");
    EXPECT_EQ(h.value("x-wren-caps", ""), "entry_only,awg31,alt_profile,tickets");
    EXPECT_TRUE(h.contains("x-wren-version") && h.contains("accept-language"));
    for (const char* absent : {"authorization", "x-wren-proof-time", "x-wren-proof-nonce", "x-wren-proof-signature",
                               "content-type"}) {
      EXPECT_FALSE(h.contains(absent)) << absent;
    }
  }
  EXPECT_GE(asked, 1);
}

// Through the real fetch: only a 2xx reply that reads as the record answers the race. A portal's 2xx
// page and a 403 whose body happens to read as a who-am-I are no answers: the host is marked stalled
// and the request goes over the roads, where the same replies fail the call.
TEST(WhoAmIRace, OnlyATwoHundredThatReadsAsTheRecordAnswersTheRealFetch) {
  struct Case {
    const char* name;
    int status;
    const char* body;
    ApiError thrown;
  };
  const char* record = R"({"ip":"203.0.113.9","country":"NL","country_name":"Netherlands"})";
  const Case cases[] = {
      {"a portal's page", 200, "<html>Sign in to the Wi-Fi</html>", ApiError(200, "bad_reply", "")},
      {"a 403 that reads as the record", 403, record, ApiError(403, "", "")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::ServiceSimulator::Options o;
    o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
    test::ServiceSimulator sim(o);
    sim.script({.path = "/v1/whoami", .status = c.status, .body = c.body});
    auto config = ApiClient::Config::app("1.2.3");
    config.fallbackPorts = {};
    config.relayEnabled = false;
    config.edgesEnabled = false;
    test::LiveApiClient device(config, {});
    try {
      device.run(device.client->whoami(true));
      ADD_FAILURE() << "the reply was taken";
    } catch (const ApiError& e) {
      EXPECT_EQ(e.status, c.thrown.status);
      if (!c.thrown.code.empty()) {
        EXPECT_EQ(e.code, c.thrown.code);
      }
    }
    EXPECT_TRUE(device.client->roadMemory().stalledAt) << "the race found no answer";
    EXPECT_EQ(sim.hits("/v1/whoami"), 2) << "once in the race, once over the base road";
  }
}

}  // namespace
}  // namespace whoAmIRaceTest
}  // namespace wren
