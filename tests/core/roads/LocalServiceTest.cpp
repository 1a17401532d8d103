// A URL session set up as the local deployment sets it up (its resolve table, its trust anchor, the
// API pin set) reaches the service simulator by the API host's real name, verification and pinning on.
#include "core/records/Account.h"
#include "core/records/FleetServer.h"
#include "core/records/PlatformStatus.h"
#include "core/records/PublicLocation.h"
#include "core/roads/ApiRelay.h"
#include "core/roads/PinSet.h"
#include "core/roads/PinningDelegate.h"
#include "platform/async/SystemClock.h"
#include "platform/deploy/Deployment.h"
#include "platform/http/UrlSession.h"
#include "platform/json/Json.h"
#include "platform/tls/TrustStore.h"

#include "support/ServiceSimulator.h"
#include "support/UrlFetch.h"

#include <gtest/gtest.h>

#include <variant>

namespace wren {
namespace localServiceTest {
namespace {

using namespace std::chrono_literals;

using test::fetch;

std::string text(const http::Response& r) { return std::string(r.body.begin(), r.body.end()); }

// The simulator on the address the deployment's resolve table gives the API host: every test
// process has a network namespace of its own, so the fixed address is free here.
test::ServiceSimulator::Options atDeploymentAddress() {
  test::ServiceSimulator::Options o;
  o.address = *Deployment::compiled().resolve.lookup("api.wren.test", 443);
  return o;
}

TEST(LocalService, SessionOfTheDeploymentReachesTheSimulatorWithPinsOn) {
  test::ServiceSimulator sim(atDeploymentAddress());
  SystemClock clock;
  PinRefusals refusals;
  ASSERT_TRUE(PinSet::wrenApi().applies("api.wren.test", clock.wallNow())) << "the pins must be in force here";
  http::SessionConfig c;  // no resolve map, no trust store: the deployment's
  c.requestTimeout = 10s;
  c.delegate = std::make_shared<PinningDelegate>(PinSet::wrenApi(), clock, refusals);
  http::UrlSession session(c);

  for (int port : {443, 8443}) {
    auto out = fetch(session, {"GET", test::ServiceSimulator::url("/v1/status?platform=linux", port), {}, {}});
    ASSERT_TRUE(std::holds_alternative<http::Response>(out))
        << port << ": " << std::get<http::UrlError>(out).what();
    EXPECT_EQ(std::get<http::Response>(out).status, 200);
    EXPECT_TRUE(json::decode<PlatformStatus>(text(std::get<http::Response>(out))).isLive());
    EXPECT_EQ(sim.hits(port, "/v1/status?platform=linux"), 1) << port;
  }
  EXPECT_FALSE(refusals.refusedRecently(std::string("api.wren.test"), clock.wallNow()));
  const auto log = sim.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0]["headers"]["host"], "api.wren.test");
  EXPECT_EQ(log[1]["headers"]["host"], "api.wren.test:8443");
}

// Each of the chain's keys alone lets the session through; the spare pins alone (keys the chain does
// not carry) refuse it, and the refusal is remembered. So the pins are the simulator's chain and
// pinning really runs.
TEST(LocalService, EachChainPinPassesAndTheSparePinsRefuse) {
  test::ServiceSimulator sim(atDeploymentAddress());
  SystemClock clock;
  const auto& pins = Deployment::compiled().apiPins;
  ASSERT_EQ(pins.size(), 5u);
  struct Case {
    std::set<std::string> pins;
    bool passes;
  };
  const Case cases[] = {{{pins[0]}, true},  {{pins[1]}, true},  {{pins[2]}, true},
                        {{pins[3], pins[4]}, false}};
  for (const auto& k : cases) {
    PinRefusals refusals;
    http::SessionConfig c;
    c.requestTimeout = 10s;
    PinSet set{"wren.test", k.pins, PinSet::wrenApi().expires};
    c.delegate = std::make_shared<PinningDelegate>(set, clock, refusals);
    http::UrlSession session(c);
    auto out = fetch(session, {"GET", test::ServiceSimulator::url("/v1/locations"), {}, {}});
    if (k.passes) {
      ASSERT_TRUE(std::holds_alternative<http::Response>(out)) << *k.pins.begin();
      EXPECT_EQ(std::get<http::Response>(out).status, 200);
    } else {
      ASSERT_TRUE(std::holds_alternative<http::UrlError>(out));
      EXPECT_EQ(std::get<http::UrlError>(out).code(), http::UrlError::Code::cancelled);
      EXPECT_TRUE(refusals.refusedRecently(std::string("api.wren.test"), clock.wallNow()));
    }
  }
}

// The trust is the deployment's anchor: with the system's anchors alone the chain has no known root.
TEST(LocalService, WithoutTheDeploymentAnchorTheChainIsUnknown) {
  test::ServiceSimulator sim(atDeploymentAddress());
  http::SessionConfig c;
  c.requestTimeout = 10s;
  c.trust = tls::TrustStore::make({});
  http::UrlSession session(c);
  auto out = fetch(session, {"GET", test::ServiceSimulator::url("/v1/locations"), {}, {}});
  ASSERT_TRUE(std::holds_alternative<http::UrlError>(out));
  EXPECT_EQ(std::get<http::UrlError>(out).code(), http::UrlError::Code::serverCertificateHasUnknownRoot);
  EXPECT_EQ(sim.hits("/v1/locations"), 0);
}

// The simulator's literal replies read as the client's records, signed out and signed in, alone and
// as parts of the start bundle.
TEST(LocalService, RepliesReadAsTheClientsRecords) {
  test::ServiceSimulator sim;
  const auto signedIn = sim.signIn("reader@wren.test");
  http::SessionConfig c;
  c.requestTimeout = 10s;
  c.resolve = sim.resolveMap();
  http::UrlSession session(c);
  auto get = [&](const std::string& target, bool authed) {
    http::Request r{"GET", test::ServiceSimulator::url(target), {}, {}};
    if (authed) {
      r.headers = {{"Authorization", "Bearer " + signedIn.accessToken},
                   {"X-Wren-Proof-Time", "1"}, {"X-Wren-Proof-Nonce", "n"}, {"X-Wren-Proof-Signature", "s"}};
    }
    auto out = fetch(session, r);
    if (!std::holds_alternative<http::Response>(out)) throw std::get<http::UrlError>(out);
    return std::get<http::Response>(out);
  };
  EXPECT_TRUE(json::decode<PlatformStatus>(text(get("/v1/status?platform=linux", false))).isLive());
  EXPECT_FALSE(json::decode<LocationsResponse>(text(get("/v1/locations", false))).locations.empty());
  EXPECT_FALSE(json::decode<FleetResponse>(text(get("/v1/fleet?cc=DE", true))).servers.empty());
  json::parse(text(get("/v1/account", true)), [&](const json::Value& v) {
    EXPECT_EQ(Account::read(v.at("account")).accountNumber, signedIn.account);
  });
  EXPECT_EQ(get("/v1/account", false).status, 401);

  const std::pair<std::string, std::vector<std::string>> bundles[] = {
      {"/v1/start?platform=linux", {"status", "locations"}},
      {"/v1/start/me?platform=linux&cc=DE", {"status", "locations", "account", "fleet", "edges"}}};
  for (const auto& [target, parts] : bundles) {
    const auto reply = get(target, target.starts_with("/v1/start/me"));
    ASSERT_EQ(reply.status, 200) << target;
    json::parse(text(reply), [&](const json::Value& v) {
      EXPECT_EQ(v.at("v"), 1);
      EXPECT_EQ(v.size(), parts.size() + 1) << target;
      for (const auto& p : parts) {
        EXPECT_EQ(v.at(p).at("http"), 200) << p;
        const auto& body = v.at(p).at("body");
        if (p == "status") {
          EXPECT_TRUE(PlatformStatus::read(body).isLive());
        } else if (p == "locations") {
          EXPECT_FALSE(LocationsResponse::read(body).locations.empty());
        } else if (p == "account") {
          EXPECT_EQ(Account::read(body.at("account")).accountNumber, signedIn.account);
        } else if (p == "fleet") {
          EXPECT_FALSE(FleetResponse::read(body).servers.empty());
        } else {
          EXPECT_TRUE(body.at("edges").at(0).contains("host"));
        }
      }
    });
  }
}

TEST(LocalService, RelaySeedsComeFromTheDeploymentAsBareHosts) {
  EXPECT_EQ(ApiRelay::seeds(), ApiRelay::bareHosts(Deployment::compiled().relaySeeds));
  EXPECT_FALSE(ApiRelay::seeds().empty());
  EXPECT_EQ(ApiRelay::bareHosts({"relay.wren.test", "[2001:db8::7]", "192.0.2.7", "::1"}),
            (std::vector<std::string>{"relay.wren.test", "2001:db8::7", "192.0.2.7", "::1"}));
}

}  // namespace
}  // namespace localServiceTest
}  // namespace wren
