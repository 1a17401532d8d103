// The service simulator's scripted behaviours, seen through the URL session: what each port does to a
// request, scripted replies ahead of the service's own, and the counts a test reads back.
#include "platform/http/UrlSession.h"

#include "support/ServiceSimulator.h"
#include "support/UrlFetch.h"

#include <gtest/gtest.h>

#include <variant>

namespace wren {
namespace serviceSimulatorTest {
namespace {

using namespace std::chrono_literals;
using Mode = test::ServiceSimulator::Mode;
using Code = http::UrlError::Code;

// Sends a GET with the remaining members empty. The outcome holds either a response or a UrlError,
// and the callers check which before they read it.
test::FetchOutcome fetch(http::UrlSession& session, const std::string& url) {
  return test::fetch(session, {"GET", url, {}, {}});
}

// The timeout is what ends a request to a silent port, so idle decides how long such a case takes.
http::UrlSession sessionFor(const test::ServiceSimulator& sim, std::chrono::milliseconds idle) {
  http::SessionConfig c;
  c.requestTimeout = idle;
  c.resolve = sim.resolveMap();
  return http::UrlSession(c);
}

TEST(ServiceSimulator, EachPortBehaviourFailsTheRequestItsOwnWay) {
  test::ServiceSimulator sim({.ports = {443, 2053}});
  // Kept short because the silent case has to wait it out. One session serves all the cases, so a
  // failure must not spoil the requests after it.
  auto session = sessionFor(sim, 400ms);
  struct Case {
    Mode mode;
    std::optional<Code> code;  // none: answered
  };
  const Case cases[] = {
      {Mode::refuse, Code::cannotConnectToHost}, {Mode::silent, Code::timedOut},
      {Mode::nonTls, Code::secureConnectionFailed}, {Mode::nonHttp, Code::badServerResponse},
      {Mode::reset, Code::networkConnectionLost}, {Mode::answer, std::nullopt},
  };
  for (const auto& k : cases) {
    sim.behave(2053, k.mode);
    auto out = fetch(session, test::ServiceSimulator::url("/v1/locations", 2053));
    if (!k.code) {
      // The message is built only when the assertion fails, and the outcome then holds the error,
      // so reading it there does not throw.
      ASSERT_TRUE(std::holds_alternative<http::Response>(out)) << std::get<http::UrlError>(out).what();
      EXPECT_EQ(std::get<http::Response>(out).status, 200);
    } else {
      ASSERT_TRUE(std::holds_alternative<http::UrlError>(out)) << static_cast<int>(k.mode);
      EXPECT_EQ(std::get<http::UrlError>(out).code(), *k.code)
          << static_cast<int>(k.mode) << ": " << std::get<http::UrlError>(out).what();
    }
    // The other port is untouched by any of it.
    EXPECT_TRUE(std::holds_alternative<http::Response>(fetch(session, test::ServiceSimulator::url("/v1/locations"))));
  }
  // Of the six cases only answer counts as a hit, although five connections were accepted: a
  // connection alone is not a hit.
  EXPECT_EQ(sim.hits(2053, "/v1/locations"), 1);
  // One request for each of the six cases.
  EXPECT_EQ(sim.hits(443, "/v1/locations"), 6);
  EXPECT_EQ(sim.connections(2053), 5);  // every behaviour but refuse accepted the connection
}

TEST(ServiceSimulator, SlowPortAnswersAfterItsDelay) {
  test::ServiceSimulator sim({.ports = {8443}});
  // Five seconds leave ample room for the 300 ms delay, so it shows as a late answer and not as
  // timedOut.
  auto session = sessionFor(sim, 5s);
  sim.behave(8443, Mode::slow, 300ms);
  const auto start = std::chrono::steady_clock::now();
  auto out = fetch(session, test::ServiceSimulator::url("/v1/status?platform=linux", 8443));
  ASSERT_TRUE(std::holds_alternative<http::Response>(out));
  EXPECT_EQ(std::get<http::Response>(out).status, 200);
  // Only the lower bound is checked, since connecting and a busy machine may add any amount of
  // time.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
}

TEST(ServiceSimulator, ScriptedRepliesComeFirstForTheirTargetAndTimes) {
  test::ServiceSimulator sim({.ports = {443}});
  auto session = sessionFor(sim, 5s);
  // Without a query in its path the reply serves /v1/status whatever the query; the two linux
  // requests below use up its two times.
  sim.script({.path = "/v1/status", .status = 503, .body = R"({"error":"busy"})", .times = 2});
  // With a query it matches that target alone, and without times it has no limit. Although added
  // second it is preferred for tv, so the tv request takes none of the two 503 replies.
  sim.script({.path = "/v1/status?platform=tv", .status = 200, .body = R"({"mode":"retired"})"});
  auto status = [&](const std::string& target) {
    auto out = fetch(session, test::ServiceSimulator::url(target));
    // If the fetch failed, std::get throws and the test fails with that exception.
    const auto& r = std::get<http::Response>(out);
    return std::to_string(r.status) + " " + std::string(r.body.begin(), r.body.end());
  };
  EXPECT_EQ(status("/v1/status?platform=tv"), R"(200 {"mode":"retired"})");  // exact target wins
  EXPECT_EQ(status("/v1/status?platform=linux"), R"(503 {"error":"busy"})");
  EXPECT_EQ(status("/v1/status?platform=linux"), R"(503 {"error":"busy"})");
  EXPECT_EQ(status("/v1/status?platform=linux"), R"(200 {"mode":"live"})");  // used up
  EXPECT_EQ(status("/v1/status?platform=tv"), R"(200 {"mode":"retired"})");  // no limit
  // Scripted replies count as hits too: two with 503 and one from the service make 3.
  EXPECT_EQ(sim.hits("/v1/status?platform=linux"), 3);
  EXPECT_EQ(sim.hits("/v1/status?platform=tv"), 2);
  // Clears the counts and the scripts together. The count is read before the next request, which
  // would raise it to 1, and that request then gets the service's own "live" in place of
  // "retired".
  sim.reset();
  EXPECT_EQ(sim.hits("/v1/status?platform=tv"), 0);
  EXPECT_EQ(status("/v1/status?platform=tv"), R"(200 {"mode":"live"})");
}

}  // namespace
}  // namespace serviceSimulatorTest
}  // namespace wren
