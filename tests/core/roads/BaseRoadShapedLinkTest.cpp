// The base road over a link the kernel shapes: a token bucket (tc's tbf) on lo, in the test's own
// network namespace, as a slow mobile link is. Every peer of LoopbackRoads sits behind it: the
// service simulator on the base road, the socat relay. Needs tc and the right to change lo there
// (root in the namespace); skipped, with the reason, where either is missing.

#include "core/api/ApiClient.h"
#include "core/telemetry/RoadRecorder.h"

#include "support/LocalPeers.h"
#include "support/core/LoopbackRoads.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

namespace wren {
namespace baseRoadShapedLinkTest {
namespace {

using namespace std::chrono_literals;
using test::LiveApiClient;
using test::LoopbackRoads;

constexpr const char* path = "/v1/locations";

// lo limited to `kbit` kbit/s (MTU 1500, a 3000-byte bucket, as a slow link) until destroyed.
// `unavailable` says why it could not be, when it could not.
class ShapedLoopback {
 public:
  explicit ShapedLoopback(int kbit) {
    const char* where = std::getenv("WREN_TEST_NETNS");
    if (!where || std::string(where) != "private") {
      why_ = "the test does not run in a network namespace of its own, and lo must not be shaped outside one";
      return;
    }
    if (test::runForStatus({"ip", "link", "set", "dev", "lo", "mtu", "1500"}) != 0) {
      why_ = "lo's MTU cannot be set here (ip missing, or no CAP_NET_ADMIN in the test's namespace)";
      return;
    }
    mtuSet_ = true;
    if (test::runForStatus({"tc", "qdisc", "replace", "dev", "lo", "root", "tbf", "rate", std::to_string(kbit) + "kbit",
                            "burst", "3000", "latency", "30s"}) != 0) {
      why_ = "tc cannot put a token bucket on lo here (tc or sch_tbf missing, or no CAP_NET_ADMIN)";
      return;
    }
    shaped_ = true;
  }
  ~ShapedLoopback() {
    if (shaped_) test::runForStatus({"tc", "qdisc", "del", "dev", "lo", "root"});
    if (mtuSet_) test::runForStatus({"ip", "link", "set", "dev", "lo", "mtu", "65536"});
  }
  ShapedLoopback(const ShapedLoopback&) = delete;
  ShapedLoopback& operator=(const ShapedLoopback&) = delete;
  const std::string& unavailable() const { return why_; }

 private:
  std::string why_;
  bool mtuSet_ = false;
  bool shaped_ = false;
};

// `size` printable bytes that do not repeat in any way a compressor could use.
std::string incompressible(std::size_t size) {
  std::string out(size, ' ');
  std::uint32_t x = 2463534242u;
  for (auto& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>('!' + x % 90);
  }
  return out;
}

// The walk's waits as the product has them, the base road's 3 s among them; the port probe, too,
// crosses the slow link.
ApiClient::Timing productTiming() { return ApiClient::Timing{}; }

struct Walked {
  int status = 0;
  std::size_t size = 0;
  std::string answered;  ///< the ledger's name of the road that answered; empty when none did
  std::string failed;    ///< the ledger's failures, "road:err" each
  bool stalled = false;
  std::chrono::duration<double> took{};
};

// One request of a fresh client over `kbit` kbit/s; nothing when lo cannot be shaped (`why` says why).
std::optional<Walked> walk(const LoopbackRoads& roads, int kbit, std::string& why) {
  auto c = roads.client(productTiming());
  ShapedLoopback shaped(kbit);
  if (!shaped.unavailable().empty()) {
    why = shaped.unavailable();
    return std::nullopt;
  }
  Walked w;
  auto start = std::chrono::steady_clock::now();
  try {
    auto reply = c->run(c->client->perform("GET", path, std::nullopt, false, std::nullopt), 180s);
    w.status = reply.status;
    w.size = reply.body.size();
  } catch (const std::exception&) {
    w.status = -1;
  }
  w.took = std::chrono::steady_clock::now() - start;
  w.stalled = c->client->cloudflareStalledRecently(c->clock.wallNow());
  for (const auto& e : c->client->roadLog()->ledger().entries) {
    if (e.ok) {
      w.answered = e.road;
    } else {
      w.failed += (w.failed.empty() ? "" : " ") + e.road + ":" + e.err;
    }
  }
  return w;
}

// A 40 kB reply at 32 kbit/s takes about ten seconds, three times the base road's idle limit, and
// each 16 KiB TLS record of it about four: it comes over the base road, which is not marked stalled.
TEST(BaseRoadShapedLink, ASlowReplyComesOverTheBaseRoadWithoutAStallMark) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  const std::string body = incompressible(40000);
  roads.sim.script({.path = path, .status = 200, .body = body});
  std::string why;
  auto w = walk(roads, 32, why);
  if (!w) GTEST_SKIP() << why;
  EXPECT_EQ(w->status, 200);
  EXPECT_EQ(w->size, body.size());
  EXPECT_EQ(w->answered, "api_cf") << "failures: " << w->failed;
  EXPECT_EQ(w->failed, "");
  EXPECT_FALSE(w->stalled);
  EXPECT_EQ(roads.sim.hits(LoopbackRoads::relayTarget, path), 0);
}

// By hand (--gtest_also_run_disabled_tests): the road that answers a 40 kB reply, and when, at four
// link speeds, two fresh clients each.
TEST(BaseRoadShapedLink, DISABLED_TableOfLinkSpeeds) {
  LoopbackRoads roads(LoopbackRoads::Options{.edge = false});
  roads.sim.script({.path = path, .status = 200, .body = incompressible(40000)});
  std::cout << "kbit/s | status | answered | seconds | stall mark | failures\n";
  for (int kbit : {16, 32, 48, 64}) {
    for (int round = 0; round < 2; ++round) {
      std::string why;
      auto w = walk(roads, kbit, why);
      if (!w) GTEST_SKIP() << why;
      std::cout << kbit << " | " << w->status << " | " << (w->answered.empty() ? "none" : w->answered) << " | "
                << w->took.count() << " | " << (w->stalled ? "yes" : "no") << " | " << w->failed << std::endl;
    }
  }
}

}  // namespace
}  // namespace baseRoadShapedLinkTest
}  // namespace wren
