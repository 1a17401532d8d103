// The client's own pipeline against a censor staged as one is, with the kernel's packet filter inside
// the test's own network namespace (iptables): the API host's address blackholed by dropping every
// SYN to it, with the app's real fallback ports on that host, so each of the four base roads costs
// what it costs; and a connection reset as soon as its TLS ClientHello names the API host (a string
// match on the server name). Skipped where iptables is missing or may not change this namespace's
// rules.

#include "core/api/ApiClient.h"
#include "core/telemetry/RoadRecorder.h"

#include "support/LocalPeers.h"
#include "support/ServiceSimulator.h"
#include "support/core/LoopbackRoads.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace wren {
namespace apiClientCensorLoopbackTest {
namespace {

using namespace std::chrono_literals;
using test::LoopbackRoads;

constexpr const char* path = "/v1/locations";

// The packet filter's tool: Debian puts it in /usr/sbin, which an ordinary user's PATH often lacks.
std::string iptables() {
  for (const char* path : {"/usr/sbin/iptables", "/sbin/iptables"}) {
    if (::access(path, X_OK) == 0) return path;
  }
  return "iptables";
}

// Why the packet filter cannot be used here, or nothing when it can.
std::optional<std::string> filterUnusable() {
  if (iptables() == "iptables" && test::runForStatus({"/bin/sh", "-c", "command -v iptables"}) != 0) {
    return "iptables is not installed (Debian's `iptables` package brings it; scripts/bootstrap should install it)";
  }
  if (test::runForStatus({iptables(), "-w", "-L", "OUTPUT", "-n"}) != 0) {
    return "iptables may not change this network namespace's rules (it needs CAP_NET_ADMIN there, e.g. root)";
  }
  return std::nullopt;
}

// One rule of the OUTPUT chain for the life of the object.
class OutputRule {
 public:
  explicit OutputRule(std::vector<std::string> spec) : spec_(std::move(spec)) { ok_ = run("-A") == 0; }
  ~OutputRule() {
    if (ok_) run("-D");
  }
  bool ok() const { return ok_; }

 private:
  int run(const char* action) const {
    std::vector<std::string> argv{iptables(), "-w", action, "OUTPUT"};
    argv.insert(argv.end(), spec_.begin(), spec_.end());
    return test::runForStatus(argv);
  }
  std::vector<std::string> spec_;
  bool ok_ = false;
};

std::int64_t failedAs(const test::LiveApiClient& c, const std::string& road, const std::string& err) {
  std::int64_t n = 0;
  for (const auto& e : c.client->roadLog()->ledger().entries) {
    if (e.road == road && !e.ok && e.err == err) n += e.n;
  }
  return n;
}

TEST(ApiClientCensorLoopback, EverySynToTheApiHostDroppedTheRelayCarriesAfterOneShortBaseWait) {
  if (auto why = filterUnusable()) GTEST_SKIP() << *why;
  // A service answers behind the censored address on every base port: only the rule keeps the
  // base roads from it.
  test::ServiceSimulator behind(test::ServiceSimulator::Options{.address = test::freshLoopback()});
  const std::string censored = behind.address();
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false, .apiAddress = censored, .appFallbackPorts = true});
  auto t = LoopbackRoads::quickTiming();
  t.sideTimeout = 3s;
  t.sideLastTimeout = 3s;
  t.baseLastTimeout = 8s;
  {
    // Without the rule the base road answers.
    auto open = roads.client(t);
    EXPECT_EQ(open->run(open->client->perform("GET", path, std::nullopt, false, std::nullopt), 60s).status, 200);
    EXPECT_EQ(behind.hits(path), 1);
    EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 0);
  }
  OutputRule drop({"-d", censored, "-p", "tcp", "--syn", "-j", "DROP"});
  ASSERT_TRUE(drop.ok());

  auto c = roads.client(t);
  // The plan holds the base road on each of the four ports.
  auto planned = c->run(c->client->roads(path, c->clock.wallNow()));
  std::size_t bases = 0;
  for (const auto& r : planned) bases += r.kind == ApiClient::Road::Kind::base ? 1 : 0;
  EXPECT_EQ(bases, 4u);

  auto started = std::chrono::steady_clock::now();
  auto reply = c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 60s);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 1) << "the relay carried it";
  // The probe race waits out its time-out on all four ports at once, then the first base road its
  // short one; the stall then moves the relays ahead of the other three.
  EXPECT_GE(took, t.probeTimeout + t.baseTimeout);
  // The three other base roads, the last with its long wait, are never tried.
  EXPECT_LT(took, t.probeTimeout + t.baseTimeout + 5s);
  EXPECT_EQ(behind.hits(path), 1) << "nothing got through the censor";
  EXPECT_EQ(failedAs(*c, "api_cf", "timeout"), 1);
  EXPECT_TRUE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
}

TEST(ApiClientCensorLoopback, AResetAfterTheClientHelloNamingTheApiHostIsLeftAtOnceWithoutAStall) {
  if (auto why = filterUnusable()) GTEST_SKIP() << *why;
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  // Only the base road's own connections: the relay's traffic to the simulator goes to another port.
  const std::string name = test::ServiceSimulator::host();
  OutputRule reset({"-d", roads.sim.address(), "-p", "tcp", "--dport", std::to_string(LoopbackRoads::basePort), "-m",
                    "string", "--string", name, "--algo", "bm", "-j", "REJECT", "--reject-with", "tcp-reset"});
  if (!reset.ok()) GTEST_SKIP() << "the kernel's string match is not available in this namespace";

  auto t = LoopbackRoads::quickTiming();
  // A base time-out long enough that leaving the base road at once cannot be mistaken for it.
  t.baseTimeout = 10s;
  t.baseLastTimeout = 10s;
  t.probeTimeout = 10s;
  t.sideTimeout = 10s;
  t.sideLastTimeout = 10s;
  auto c = roads.client(t);
  auto started = std::chrono::steady_clock::now();
  auto reply = c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 60s);
  auto took = std::chrono::steady_clock::now() - started;
  EXPECT_EQ(reply.status, 200);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 1) << "the relay carried it";
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::basePort, path), 0) << "nothing got through on the base road";
  // A reset is no time-out: the road is left when the reset comes, counted as a failure that is not
  // a time-out, and the API host is not marked stalled.
  EXPECT_LT(took, t.baseTimeout);
  EXPECT_EQ(LoopbackRoads::counted(*c, "api_cf", false), 1);
  EXPECT_EQ(failedAs(*c, "api_cf", "timeout"), 0);
  EXPECT_FALSE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
}

}  // namespace
}  // namespace apiClientCensorLoopbackTest
}  // namespace wren
