// The client's own pipeline against a censor staged as one is, with the kernel's packet filter inside
// the test's own network namespace (iptables): the API host's address blackholed by dropping every
// SYN to it, with the app's real fallback ports on that host, so each of the four base roads costs
// what it costs. Skipped where iptables is missing or may not change this namespace's rules.

#include "core/api/ApiClient.h"
#include "core/telemetry/RoadRecorder.h"

#include "support/LocalPeers.h"
#include "support/core/LoopbackRoads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace wren {
namespace {

using namespace std::chrono_literals;
using test::LoopbackRoads;

constexpr const char* path = "/v1/locations";

// Why the packet filter cannot be used here, or nothing when it can.
std::optional<std::string> filterUnusable() {
  if (test::runProgram({"/bin/sh", "-c", "command -v iptables"}) != 0) {
    return "iptables is not installed (Debian's `iptables` package brings it; scripts/bootstrap should install it)";
  }
  if (test::runProgram({"iptables", "-w", "-L", "OUTPUT", "-n"}) != 0) {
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
    std::vector<std::string> argv{"iptables", "-w", action, "OUTPUT"};
    argv.insert(argv.end(), spec_.begin(), spec_.end());
    return test::runProgram(argv);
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
  const std::string censored = test::freshLoopback();
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false, .apiAddress = censored, .appFallbackPorts = true});
  OutputRule drop({"-d", censored, "-p", "tcp", "--syn", "-j", "DROP"});
  ASSERT_TRUE(drop.ok());

  auto t = LoopbackRoads::quickTiming();
  t.sideTimeout = 3s;
  t.sideLastTimeout = 3s;
  t.baseLastTimeout = 8s;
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
  EXPECT_EQ(failedAs(*c, "api_cf", "timeout"), 1);
  EXPECT_TRUE(c->client->cloudflareStalledRecently(c->clock.wallNow()));
}

}  // namespace
}  // namespace wren
